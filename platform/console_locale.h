// The user's locale's character set, for a POSIX terminal: whether it is
// UTF-8, and otherwise how each glyph is shown in it and what the bytes
// typed in it are. Private to platform/.
#pragma once

#include <cstddef>

#include "platform/screen.h"

namespace mw {

inline constexpr std::size_t kCharsetNameMax = 64;

struct LocaleCharset {
  char name[kCharsetNameMax] = "ANSI_X3.4-1968";  // as iconv names it
  bool utf8 = false;
};

// From LC_ALL, LC_CTYPE or LANG, the process's own locale left as it was. A
// locale named but not installed still says what the terminal speaks.
LocaleCharset ReadLocaleCharset();

// Code page 437 in a set that is not UTF-8: each glyph as the set has it;
// box and shade glyphs through the terminal's line-drawing set where the set
// has no box lines; else a readable ASCII stand-in. `typed` gets the code
// page 437 byte of each typed byte 80h-FFh, zero where there is none.
void BuildLocaleGlyphs(const char* charset, LocaleGlyphs& glyphs, unsigned char (&typed)[128]);

}  // namespace mw
