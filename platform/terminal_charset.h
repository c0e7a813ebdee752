// Text in UTF-8 from outside (gpg's user IDs, the names in the front's
// lines) in the terminal's own character set, as gpg itself writes such text
// there, so that one screen never holds two sets.
#pragma once

#include <cstddef>
#include <string_view>

namespace mw {

// Hands `take` `utf8` in the terminal's set, piece by piece. On POSIX, from
// the locale: in a UTF-8 one as it is; in one of plain ASCII as Latin-1,
// which gpg takes such a locale to mean; in any other through iconv. On
// Windows, code page 437, the console's while mailwax runs. A character the
// set lacks, and a byte that starts no UTF-8 character, become '?'.
void ConvertForTerminal(std::string_view utf8, void* context,
                        void (*take)(void* context, std::string_view piece));

}  // namespace mw
