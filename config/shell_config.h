// mailwax.cfg, and the one field mailwax reads of bwave200.cfg.
#pragma once

#include "platform/text.h"

namespace mw {

inline constexpr char kShellConfigName[] = "mailwax.cfg";
inline constexpr char kBlueWaveConfigName[] = "bwave200.cfg";
// The first field of bwave200.cfg lies within its first 31 bytes.
inline constexpr std::size_t kBlueWaveFieldBytes = 31;
inline constexpr std::size_t kBlueWaveBaseMax = 40;

// The four lines of mailwax.cfg, in line order.
struct ShellConfig {
  Text<kTextMax> editor_path;
  Text<kTextMax> blue_wave_directory;
  Text<kTextMax> user_id;
  Text<kTextMax> pgp_directory;
};

enum class BlueWaveRead : unsigned char {
  kRead,
  kMissing,  // bwave200.cfg cannot be opened
  kNoField,  // no zero byte ends a first field within its first 31 bytes
};

[[nodiscard]] BlueWaveRead ReadBlueWaveBaseDirectory(Text<kBlueWaveBaseMax>& base_directory);
// False when mailwax.cfg cannot be opened.
[[nodiscard]] bool ReadShellConfig(ShellConfig& config);
void ReportMissingConfig();
enum class ConfigWrite : unsigned char { kWritten, kNotCreated, kWriteFailed };
[[nodiscard]] ConfigWrite WriteShellConfig(const ShellConfig& config);

}  // namespace mw
