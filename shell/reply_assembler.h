// Puts PGP's armored output in place of the message.
#pragma once

#include <string_view>

#include "config/working_names.h"
#include "platform/file_system.h"
#include "shell/shell_state.h"

namespace mw {

inline constexpr std::string_view kTagline = "~~~ Mailwax 1.2";

enum class Assembly : unsigned char {
  kDone,
  kNoArmoredFile,      // PGP left none: nothing written
  kNotOwnArmoredFile,  // a link, a FIFO, a folder or another user's file: not taken
  kReadOnly,           // the message file is read-only and is not replaced
  kWriteFailed,        // the new message could not be written whole: the old one stands
  // A replace in steps failed half way and the old message is no longer under
  // its name: the new one is kept beside it, and the armored file too.
  kNotReplaced,
  // Another file stands under the message's name than the command found
  // there: it is not replaced, and the armored file stays.
  kMessageSwapped,
};

// Opens the message file once, only a plain file of this user reached
// without a link, and holds it open, its identity in `state`, so that what
// the run reads of it is that file, whatever is put under its name later.
// True with nothing held where nothing stands there.
[[nodiscard]] bool HoldMessageFile(ShellState& state);
// The held file, handed to its reader, who closes it; none where nothing
// is held.
[[nodiscard]] FileHandle TakeHeldMessageFile();
// Lets it go, before a child program starts: the child may replace or
// remove the file.
void ReleaseMessageFile();
// The message file, reached by `message` (its path, or its bare name in the
// current folder), becomes the armored file's lines, an empty line and the
// tagline, or keeps its earlier content byte for byte; its new file is made
// in the folder `message` names. The new message takes `mode`, the
// message's as it was before PGP ran.
Assembly AssembleReply(const ShellState& state, std::string_view message,
                       std::string_view armored_name, const FileMode& mode);
// The folder part of a DOS path, whole, its last separator included; empty
// for a bare name.
std::string_view FolderOf(std::string_view path);
// What follows the folder of the path.
std::string_view LastPart(std::string_view path);
// The armored file's name: the message name and ".asc".
void BuildArmoredName(const ShellState& state, Text<kMessageNameMax + 4>& name);

}  // namespace mw
