// Lifts a quoted PGP block out of its quote prefixes into work.tmp.
#pragma once

#include <string_view>

#include "config/working_names.h"
#include "shell/shell_state.h"

namespace mw {

enum class Staging : unsigned char {
  kStaged,
  kNoReplyDirectory,  // nothing was made anywhere
  kFailed,            // the working files could not be made; none is left
};

// Enters the reply directory and writes work.tmp: every line of the message
// without its first five bytes. The message is read through the file that
// HoldMessageFile holds (none: an empty work.tmp), which it then lets go;
// the message file is only read.
Staging StripQuotes(const ShellState& state);
// Whether a line of the staged file starts a PGP block ("-----BEGIN PGP").
bool HoldsArmoredBlock(std::string_view staged_name);
// Whether a line of the message itself, a plain file of this user reached
// without a link, starts a PGP block, unquoted, as after a Sign or an
// Encrypt of this reply.
bool HoldsUnquotedBlock(std::string_view message_path);

}  // namespace mw
