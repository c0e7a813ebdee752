// The menu image, byte for byte, against the menu the tests expect.
#include "shell/menu_screen.h"

#include <gtest/gtest.h>

#include <cstddef>

#include "tests/support/expected_menu.h"

namespace {

using testing_support::ExpectedMenuImage;
using testing_support::MenuCell;
using testing_support::MenuImage;

// Compares the stored 80 by 25 menu image with the expected one, cell by cell in character and
// attribute, then the places where the user id is written and the cursor waits. Rows and columns
// count from 1, as failures report them.
TEST(MenuScreen, IsTheLayoutByteForByte) {
  const MenuImage expected = ExpectedMenuImage();
  int differing = 0;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const MenuCell& want =
          expected[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
      // Each cell takes two bytes, the character first. Column 1 of row 2 is at (1 * 80 + 0) * 2 =
      // 160.
      std::size_t at = static_cast<std::size_t>(((row - 1) * 80 + column - 1) * 2);
      unsigned char ch = mw::kMenuScreen.bytes[at];
      unsigned char attribute = mw::kMenuScreen.bytes[at + 1];
      if (ch == want.ch && attribute == want.attribute) continue;
      // The first few suffice to show what slipped.
      if (++differing > 20) continue;
      ADD_FAILURE() << "column " << column << " row " << row << ": want byte " << int{want.ch}
                    << " attribute " << int{want.attribute} << ", got byte " << int{ch}
                    << " attribute " << int{attribute};
    }
  }
  // Counts every differing cell, though only the first 20 are described above.
  EXPECT_EQ(differing, 0) << "cells that differ";
}

TEST(MenuScreen, WritesTheUserIdAndWaitsWhereTheLayoutSays) {
  EXPECT_EQ(mw::kUserIdColumn, testing_support::kMenuUserIdPlace.column);
  EXPECT_EQ(mw::kUserIdRow, testing_support::kMenuUserIdPlace.row);
  EXPECT_EQ(mw::kSelectColumn, testing_support::kMenuCursor.column);
  EXPECT_EQ(mw::kSelectRow, testing_support::kMenuCursor.row);
}

}  // namespace
