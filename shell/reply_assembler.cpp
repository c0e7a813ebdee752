#include "shell/reply_assembler.h"

#include "platform/file_system.h"
#include "platform/text_file.h"

namespace mw {
namespace {

// The folder part of a DOS path, whole: the new message must be made in the
// folder of the old one for the rename to replace it in one step.
std::string_view FolderOf(std::string_view path) {
  std::size_t cut = path.find_last_of("\\/:");
  return cut == std::string_view::npos ? std::string_view() : Slice(path, 0, cut + 1);
}

bool WriteNewReply(TextFile& armored, std::string_view message_path, std::string_view temp_path) {
  TextFile& reply = SharedTextFile(TextSlot::kOutput);
  FileHandle handle;
  DeleteFile(temp_path);  // left by a run that was killed
  // Private until it takes the old message's mode: it holds the reply.
  if (!CreateNewFile(temp_path, FileCreate::kPrivate, handle)) return false;
  if (FileExists(message_path)) CopyFileMode(message_path, handle);
  AttachTextForWriting(reply, handle, true);
  bool written = CopyTextLines(armored, reply, 0) && WriteLineEnd(reply) &&
                 WriteTextTo(reply, kTagline) && WriteLineEnd(reply) && SyncTextFile(reply);
  return CloseTextFile(reply) && written;
}

}  // namespace

void BuildArmoredName(const ShellState& state, Text<kMessageNameMax + 4>& name) {
  Assign(name, View(state.message_name));
  Append(name, ".asc");
}

Assembly AssembleReply(const ShellState& state, std::string_view armored_name) {
  std::string_view message_path = View(state.message_file_path);
  TextFile& armored = SharedTextFile(TextSlot::kInput);
  if (!OpenTextForReading(armored, armored_name)) return Assembly::kNoArmoredFile;
  if (IsReadOnly(message_path)) {
    CloseTextFile(armored);
    return Assembly::kReadOnly;
  }
  Text<kTextMax> temp_path;
  Assign(temp_path, FolderOf(message_path));
  bool fits = Append(temp_path, kReplyTempName);
  bool written = fits && WriteNewReply(armored, message_path, View(temp_path));
  bool read_whole = CloseTextFile(armored);
  // The armored file may be the message file itself: it must not be deleted
  // once the new message stands under its name.
  bool armored_is_message = IsSameFile(armored_name, message_path);
  if (!written || !read_whole || !RenameFile(View(temp_path), message_path)) {
    if (fits) DeleteFile(View(temp_path));
    return Assembly::kWriteFailed;
  }
  if (!armored_is_message) DeleteFile(armored_name);
  return Assembly::kDone;
}

}  // namespace mw
