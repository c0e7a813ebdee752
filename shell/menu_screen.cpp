/*
 * Paints the whole menu into an array of character and attribute pairs while compiling, so the
 * program holds a finished picture and does no drawing work of its own. Later steps overwrite
 * earlier ones: background first, then titles and frame, then the command labels from
 * kMenuCommands and the two input places.
 */
#include "shell/menu_screen.h"

#include <string_view>

#include "shell/commands.h"

namespace mw {
namespace {

constexpr unsigned char kBlankOutside = 0x0F;  // white on black
constexpr unsigned char kBlankInside = 0x1F;   // white on blue
constexpr unsigned char kBoxLine = 0x1E;       // yellow on blue
constexpr unsigned char kHotLetter = 0x1C;     // light red on blue
constexpr unsigned char kTitle = 0x0A;         // light green on black
constexpr unsigned char kSubtitle = 0x09;      // light blue on black
constexpr unsigned char kUserIdField = 0x0E;   // yellow on black
constexpr unsigned char kSelect = 0x1F;        // white on blue

// Columns and rows count from 1, and the frame's own lines lie on these edges; the blue interior
// is what lies strictly between them.
constexpr int kBoxLeft = 14;
constexpr int kBoxRight = 65;
constexpr int kBoxTop = 4;
constexpr int kBoxBottom = 18;
constexpr int kBoxMiddle = 39;

constexpr void PutCell(ScreenImage& image, int column, int row, unsigned char ch,
                       unsigned char attr) {
  // Two bytes a cell, row after row: column 1 of row 1 takes bytes 0 and 1, column 2 takes 2 and
  // 3. Nothing checks the range here, but a position outside the array stops the build, since the
  // image is a constant.
  std::size_t at = static_cast<std::size_t>(((row - 1) * kScreenColumns + (column - 1)) * 2);
  image.bytes[at] = ch;
  image.bytes[at + 1] = attr;
}

constexpr void PutText(ScreenImage& image, int column, int row, std::string_view text,
                       unsigned char attr) {
  // No wrapping or clipping: text running past the last column would go on in the next row.
  for (char c : text) PutCell(image, column++, row, static_cast<unsigned char>(c), attr);
}

constexpr void PutRule(ScreenImage& image, int row, unsigned char left, unsigned char right) {
  PutCell(image, kBoxLeft, row, left, kBoxLine);
  for (int column = kBoxLeft + 1; column < kBoxRight; ++column) {
    PutCell(image, column, row, 0xC4, kBoxLine);
  }
  PutCell(image, kBoxRight, row, right, kBoxLine);
}

constexpr ScreenImage BuildMenuScreen() {
  ScreenImage image{};
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      bool inside = row > kBoxTop && row < kBoxBottom && column > kBoxLeft && column < kBoxRight;
      PutCell(image, column, row, ' ', inside ? kBlankInside : kBlankOutside);
    }
  }
  PutText(image, 9, 2, "Mailwax", kTitle);
  PutText(image, 18, 2, "1.2", kTitle);
  PutText(image, 39, 2, "PGP for the Bluewave Mail System", kSubtitle);

  PutRule(image, kBoxTop, 0xDA, 0xBF);
  // Rules take the even rows and entries the odd ones between them.
  for (int row = 6; row <= 16; row += 2) PutRule(image, row, 0xC3, 0xB4);
  PutRule(image, kBoxBottom, 0xC0, 0xD9);
  for (int row = 5; row <= 17; row += 2) {
    PutCell(image, kBoxLeft, row, 0xB3, kBoxLine);
    PutCell(image, kBoxRight, row, 0xB3, kBoxLine);
    // Rows 5 to 13 are split into two halves; 15 and 17 use the full width.
    if (row <= 13) PutCell(image, kBoxMiddle, row, 0xB3, kBoxLine);
  }

  for (const MenuCommand& command : kMenuCommands) {
    PutText(image, command.column, command.row, Slice(command.label, 0, 1), kHotLetter);
    PutText(image, command.column + 1, command.row, Slice(command.label, 1), kBoxLine);
  }

  PutText(image, 16, 15, "Your user_id:", kBoxLine);
  // The field starts one cell before kUserIdColumn, which leaves a yellow-on-black margin left of
  // the ID and 34 cells from there on.
  for (int column = 29; column <= 63; ++column) PutCell(image, column, 15, ' ', kUserIdField);
  PutText(image, 34, 17, "Select:", kSelect);
  PutCell(image, kSelectColumn, kSelectRow, ' ', kBoxLine);
  return image;
}

}  // namespace

// constinit makes the build fail if the image can't be computed at compile time, so no start-up
// code can read it unfilled.
constinit const ScreenImage kMenuScreen = BuildMenuScreen();

}  // namespace mw
