// Code page 437: the PC text screen's character set, and UTF-8 for the host's terminal.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/text.h"

namespace mw {

// The glyph the PC text screen draws for a byte; byte 0 is drawn as a blank.
char32_t GlyphOfCp437(unsigned char byte);
// The byte that draws `glyph`, false when code page 437 has none. A blank
// gives 20h, never 0.
[[nodiscard]] bool Cp437OfGlyph(char32_t glyph, unsigned char& byte);

// A readable ASCII character for a glyph that a locale's set lacks; ASCII
// itself as it is.
char StandInOfCp437(unsigned char byte);
// The character of the VT100 line-drawing set (ESC ( 0) that draws a box or
// shade glyph; false for other glyphs.
[[nodiscard]] bool LineDrawingOfCp437(unsigned char byte, char& drawing);

inline constexpr std::size_t kUtf8Max = 4;
// UTF-8 of a code point up to U+10FFFF; gives the number of bytes.
std::size_t EncodeUtf8(char32_t code_point, char (&bytes)[kUtf8Max]);

// User IDs go to gpg in UTF-8; mailwax holds them in code page 437. Each
// CP437 byte becomes at most three UTF-8 bytes.
inline constexpr std::size_t kUtf8PerCp437 = 3;

struct Utf8Text {
  std::size_t length = 0;
  char bytes[kUtf8PerCp437 * kTextMax + 1] = {};
};
static_assert(sizeof(Utf8Text::bytes) >= kUtf8PerCp437 * kTextMax + 1,
              "the longest text converts with room for its terminating zero");

// Bytes below 80h are ASCII and stay as they are.
void ConvertToUtf8(const Text<kTextMax>& cp437, Utf8Text& utf8);

inline std::string_view View(const Utf8Text& text) {
  return std::string_view(text.bytes, text.length);
}

}  // namespace mw
