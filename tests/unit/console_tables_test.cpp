// The fixed tables of the console: code page 437 glyphs and colours per terminal.
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "platform/colours.h"
#include "platform/cp437.h"

namespace mw {
namespace {

struct GlyphCase {
  unsigned char byte;
  char32_t glyph;
};

TEST(Cp437Test, DrawsTheScreenGlyphs) {
  const GlyphCase cases[] = {
      {0x00, U' '}, {0x01, U'☺'}, {0x0D, U'♪'}, {0x1B, U'←'}, {0x20, U' '},
      {0x41, U'A'}, {0x7E, U'~'}, {0x7F, U'⌂'}, {0x80, U'Ç'}, {0x82, U'é'},
      {0x84, U'ä'}, {0x9E, U'₧'}, {0xB3, U'│'}, {0xBF, U'┐'}, {0xC0, U'└'},
      {0xC3, U'├'}, {0xC4, U'─'}, {0xB4, U'┤'}, {0xD9, U'┘'}, {0xDA, U'┌'},
      {0xDB, U'█'}, {0xE1, U'ß'}, {0xE6, U'µ'}, {0xFE, U'■'}, {0xFF, U'\u00A0'},
  };
  for (const GlyphCase& c : cases) {
    EXPECT_EQ(GlyphOfCp437(c.byte), c.glyph) << "byte " << int{c.byte};
  }
}

// glibc's own IBM437 table, written by others, for the printable bytes.
TEST(Cp437Test, AgreesWithTheSystemCodePageTable) {
  // UTF-32LE is named with its byte order so that iconv writes no byte-order mark, and each byte
  // gives exactly four bytes. A system without this code page skips the test instead of failing
  // it.
  iconv_t convert = iconv_open("UTF-32LE", "IBM437");
  if (convert == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "no IBM437 in iconv";
  for (unsigned byte = 0x20; byte <= 0xFF; ++byte) {
    if (byte == 0x7F) continue;  // glibc keeps DEL a control code
    char in[1] = {static_cast<char>(byte)};
    unsigned char out[4] = {};
    // iconv moves both pointers and counts both sizes down, so all four are set up anew for each
    // byte.
    char* in_at = in;
    char* out_at = reinterpret_cast<char*>(out);
    std::size_t in_left = 1;
    std::size_t out_left = 4;
    ASSERT_NE(iconv(convert, &in_at, &in_left, &out_at, &out_left), static_cast<std::size_t>(-1));
    // Put together from the lowest byte up, so the result does not depend on the host's byte
    // order: 02 25 00 00 is U+2502.
    char32_t expected = static_cast<char32_t>(out[0]) | (static_cast<char32_t>(out[1]) << 8) |
                        (static_cast<char32_t>(out[2]) << 16) |
                        (static_cast<char32_t>(out[3]) << 24);
    EXPECT_EQ(GlyphOfCp437(static_cast<unsigned char>(byte)), expected) << "byte " << byte;
  }
  iconv_close(convert);
}

TEST(Cp437Test, EveryGlyphLeadsBackToItsByte) {
  // Passing for 01h to FFh also proves that no two of these bytes share a glyph, since a shared
  // one could lead back to only one of them. Byte 0 is left out and checked below.
  for (unsigned byte = 1; byte <= 0xFF; ++byte) {
    unsigned char back = 0;
    ASSERT_TRUE(Cp437OfGlyph(GlyphOfCp437(static_cast<unsigned char>(byte)), back)) << byte;
    EXPECT_EQ(back, byte);
  }
  // Byte 0 shares the blank with 20h; the blank leads to 20h.
  unsigned char blank = 0;
  ASSERT_TRUE(Cp437OfGlyph(GlyphOfCp437(0), blank));
  EXPECT_EQ(blank, 0x20);
}

TEST(Cp437Test, HasNoByteForCharactersItLacks) {
  // Near misses are among them: the page has ä but not ā, and the no-break space U+00A0 but not
  // U+00AD. A lookup must refuse these instead of giving the closest byte.
  for (char32_t glyph : {U'€', U'ā', U'✓', U'\U0001F600', U'\u00AD'}) {
    unsigned char byte = 0x55;
    EXPECT_FALSE(Cp437OfGlyph(glyph, byte)) << static_cast<unsigned>(glyph);
  }
}

TEST(Cp437Test, EncodesUtf8) {
  const struct {
    char32_t code_point;
    std::string utf8;
  } cases[] = {
      {U'A', "A"},
      {U'\u00A0', "\xc2\xa0"},
      {U'é', "\xc3\xa9"},
      {U'─', "\xe2\x94\x80"},
      {U'\U0001F600', "\xf0\x9f\x98\x80"},
  };
  // The cases cover every length from one to four bytes. The result is read by its length, not up
  // to a closing zero.
  for (const auto& c : cases) {
    char bytes[kUtf8Max];
    std::size_t length = EncodeUtf8(c.code_point, bytes);
    EXPECT_EQ(std::string(bytes, length), c.utf8);
  }
}

// For a locale's set without them: every glyph has a printable ASCII
// stand-in (ASCII itself unchanged), and only the box and shade glyphs have a
// character of the VT100 line-drawing set.
TEST(Cp437Test, StandInsAndLineDrawing) {
  const std::string line_drawing_set = "ajklmnqtuvwx";
  for (unsigned byte = 0; byte <= 0xFF; ++byte) {
    auto cp437 = static_cast<unsigned char>(byte);
    char stand_in = StandInOfCp437(cp437);
    EXPECT_TRUE(stand_in >= 0x20 && stand_in < 0x7F) << byte;
    if (byte >= 0x20 && byte < 0x7F) {
      EXPECT_EQ(stand_in, static_cast<char>(byte));
    }
    char drawing = 0;
    // The range has no gaps: each byte from B0h to DAh must have a line-drawing character. The
    // full block DBh, just after it, must have none.
    bool boxed = byte >= 0xB0 && byte <= 0xDA;
    EXPECT_EQ(LineDrawingOfCp437(cp437, drawing), boxed) << byte;
    if (boxed) {
      EXPECT_NE(line_drawing_set.find(drawing), std::string::npos) << byte;
    }
  }
  const struct {
    unsigned char byte;
    char drawing;
  } corners[] = {{0xDA, 'l'}, {0xBF, 'k'}, {0xC0, 'm'}, {0xD9, 'j'}, {0xC9, 'l'}, {0xBC, 'j'},
                 {0xC4, 'q'}, {0xCD, 'q'}, {0xB3, 'x'}, {0xBA, 'x'}, {0xC5, 'n'}, {0xCE, 'n'},
                 {0xC3, 't'}, {0xB4, 'u'}, {0xC2, 'w'}, {0xC1, 'v'}, {0xB1, 'a'}};
  for (const auto& c : corners) {
    char drawing = 0;
    ASSERT_TRUE(LineDrawingOfCp437(c.byte, drawing));
    EXPECT_EQ(drawing, c.drawing) << int{c.byte};
  }
}

TEST(ColourTest, AttributeByteGivesForegroundAndBackground) {
  const struct {
    unsigned char attribute;
    unsigned char fg, bg;
  } cases[] = {
      {0x0A, 10, 0}, {0x1E, 14, 1}, {0x1F, 15, 1}, {0x9F, 15, 1},  // blink bit dropped
      {0xF0, 0, 7},  {0x07, 7, 0},  {0x4C, 12, 4},
  };
  // The low four bits are the foreground and the next three the background: 4Ch gives 12 on 4, and
  // F0h gives 0 on 7 because its top bit is dropped.
  for (const auto& c : cases) {
    CellColour colour = ColourOfAttribute(c.attribute);
    EXPECT_EQ(colour.fg, c.fg) << int{c.attribute};
    EXPECT_EQ(colour.bg, c.bg) << int{c.attribute};
  }
}

// Gives the whole sequence with its "ESC [" and 'm', for a terminal found by name. An unknown or
// empty name still gets a profile, as the cases below show.
std::string Sgr(std::string_view term, unsigned char fg, unsigned char bg) {
  char sgr[kSgrMax];
  std::size_t length = FormatColourSgr(FindTerminalProfile(term), CellColour{fg, bg}, sgr);
  return std::string(sgr, length);
}

TEST(ColourTest, SgrPerTerminal) {
  const struct {
    const char* term;
    unsigned char fg, bg;
    const char* sgr;
  } cases[] = {
      {"xterm-256color", 10, kTerminalColour, "\x1b[0;92;49m"},
      {"xterm-256color", 14, 1, "\x1b[0;93;44m"},
      {"xterm", 1, 4, "\x1b[0;34;41m"},
      {"xterm", kTerminalColour, kTerminalColour, "\x1b[0;39;49m"},
      {"screen.xterm-256color", 15, 1, "\x1b[0;97;44m"},
      {"tmux-256color", 7, 0, "\x1b[0;37;40m"},
      {"rxvt-unicode", 8, 6, "\x1b[0;90;43m"},
      {"linux", 10, kTerminalColour, "\x1b[0;1;32;49m"},
      {"linux", 2, kTerminalColour, "\x1b[0;32;49m"},  // the reset takes bold off
      {"linux", 12, 1, "\x1b[0;1;31;44m"},
      {"linux", kTerminalColour, 3, "\x1b[0;39;46m"},
      {"vt100", 12, 6, "\x1b[0;91;43m"},  // unknown: xterm-like
      {"", 9, 5, "\x1b[0;94;45m"},
  };
  // DOS and ANSI number the colours differently, so foreground 1 on background 4 comes out as 34
  // and 41. Every sequence begins with 0, so the result does not depend on the colour set before.
  for (const auto& c : cases) {
    EXPECT_EQ(Sgr(c.term, c.fg, c.bg), c.sgr) << c.term << " " << int{c.fg} << "/" << int{c.bg};
  }
}

// Splits the sequence into numbers, so that the mapping test can compare values. Each parameter
// must be present, since std::stoi throws on an empty one.
std::vector<int> SgrParameters(const std::string& sgr) {
  std::vector<int> numbers;
  EXPECT_EQ(sgr.substr(0, 2), "\x1b[");
  EXPECT_EQ(sgr.back(), 'm');
  std::string body = sgr.substr(2, sgr.size() - 3);
  std::size_t at = 0;
  while (at <= body.size()) {
    std::size_t end = body.find(';', at);
    if (end == std::string::npos) end = body.size();
    numbers.push_back(std::stoi(body.substr(at, end - at)));
    at = end + 1;
  }
  return numbers;
}

// DOS colour n is ANSI colour kAnsi[n]; bright ones as 90-97, or bold on eight colours.
TEST(ColourTest, EveryDosColourMapsToItsAnsiColour) {
  // DOS has blue in bit 0 and red in bit 2, ANSI the other way round. So 1 and 4 change places, as
  // do 3 and 6, while 0, 2, 5 and 7 stay.
  const int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int n = 0; n < 16; ++n) {
    std::vector<int> xterm = SgrParameters(Sgr("xterm-256color", static_cast<unsigned char>(n), 0));
    // DOS 11 is bright 3, so it becomes 90 + 6 = 96 here. On the Linux console the same colour is
    // bold, 1, followed by 36.
    int fg = n < 8 ? 30 + kAnsi[n] : 90 + kAnsi[n - 8];
    EXPECT_EQ(xterm, (std::vector<int>{0, fg, 40})) << n;
    std::vector<int> linux_console = SgrParameters(Sgr("linux", static_cast<unsigned char>(n), 0));
    std::vector<int> expected{0};
    if (n >= 8) expected.push_back(1);
    expected.push_back(30 + kAnsi[n % 8]);
    expected.push_back(40);
    EXPECT_EQ(linux_console, expected) << n;
  }
  // Backgrounds run only to 7, because an attribute byte has three bits for them. The foreground
  // stays the terminal's own, 39.
  for (int n = 0; n < 8; ++n) {
    EXPECT_EQ(SgrParameters(Sgr("xterm", kTerminalColour, static_cast<unsigned char>(n))),
              (std::vector<int>{0, 39, 40 + kAnsi[n]}));
  }
}

}  // namespace
}  // namespace mw
