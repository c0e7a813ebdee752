// Code page 437: the PC text screen's character set, and UTF-8 for the host's terminal.
#pragma once

#include <cstddef>

namespace mw {

// The glyph the PC text screen draws for a byte; byte 0 is drawn as a blank.
char32_t GlyphOfCp437(unsigned char byte);
// The byte that draws `glyph`, false when code page 437 has none. A blank
// gives 20h, never 0.
bool Cp437OfGlyph(char32_t glyph, unsigned char& byte);

// A readable ASCII character for a glyph that a locale's set lacks; ASCII
// itself as it is.
char StandInOfCp437(unsigned char byte);
// The character of the VT100 line-drawing set (ESC ( 0) that draws a box or
// shade glyph; false for other glyphs.
bool LineDrawingOfCp437(unsigned char byte, char& drawing);

inline constexpr std::size_t kUtf8Max = 4;
// UTF-8 of a code point up to U+10FFFF; gives the number of bytes.
std::size_t EncodeUtf8(char32_t code_point, char (&bytes)[kUtf8Max]);

}  // namespace mw
