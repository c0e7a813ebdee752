// Puts PGP's armored output in place of the message.
#pragma once

#include <string_view>

#include "shell/shell_state.h"

namespace mw {

inline constexpr std::string_view kTagline = "~~~ Mailwax 1.2";
// Written beside the message and renamed over it once complete.
inline constexpr std::string_view kReplyTempName = "mailwax.$$$";

enum class Assembly : unsigned char {
  kDone,
  kNoArmoredFile,  // PGP left none: nothing written
  kReadOnly,       // the message file is read-only and is not replaced
  kWriteFailed,    // the new message could not be written whole: the old one stands
};

// The message file becomes the armored file's lines, an empty line and the
// tagline, or keeps its earlier content byte for byte.
Assembly AssembleReply(const ShellState& state, std::string_view armored_name);
// The armored file's name: the message name and ".asc".
void BuildArmoredName(const ShellState& state, Text<kMessageNameMax + 4>& name);

}  // namespace mw
