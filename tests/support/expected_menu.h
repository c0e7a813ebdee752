// The menu screen as every test expects it, on every host: code page 437
// bytes and attribute bytes, laid out here row by row and column by column
// from the menu's written layout, never from the program's own tables, so
// that a slip in those shows.
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace testing_support {

struct MenuCell {
  unsigned char ch = ' ';
  unsigned char attribute = 0x0F;
};

// Row by row from the top; index [row - 1][column - 1].
using MenuImage = std::array<std::array<MenuCell, 80>, 25>;

struct ScreenPlace {
  int column;
  int row;
};

// Where the user ID is written over the image, and where the cursor then
// waits for the key.
inline constexpr ScreenPlace kMenuUserIdPlace = {30, 15};
inline constexpr ScreenPlace kMenuCursor = {42, 17};
// Text that only the menu shows: its drawing in a terminal's output.
inline const std::string kMenuUserIdCaption = "Your user_id:";

// The menu before the user ID is written.
inline MenuImage ExpectedMenuImage() {
  MenuImage image;
  auto put = [&](int column, int row, unsigned char ch, unsigned char attribute) {
    image[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)] = {ch,
                                                                                      attribute};
  };
  auto text = [&](int column, int row, const std::string& s, unsigned char attribute) {
    for (char c : s) put(column++, row, static_cast<unsigned char>(c), attribute);
  };

  // Blanks: white on blue inside the box, white on black everywhere else.
  for (int row = 5; row <= 17; ++row) {
    for (int column = 15; column <= 64; ++column) put(column, row, ' ', 0x1F);
  }

  text(9, 2, "Mailwax", 0x0A);
  text(18, 2, "1.2", 0x0A);
  text(39, 2, "PGP for the Bluewave Mail System", 0x09);

  // The box's lines, all yellow on blue; the separators run straight
  // through column 39.
  auto rule = [&](int row, unsigned char left, unsigned char right) {
    put(14, row, left, 0x1E);
    for (int column = 15; column <= 64; ++column) put(column, row, 0xC4, 0x1E);
    put(65, row, right, 0x1E);
  };
  rule(4, 0xDA, 0xBF);
  for (int row : {6, 8, 10, 12, 14, 16}) rule(row, 0xC3, 0xB4);
  rule(18, 0xC0, 0xD9);
  for (int row : {5, 7, 9, 11, 13, 15, 17}) {
    put(14, row, 0xB3, 0x1E);
    put(65, row, 0xB3, 0x1E);
  }
  for (int row : {5, 7, 9, 11, 13}) put(39, row, 0xB3, 0x1E);

  // The commands: the hot letter light red on blue, the rest yellow on blue.
  struct Command {
    int row;
    const char* left_hot;
    const char* left_rest;
    const char* right_hot;
    const char* right_rest;
  };
  const Command commands[] = {
      {5, "R", "un Editor", "V", "erify a Signature"},
      {7, "S", "ign Message", "D", "ecrypt a Message"},
      {9, "E", "ncrypt Message", "C", "hange Default User_ID"},
      {11, "P", "ost a Public Key", "A", "bort and Kill Message"},
      {13, "G", "et a Public Key", "Q", "uit and Save Message"},
  };
  for (const Command& c : commands) {
    text(16, c.row, c.left_hot, 0x1C);
    text(17, c.row, c.left_rest, 0x1E);
    text(42, c.row, c.right_hot, 0x1C);
    text(43, c.row, c.right_rest, 0x1E);
  }

  text(16, 15, kMenuUserIdCaption, 0x1E);
  for (int column = 29; column <= 63; ++column) put(column, 15, ' ', 0x0E);
  text(34, 17, "Select:", 0x1F);
  put(42, 17, ' ', 0x1E);
  return image;
}

}  // namespace testing_support
