// mailwax.cfg as the shell reads it: four lines, each cut to 255 bytes, and
// what it writes back reads the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "config/shell_config.h"
#include "tests/support/fuzz.h"

namespace {

using fuzz_support::Expect;

// A line the file lacks is expected as an empty value, and a longer one as its first 255 bytes: a
// 300-byte line loses its last 45.
void ExpectValue(const mw::Text<mw::kTextMax>& value, const std::vector<std::string>& lines,
                 std::size_t index) {
  std::string expected = index < lines.size() ? lines[index] : std::string();
  if (expected.size() > mw::kTextMax) expected.resize(mw::kTextMax);
  Expect(value.length <= mw::kTextMax, "a value holds at most 255 bytes");
  Expect(value.bytes[value.length] == '\0', "a value is ended by a zero");
  Expect(std::string(mw::View(value)) == expected, "a value is its line of the file");
}

// The line's position alone picks the field; lines from the fifth on are not looked at.
void ExpectConfig(const mw::ShellConfig& config, const std::vector<std::string>& lines) {
  ExpectValue(config.editor_path, lines, 0);
  ExpectValue(config.blue_wave_directory, lines, 1);
  ExpectValue(config.user_id, lines, 2);
  ExpectValue(config.pgp_directory, lines, 3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::EnterPrivateFolder();
  const std::string text = fuzz_support::ShapeText(data, size);
  fuzz_support::WriteFile(mw::kShellConfigName, text);
  const std::vector<std::string> lines = fuzz_support::ModelLines(text);

  // Whatever was there before must not show through a short file.
  mw::ShellConfig config;
  // With three lines or fewer the last field must come back empty; the first shows a leftover when
  // the file has no lines.
  mw::AssignLiteral(config.editor_path, "stale editor");
  mw::AssignLiteral(config.pgp_directory, "stale folder");
  Expect(mw::ReadShellConfig(config), "a file that is there is read");
  ExpectConfig(config, lines);

  Expect(mw::WriteShellConfig(config) == mw::ConfigWrite::kWritten, "the file is written");
  mw::ShellConfig again;
  Expect(mw::ReadShellConfig(again), "the written file is read");
  // The second reading is held against the lines of the original text, not against config; a line
  // cut at the first reading must come back as the same 255 bytes.
  ExpectConfig(again, lines);
  return 0;
}
