#include "config/shell_config.h"

#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/host_words.h"
#include "platform/text_file.h"

namespace mw {

BlueWaveRead ReadBlueWaveBaseDirectory(Text<kBlueWaveBaseMax>& base_directory) {
  Clear(base_directory);
  // Bytes as they stand, line ends and Ctrl-Z included: this is not a text
  // file, and 31 bytes need no text-file buffer.
  FileHandle file;
  if (!OpenFileForReading(kBlueWaveConfigName, file)) return BlueWaveRead::kMissing;
  unsigned char field[kBlueWaveFieldBytes];
  std::size_t got = 0;
  while (got < kBlueWaveFieldBytes) {
    long long n = ReadBytes(file, field + got, kBlueWaveFieldBytes - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  CloseAfterReading(file);
  static_assert(kBlueWaveFieldBytes <= kBlueWaveBaseMax, "the field's text fits");
  for (std::size_t i = 0; i < got; ++i) {
    if (field[i] == 0) {
      return Assign(base_directory, std::string_view(reinterpret_cast<const char*>(field), i))
                 ? BlueWaveRead::kRead
                 : BlueWaveRead::kNoField;
    }
  }
  return BlueWaveRead::kNoField;
}

bool ReadShellConfig(ShellConfig& config) {
  TextFile& file = SharedTextFile(TextSlot::kInput);
  if (!OpenTextForReading(file, kShellConfigName)) return false;
  Text<kTextMax>* values[] = {&config.editor_path, &config.blue_wave_directory, &config.user_id,
                              &config.pgp_directory};
  for (Text<kTextMax>* value : values) ReadTextLine(file, *value);
  // Values read only in part would name another editor or folder.
  return CloseTextFile(file);
}

void ReportMissingConfig() {
  EndLine();
  EndLine();
  SetForegroundColour(12);
  WriteText("  ERROR: MAILWAX.CFG Not Found.  Program Aborted.");
  EndLine();
  EndLine();
  // The installer as this host's user runs it: INSTALL.EXE, mailwax-install.
  WriteText("  Run ");
  WriteText(kHostWords.installer);
  WriteText(".");
  EndLine();
  EndLine();
  WriteText("  If it still doesn't work, consult the documentation ");
  EndLine();
  WriteText("  for correct procedures.");
  EndLine();
}

ConfigWrite WriteShellConfig(const ShellConfig& config) {
  TextFile& file = SharedTextFile(TextSlot::kOutput);
  if (!CreateTextForWriting(file, kShellConfigName)) return ConfigWrite::kNotCreated;
  const Text<kTextMax>* values[] = {&config.editor_path, &config.blue_wave_directory,
                                    &config.user_id, &config.pgp_directory};
  // A failed write stays in the file's `failed`, which the close gives.
  for (const Text<kTextMax>* value : values) {
    (void)WriteTextTo(file, View(*value));
    (void)WriteLineEnd(file);
  }
  return CloseTextFile(file) ? ConfigWrite::kWritten : ConfigWrite::kWriteFailed;
}

}  // namespace mw
