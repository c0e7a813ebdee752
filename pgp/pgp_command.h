// The command forms that mailwax hands to PGP, taken apart into their pieces.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/text.h"

namespace mw::pgp {

enum class PgpForm : unsigned char {
  kClearSign,    // -sta FILE -u ID
  kSignEncrypt,  // -seaw FILE RCPT -u ID
  kExtractKey,   // -kxa ID FILE
  kDecrypt,      // FILE
  kAddKey,       // -ka FILE
};

// What a command's run ends with: the front's exit code.
inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;  // no command form

enum class ParseError : unsigned char {
  kNone,
  kUsage,        // not one of the five forms
  kTooLong,      // a joined ID would not fit, so it would name someone else
  kNoRecipient,  // -seaw with nothing between FILE and -u
};

// Texts as the shell wrote them: a DOS path and CP437 IDs. An empty user ID
// means the default key.
struct PgpCommand {
  PgpForm form = PgpForm::kDecrypt;
  Text<kTextMax> file;
  Text<kTextMax> recipient;
  Text<kTextMax> user_id;
};

// `words` are the program's arguments after its own name, split at blanks as
// the shell's process runner split the tail.
[[nodiscard]] ParseError ParseCommand(std::size_t count, const char* const* words,
                                      PgpCommand& command);

// The one-line reminder of the accepted forms.
std::string_view UsageLine();

}  // namespace mw::pgp
