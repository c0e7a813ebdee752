#include "shell/reply_assembler.h"

#include "platform/as_written.h"
#include "platform/file_system.h"
#include "platform/text_file.h"

namespace mw {
namespace {

// The message file the command checked, held open: kept out of the run's
// state, which on DOS would then take room while a child runs.
FileHandle g_message_file;

// Each run writes its own new file beside the message, so two runs cannot
// take each other's; in the message's folder, so that the rename replaces
// the message in one step. It is private until it takes the old message's
// mode: it holds the reply. One that cannot take it does not replace the
// message.
bool WriteNewReply(TextFile& armored, std::string_view message_path, const FileMode& mode,
                   Text<kTextMax>& temp_path) {
  TextFile& reply = SharedTextFile(TextSlot::kOutput);
  FileHandle handle;
  if (!CreateTemporaryBeside(message_path, handle, temp_path)) {
    Clear(temp_path);
    return false;
  }
  bool moded = !mode.known || ApplyFileMode(mode, handle);
  AttachTextForWriting(reply, handle, true);
  // PGP's armored lines are nearly always in written form already.
  bool written = CopyTextAsWritten(armored, reply) && WriteLineEnd(reply) &&
                 WriteTextTo(reply, kTagline) && WriteLineEnd(reply) && SyncTextFile(reply);
  return CloseTextFile(reply) && written && moded;
}

}  // namespace

bool HoldMessageFile(ShellState& state) {
  ReleaseMessageFile();
  state.message_known = false;
  std::string_view message = View(state.message_file_path);
  if (!EntryExists(message)) return true;
  state.message_known = OpenOwnFileForReading(message, g_message_file) &&
                        IdentifyOpenFile(g_message_file, state.message_identity);
  if (!state.message_known) ReleaseMessageFile();
  return state.message_known;
}

FileHandle TakeHeldMessageFile() {
  FileHandle taken = g_message_file;
  g_message_file.native = -1;
  return taken;
}

void ReleaseMessageFile() {
  if (g_message_file.native >= 0) CloseAfterReading(g_message_file);
}

std::string_view FolderOf(std::string_view path) {
  std::size_t cut = path.find_last_of("\\/:");
  return cut == std::string_view::npos ? std::string_view() : Slice(path, 0, cut + 1);
}

std::string_view LastPart(std::string_view path) {
  return Slice(path, FolderOf(path).size());
}

void BuildArmoredName(const ShellState& state, Text<kMessageNameMax + 4>& name) {
  CopyText(name, state.message_name);
  AppendHead(name, ".asc");  // never cut: the text holds the name and four more
}

Assembly AssembleReply(const ShellState& state, std::string_view message_path,
                       std::string_view armored_name, const FileMode& mode) {
  // Left by a run that was killed. The reply folder's lock, which the command
  // holds, keeps other runs from writing one meanwhile; removing a name never
  // writes through it.
  DeleteOldTempsBeside(message_path, kOldReplyTempName);
  TextFile& armored = SharedTextFile(TextSlot::kInput);
  // Anything but a plain file of this user is not taken in: a link would
  // make the reply of whatever it leads to, a FIFO would hang the run.
  if (!OpenOwnTextForReading(armored, armored_name)) {
    return EntryExists(armored_name) ? Assembly::kNotOwnArmoredFile : Assembly::kNoArmoredFile;
  }
  if (IsReadOnly(message_path)) {
    // Only read, and left to the user as it is.
    (void)CloseTextFile(armored);
    return Assembly::kReadOnly;
  }
  // The armored file may be the message file itself: it must not be deleted
  // once the new message stands under its name.
  bool armored_is_message = IsSameFile(armored_name, message_path);
  // The rewrite replaces the file the command found, never one put in its
  // place meanwhile (a link to a file elsewhere, another user's).
  FileIdentity now;
  if (state.message_known && !armored_is_message && EntryExists(message_path) &&
      !(IdentifyOwnFile(message_path, now) && now == state.message_identity)) {
    (void)CloseTextFile(armored);
    return Assembly::kMessageSwapped;
  }
  bool message_stood = armored_is_message || FileExists(message_path);
  Text<kTextMax> temp_path;
  bool written = WriteNewReply(armored, message_path, mode, temp_path);
  bool read_whole = CloseTextFile(armored);
  if (!written || !read_whole || !RenameFile(View(temp_path), message_path)) {
    // The new message is the one copy left beside the armored file while
    // the old one is not back under its name.
    if (message_stood && !FileExists(message_path)) return Assembly::kNotReplaced;
    // What it holds, the armored file that stays holds too.
    if (temp_path.length > 0) (void)DeleteFile(View(temp_path));
    return Assembly::kWriteFailed;
  }
  // What it holds is the message now; a next run moves one left aside.
  if (!armored_is_message) (void)DeleteFile(armored_name);
  return Assembly::kDone;
}

}  // namespace mw
