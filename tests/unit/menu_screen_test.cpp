// The menu image against a picture of the screen drawn from its description.
#include "shell/menu_screen.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// The expected menu is drawn here as 25 rows of 80 glyphs, each row with a second string that
// gives a colour letter for every column. The first test decodes the glyphs to code page 437 bytes
// and the letters to attribute bytes, then compares both with the image, which stores its cells
// row by row as a character byte followed by an attribute byte. The second test looks up the
// cursor places in the same image, but counts columns and rows from one where the first counts
// from zero.
struct PictureRow {
  // A box glyph takes three bytes in UTF-8, so the length of this string says nothing about its
  // columns; they are counted after decoding.
  const char* glyphs;   // UTF-8, 80 glyphs
  // These letters are plain ASCII, so byte and column are the same and the string needs no
  // decoding.
  const char* colours;  // one letter per column, see kAttributes
};

// Row by row from the top: what the menu shows before the user ID is written.
const PictureRow kPicture[25] = {
    {"                                                                                ",
     "oooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooo"},
    {"        Mailwax  1.2                  PGP for the Bluewave Mail System          ",
     "ooooooootttttttootttoooooooooooooooooossssssssssssssssssssssssssssssssoooooooooo"},
    {"                                                                                ",
     "oooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooo"},
    {"             ┌──────────────────────────────────────────────────┐               ",
     "ooooooooooooobbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbooooooooooooooo"},
    {"             │ Run Editor             │  Verify a Signature     │               ",
     "ooooooooooooobihbbbbbbbbbiiiiiiiiiiiiibiihbbbbbbbbbbbbbbbbbiiiiibooooooooooooooo"},
    {"             ├──────────────────────────────────────────────────┤               ",
     "ooooooooooooobbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbooooooooooooooo"},
    {"             │ Sign Message           │  Decrypt a Message      │               ",
     "ooooooooooooobihbbbbbbbbbbbiiiiiiiiiiibiihbbbbbbbbbbbbbbbbiiiiiibooooooooooooooo"},
    {"             ├──────────────────────────────────────────────────┤               ",
     "ooooooooooooobbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbooooooooooooooo"},
    {"             │ Encrypt Message        │  Change Default User_ID │               ",
     "ooooooooooooobihbbbbbbbbbbbbbbiiiiiiiibiihbbbbbbbbbbbbbbbbbbbbbibooooooooooooooo"},
    {"             ├──────────────────────────────────────────────────┤               ",
     "ooooooooooooobbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbooooooooooooooo"},
    {"             │ Post a Public Key      │  Abort and Kill Message │               ",
     "ooooooooooooobihbbbbbbbbbbbbbbbbiiiiiibiihbbbbbbbbbbbbbbbbbbbbbibooooooooooooooo"},
    {"             ├──────────────────────────────────────────────────┤               ",
     "ooooooooooooobbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbooooooooooooooo"},
    {"             │ Get a Public Key       │  Quit and Save Message  │               ",
     "ooooooooooooobihbbbbbbbbbbbbbbbiiiiiiibiihbbbbbbbbbbbbbbbbbbbbiibooooooooooooooo"},
    {"             ├──────────────────────────────────────────────────┤               ",
     "ooooooooooooobbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbooooooooooooooo"},
    {"             │ Your user_id:                                    │               ",
     "ooooooooooooobibbbbbbbbbbbbbfffffffffffffffffffffffffffffffffffibooooooooooooooo"},
    {"             ├──────────────────────────────────────────────────┤               ",
     "ooooooooooooobbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbooooooooooooooo"},
    {"             │                   Select:                        │               ",
     "ooooooooooooobiiiiiiiiiiiiiiiiiiiiiiiiiiibiiiiiiiiiiiiiiiiiiiiiibooooooooooooooo"},
    {"             └──────────────────────────────────────────────────┘               ",
     "ooooooooooooobbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbooooooooooooooo"},
    {"                                                                                ",
     "oooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooo"},
    {"                                                                                ",
     "oooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooo"},
    {"                                                                                ",
     "oooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooo"},
    {"                                                                                ",
     "oooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooo"},
    {"                                                                                ",
     "oooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooo"},
    {"                                                                                ",
     "oooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooo"},
    {"                                                                                ",
     "oooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooo"},
};

