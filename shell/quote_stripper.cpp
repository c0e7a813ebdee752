#include "shell/quote_stripper.h"

#include "platform/file_system.h"
#include "platform/text_file.h"
#include "shell/pgp_runner.h"

namespace mw {
namespace {

// One read of the message gives both working files: tmp.fil, the message
// line for line, and work.tmp, the same lines without their quote prefixes.
// A message that cannot be opened gives two empty files.
bool WriteWorkingFiles(std::string_view message_path) {
  TextFile& message = SharedTextFile(TextSlot::kInput);
  TextFile& staged = SharedTextFile(TextSlot::kOutput);
  TextFile& copy = SharedTextFile(TextSlot::kSecondOutput);
  // A create would reuse WORK.TMP left by a DOS program, but PGP is handed
  // the name as written and would not find it: make the names anew.
  DeleteFile(kCopyName);
  DeleteFile(kStagedName);
  if (!CreateTextForWriting(copy, kCopyName, FileCreate::kPrivate)) return false;
  if (!CreateTextForWriting(staged, kStagedName, FileCreate::kPrivate)) {
    CloseTextFile(copy);
    return false;
  }
  bool copied = true;
  if (OpenTextForReading(message, message_path)) {
    copied = CopyTextLines(message, staged, kQuotePrefix, &copy);
    copied = CloseTextFile(message) && copied;
  }
  copied = CloseTextFile(copy) && copied;
  return CloseTextFile(staged) && copied;
}

}  // namespace

Staging StripQuotes(const ShellState& state) {
  if (!EnterReplyDirectory(state)) return Staging::kNoReplyDirectory;
  bool staged = WriteWorkingFiles(View(state.message_file_path));
  DeleteFile(kCopyName);
  if (staged) return Staging::kStaged;
  DeleteFile(kStagedName);
  return Staging::kFailed;
}

}  // namespace mw
