// User IDs go to gpg in UTF-8; mailwax holds them in code page 437.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/text.h"

namespace mw::pgp {

// Each CP437 byte becomes at most three UTF-8 bytes.
inline constexpr std::size_t kUtf8PerCp437 = 3;

struct Utf8Text {
  std::size_t length = 0;
  char bytes[kUtf8PerCp437 * kTextMax + 1] = {};
};
static_assert(sizeof(Utf8Text::bytes) >= kUtf8PerCp437 * kTextMax + 1,
              "the longest text converts with room for its terminating zero");

// Bytes below 80h are ASCII and stay as they are.
void ConvertToUtf8(const Text<kTextMax>& cp437, Utf8Text& utf8);

inline std::string_view View(const Utf8Text& text) {
  return std::string_view(text.bytes, text.length);
}

}  // namespace mw::pgp