// In a PC text-mode attribute the high four bits are the background and the low four the
// foreground: 0x1E is yellow on blue, 0x0E yellow on black. A letter used in the picture needs an
// entry here, since the lookup with at() throws for one that is absent.
const std::map<char, unsigned char> kAttributes = {
    {'o', 0x0F}, {'i', 0x1F}, {'b', 0x1E}, {'h', 0x1C}, {'t', 0x0A}, {'s', 0x09}, {'f', 0x0E},
};

// The few glyphs the picture uses besides ASCII, as code page 437 bytes.
const std::map<std::u32string, unsigned char> kBoxGlyphs = {
    {U"┌", 0xDA}, {U"┐", 0xBF}, {U"└", 0xC0}, {U"┘", 0xD9},
    {U"├", 0xC3}, {U"┤", 0xB4}, {U"─", 0xC4}, {U"│", 0xB3},
};

// Turns UTF-8 into one code point per element, so that an index is a screen column. It checks
// nothing and relies on well-formed text: a sequence cut short would be read past its end.
std::u32string Decode(const std::string& utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    // The first byte tells how many bytes follow: none below 0x80, one below 0xE0, two below 0xF0,
    // otherwise three.
    int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    // The mask keeps the payload bits of the first byte, 0x1F, 0x0F or 0x07 for one, two or three
    // bytes to follow. For "┌", bytes E2 94 8C, it leaves 2.
    char32_t code = extra == 0 ? c : (c & (0x3F >> extra));
    // Each further byte adds its low six bits. For "┌" the code goes from 2 to 0x94 and then to
    // 0x250C.
    for (int k = 1; k <= extra; ++k)
      code = (code << 6) | (utf8[i + static_cast<std::size_t>(k)] & 0x3F);
    out.push_back(code);
    // The loop header has no step of its own, because the step is the length of the sequence just
    // read.
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

// ASCII has the same values in code page 437 and passes straight through; other glyphs go by the
// table. One without an entry gives 0, so a new glyph in the picture has to be added to
// kBoxGlyphs.
unsigned char ToCp437(char32_t glyph) {
  if (glyph < 0x80) return static_cast<unsigned char>(glyph);
  auto found = kBoxGlyphs.find(std::u32string(1, glyph));
  return found == kBoxGlyphs.end() ? 0 : found->second;
}

TEST(MenuScreen, MatchesThePictureCellByCell) {
  for (int row = 0; row < 25; ++row) {
    std::u32string glyphs = Decode(kPicture[row].glyphs);
    std::string colours = kPicture[row].colours;
    // Both lengths are asserted, not just expected, because the loop below indexes 80 columns
    // without a check of its own.
    ASSERT_EQ(glyphs.size(), 80u) << "picture row " << row + 1;
    ASSERT_EQ(colours.size(), 80u) << "picture row " << row + 1;
    for (int column = 0; column < 80; ++column) {
      // Two bytes per cell: the top left corner of the frame, row 3 and column 13 counted from
      // zero, is at (3 * 80 + 13) * 2 = 506, with 0xDA there and its attribute 0x1E at 507.
      std::size_t at = static_cast<std::size_t>((row * 80 + column) * 2);
      EXPECT_EQ(mw::kMenuScreen.bytes[at], ToCp437(glyphs[static_cast<std::size_t>(column)]))
          << "character at column " << column + 1 << ", row " << row + 1;
      EXPECT_EQ(mw::kMenuScreen.bytes[at + 1],
                kAttributes.at(colours[static_cast<std::size_t>(column)]))
          << "attribute at column " << column + 1 << ", row " << row + 1;
    }
  }
}

TEST(MenuScreen, CursorPlacesLieInTheirFields) {
  // Takes places counted from one and returns the attribute, the second byte of the cell. Column 1
  // of row 1 gives byte 1, and column 80 of row 25 gives byte 3999, the last of the screen.
  auto attribute = [](int column, int row) {
    return mw::kMenuScreen.bytes[static_cast<std::size_t>(((row - 1) * 80 + column - 1) * 2 + 1)];
  };
  // The user ID starts one blank into its black field; Select waits on a blue blank.
  EXPECT_EQ(attribute(mw::kUserIdColumn - 1, mw::kUserIdRow), 0x0E);
  // The cell before the cursor and the cursor's own must both have the field's colour; a start
  // right at the edge of the field would fail the check above.
  EXPECT_EQ(attribute(mw::kUserIdColumn, mw::kUserIdRow), 0x0E);
  // Between the borders of the Select row the picture has a single cell of this colour, so a
  // cursor one column off would meet 0x1F instead.
  EXPECT_EQ(attribute(mw::kSelectColumn, mw::kSelectRow), 0x1E);
}

}  // namespace
