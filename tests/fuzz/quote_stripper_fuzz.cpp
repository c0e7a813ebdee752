// The quote stripper on any message: work.tmp holds as many lines as the
// message has, each the message's line less its five-byte quote prefix, and
// the message itself is left as it was.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/quote_stripper.h"
#include "shell/reply_assembler.h"
#include "tests/support/fuzz.h"

namespace {

using fuzz_support::Expect;

constexpr char kReplyFolder[] = "reply";
constexpr char kMessageName[] = "reply/MSG00001.TXT";

std::size_t CountLineEnds(const std::string& text) {
  std::size_t count = 0;
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
    ++count;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::EnterPrivateFolder();
  fuzz_support::ReturnToFolder();
  std::filesystem::create_directory(kReplyFolder);
  const std::string text = fuzz_support::ShapeText(data, size);
  fuzz_support::WriteFile(kMessageName, text);
  const std::vector<std::string> lines = fuzz_support::ModelLines(text);

  // The Blue Wave base is left empty: the reply folder is then "reply", here.
  mw::ShellState state;
  const std::string message_path = (fuzz_support::FolderPath() / kMessageName).string();
  Expect(mw::Assign(state.message_file_path, message_path), "the message path fits");
  Expect(mw::HoldMessageFile(state), "the message is held");
  Expect(mw::StripQuotes(state) == mw::Staging::kStaged, "the message is staged");

  // StripQuotes works in the reply folder.
  const std::string staged = fuzz_support::ReadFile(std::string(mw::kStagedName));
  Expect(CountLineEnds(staged) == lines.size(), "work.tmp has the message's line count");
  Expect(staged == fuzz_support::ModelWritten(lines, mw::kQuotePrefix),
         "work.tmp's lines are the message's less five bytes");
  Expect(!fuzz_support::Exists(std::string(mw::kCopyName)), "tmp.fil is gone");
  Expect(fuzz_support::ReadFile(message_path) == text, "the message is unchanged");
  return 0;
}
