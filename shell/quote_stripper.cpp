#include "shell/quote_stripper.h"

#include "platform/file_system.h"
#include "platform/text_file.h"
#include "shell/pgp_runner.h"
#include "shell/reply_assembler.h"

namespace mw {
namespace {

// The name is made anew, exclusively: whatever stood under it or under a
// name that differs only in case (WORK.TMP left by a DOS program, which PGP,
// handed the name as written, would not find; a link planted to have message
// text written elsewhere) is removed first, and if anything stands there
// still, nothing is written.
bool CreateWorkingFile(TextFile& file, std::string_view name) {
  FileHandle handle;
  if (!CreateAfresh(name, FileCreate::kPrivate, handle)) return false;
  AttachTextForWriting(file, handle);
  return true;
}

// One read of the message gives both working files: tmp.fil, the message
// line for line, and work.tmp, the same lines without their quote prefixes.
// No message file gives two empty files. The message is read through the
// file the command checked, never opened again by name.
bool WriteWorkingFiles(FileHandle message_file) {
  TextFile& message = SharedTextFile(TextSlot::kInput);
  TextFile& staged = SharedTextFile(TextSlot::kOutput);
  TextFile& copy = SharedTextFile(TextSlot::kSecondOutput);
  const bool held = message_file.native >= 0;
  // Taken at once, so that every way out closes it.
  if (held) AttachTextForReading(message, message_file);
  bool made = CreateWorkingFile(copy, kCopyName);
  if (made && !CreateWorkingFile(staged, kStagedName)) {
    // The copy is empty yet, and the caller removes it.
    (void)CloseTextFile(copy);
    made = false;
  }
  if (!made) {
    if (held) (void)CloseTextFile(message);
    return false;
  }
  bool copied = true;
  if (held) {
    copied = CopyTextLines(message, staged, kQuotePrefix, &copy);
    copied = CloseTextFile(message) && copied;
  }
  copied = CloseTextFile(copy) && copied;
  return CloseTextFile(staged) && copied;
}

// Reads the open file to its first line that starts a PGP block, and
// closes it. Stops at the first block: a message's blocks come early.
bool FindBlockStart(TextFile& file) {
  constexpr std::string_view kBlockStart = "-----BEGIN PGP";
  bool found = false;
  char start[kBlockStart.size()];
  while (!found && !AtEndOfFile(file)) {
    std::size_t length = ReadLineInto(file, start, sizeof start);
    found = std::string_view(start, length) == kBlockStart;
  }
  // Only read: a read that fails ends the search as the end of the file does.
  (void)CloseTextFile(file);
  return found;
}

}  // namespace

Staging StripQuotes(const ShellState& state) {
  if (!EnterReplyDirectory(state)) {
    ReleaseMessageFile();
    return Staging::kNoReplyDirectory;
  }
  bool staged = WriteWorkingFiles(TakeHeldMessageFile());
  // The message's own lines, which the message holds too; the next staging
  // makes both files afresh whatever is left of them.
  (void)DeleteFile(kCopyName);
  if (staged) return Staging::kStaged;
  (void)DeleteFile(kStagedName);
  return Staging::kFailed;
}

bool HoldsArmoredBlock(std::string_view staged_name) {
  TextFile& staged = SharedTextFile(TextSlot::kInput);
  return OpenOwnTextForReading(staged, staged_name) && FindBlockStart(staged);
}

bool HoldsUnquotedBlock(std::string_view message_path) {
  TextFile& message = SharedTextFile(TextSlot::kInput);
  return OpenOwnTextForReading(message, message_path) && FindBlockStart(message);
}

}  // namespace mw
