// The assembler on any armored file: the message becomes the armored file's
// lines ended CR LF, an empty line and the tagline; nothing is left beside it.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "shell/reply_assembler.h"
#include "tests/support/fuzz.h"

namespace {

using fuzz_support::Expect;

constexpr char kReplyFolder[] = "reply";
constexpr char kMessageFile[] = "MSG00001.TXT";
constexpr char kArmoredFile[] = "MSG00001.asc";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The chdir below outlasts this call, so each run goes back to the top folder first; without
  // that, the next run would make a reply folder inside the last one.
  fuzz_support::EnterPrivateFolder();
  fuzz_support::ReturnToFolder();
  std::filesystem::create_directory(kReplyFolder);
  // The shell enters the reply folder before it assembles.
  if (chdir(kReplyFolder) != 0) fuzz_support::Fail("cannot enter the reply folder");
  const std::string armored = fuzz_support::ShapeText(data, size);
  fuzz_support::WriteFile(kArmoredFile, armored);
  // This text must be gone at the end: the body compared below is the armored file's lines alone.
  fuzz_support::WriteFile(kMessageFile, "the reply as typed\r\n");

  mw::ShellState state;
  const std::string message_path =
      (fuzz_support::FolderPath() / kReplyFolder / kMessageFile).string();
  Expect(mw::Assign(state.message_file_path, message_path), "the message path fits");
  mw::FileMode mode;
  Expect(mw::ReadFileMode(message_path, mode), "the message's mode is read");
  Expect(mw::AssembleReply(state, mw::View(state.message_file_path), kArmoredFile, mode) ==
             mw::Assembly::kDone,
         "the reply is assembled");

  const std::string message = fuzz_support::ReadFile(kMessageFile);
  // The leading CR LF is the empty line, since the body's last line has its own: an armored line A
  // gives A, CR LF, CR LF, the tagline, CR LF.
  constexpr std::string_view kEnding = "\r\n~~~ Mailwax 1.2\r\n";
  Expect(message.ends_with(kEnding), "the message ends with an empty line and the tagline");
  // The subtraction needs a message at least as long as kEnding, which the check above
  // establishes; for a shorter one the unsigned difference would wrap.
  const std::string body = message.substr(0, message.size() - kEnding.size());
  Expect(body == fuzz_support::ModelWritten(fuzz_support::ModelLines(armored), 0),
         "the body is the armored file's lines, CR LF ended");
  Expect(!fuzz_support::Exists(kArmoredFile), "the armored file is gone");
  std::size_t entries = 0;
  // The current folder is still the reply folder, so the one entry counted is the message itself.
  for (const auto& entry : std::filesystem::directory_iterator(".")) entries += entry.exists();
  Expect(entries == 1, "no temporary file is left");
  return 0;
}
