// Whole screens as the tests expect them, compared cell by cell with the
// terminal's: the menu above all, and the waits for it.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <map>
#include <sstream>
#include <string>
#include <utility>

#include "tests/e2e/harness.h"
#include "tests/support/expected_menu.h"
#include "tests/support/files.h"

namespace e2e {

using namespace testing_support;

// DOS colour n as the terminal's palette index: the host's colour table.
inline int AnsiColour(int dos) {
  static const int kTable[] = {0, 4, 2, 6, 1, 5, 3, 7};
  return (dos & 8) + kTable[dos & 7];
}

// A cell as the screen should show it; fg is checked only where a glyph
// stands, since a blank's foreground cannot be seen.
struct ExpectedCell {
  char32_t ch = U' ';
  int fg = kDefaultColour;
  int bg = kDefaultColour;
};

using ExpectedScreen = std::array<std::array<ExpectedCell, 80>, 25>;

// How a terminal shows colours 8-15: as their own palette indexes, as the
// dark colour in bold, or either (where both are right for the terminal).
enum class Brights { kIndexed, kBold, kEither };

// Compares every cell; on xterm-like terminals no cell may be bold, since
// bright colours come without it. Gives a readable list of the differences.
inline ::testing::AssertionResult ScreenMatches(const Terminal& terminal,
                                                const ExpectedScreen& expected,
                                                Brights brights = Brights::kIndexed) {
  std::ostringstream differences;
  int count = 0;
  // A terminal of 24 rows shows the screen's top 24.
  for (int row = 1; row <= 25 && row <= terminal.Rows(); ++row) {
    for (int column = 1; column <= 80; ++column) {
      const ExpectedCell& want =
          expected[static_cast<size_t>(row - 1)][static_cast<size_t>(column - 1)];
      Cell got = terminal.CellAt(column, row);
      int want_fg = want.fg;
      bool want_bold = false;
      bool by_bold = brights == Brights::kBold ||
                     (brights == Brights::kEither && got.bold && got.fg == want_fg - 8);
      if (by_bold && want_fg >= 8) {
        want_fg -= 8;
        want_bold = true;
      }
      bool blank = want.ch == U' ';
      bool same = got.ch == want.ch && got.bg == want.bg &&
                  (blank || (got.fg == want_fg && got.bold == want_bold));
      if (!same) {
        if (++count <= 20) {
          differences << "\n  column " << column << " row " << row << ": want '" << Utf8(want.ch)
                      << "' fg " << want_fg << (want_bold ? " bold" : "") << " bg " << want.bg
                      << ", got '" << Utf8(got.ch) << "' fg " << got.fg << (got.bold ? " bold" : "")
                      << " bg " << got.bg;
        }
      }
    }
  }
  if (count == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << count << " cells differ:" << differences.str() << "\nscreen:\n"
         << terminal.ScreenText();
}

// The glyph of a CP437 byte above 127, for the bytes the tests' screens
// show; 0 for any other.
inline char32_t UpperGlyph(unsigned char byte) {
  static const std::map<unsigned char, char32_t> kUpper = {
      {0x81, U'\u00FC'}, {0x82, U'\u00E9'}, {0x84, U'\u00E4'}, {0x94, U'\u00F6'}, {0x9C, U'\u00A3'},
      {0xE1, U'\u00DF'}, {0xC4, U'\u2500'}, {0xB3, U'\u2502'}, {0xDA, U'\u250C'}, {0xBF, U'\u2510'},
      {0xC0, U'\u2514'}, {0xD9, U'\u2518'}, {0xC3, U'\u251C'}, {0xB4, U'\u2524'},
  };
  auto found = kUpper.find(byte);
  return found != kUpper.end() ? found->second : 0;
}

// The glyphs of a CP437 text.
inline std::u32string Glyphs(const std::string& cp437) {
  std::u32string glyphs;
  for (char c : cp437) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      glyphs += static_cast<char32_t>(byte);
      continue;
    }
    char32_t glyph = UpperGlyph(byte);
    EXPECT_NE(glyph, 0u) << "no glyph in the test's table for " << int{byte};
    glyphs += glyph != 0 ? glyph : U'?';
  }
  return glyphs;
}

// The menu of expected_menu.h as a terminal shows it, with `user_id` in
// light green on the terminal's own background from its place on, wrapping
// at column 80.
inline ExpectedScreen MenuScreen(const std::u32string& user_id) {
  ExpectedScreen screen;
  const MenuImage image = ExpectedMenuImage();
  for (size_t row = 0; row < 25; ++row) {
    for (size_t column = 0; column < 80; ++column) {
      const MenuCell& from = image[row][column];
      ExpectedCell& cell = screen[row][column];
      cell.ch = from.ch < 0x80 ? from.ch : UpperGlyph(from.ch);
      cell.fg = AnsiColour(from.attribute & 0x0F);
      cell.bg = AnsiColour((from.attribute >> 4) & 0x07);
    }
  }
  int position = (kMenuUserIdPlace.row - 1) * 80 + kMenuUserIdPlace.column - 1;
  for (char32_t c : user_id) {
    ExpectedCell& cell =
        screen[static_cast<size_t>(position / 80)][static_cast<size_t>(position % 80)];
    cell.ch = c;
    cell.fg = AnsiColour(10);
    cell.bg = kDefaultColour;
    ++position;
  }
  return screen;
}

// Key sequences as terminals send them, whatever mode the program asked
// for: xterm in normal and application mode, the Linux console, rxvt, and
// keys with modifiers.
inline const char* const kKeySequences[] = {
    "\x1b[A",    "\x1bOA",    "\x1b[B",    "\x1bOB",    "\x1b[C",   "\x1bOC",    "\x1b[D",
    "\x1bOD",    "\x1b[H",    "\x1bOH",    "\x1b[F",    "\x1bOF",   "\x1b[1~",   "\x1b[4~",
    "\x1b[2~",   "\x1b[3~",   "\x1b[5~",   "\x1b[6~",   "\x1b[7~",  "\x1b[8~",   "\x1bOP",
    "\x1bOQ",    "\x1bOR",    "\x1bOS",    "\x1b[11~",  "\x1b[15~", "\x1b[17~",  "\x1b[21~",
    "\x1b[23~",  "\x1b[24~",  "\x1b[[A",   "\x1b[[D",   "\x1b[[E",  "\x1b[1;5A", "\x1b[1;2D",
    "\x1b[1;3C", "\x1b[3;5~", "\x1b[1;2P", "\x1b[1;5S", "\x1b[Z",
};

// User IDs that the menu must lay out, on every host.
struct MenuUserId {
  const char* name;
  std::string user_id;
};
inline const std::vector<MenuUserId> kMenuUserIds = {
    {"short", "Test User"},
    {"empty", ""},
    {"fills the field", std::string(34, 'a')},
    {"onto the inner blank", std::string(34, 'a') + "b"},
    {"onto the border", std::string(35, 'a') + "c"},
    {"wraps to row 16", std::string(50, 'w') + "XYZ" + std::string(7, 'v')},
    {"blanks kept", "  Jo  Blo  "},
    {"CP437 letters",
     "J\x81rgen Stra\xe1"
     "e \x9c"},
    {"255 characters over the box", std::string(200, 'L') + std::string(55, 'M')},
};

// A CP437 user ID.
inline ExpectedScreen MenuScreen(const std::string& user_id) {
  return MenuScreen(Glyphs(user_id));
}

// How often the menu's text has gone out to the terminal. A console that
// sends only the cells that changed need not send it again for a menu that
// comes back unchanged, so this shows redraws, not that the menu is back.
inline size_t MenusDrawn(const Terminal& terminal) {
  return Count(terminal.Output(), kMenuUserIdCaption);
}

// Where the cursor waits at the menu, as the terminal gives it.
inline std::pair<int, int> MenuCursor() {
  return {kMenuCursor.column, kMenuCursor.row};
}

// Waits for the menu with `user_id`, complete, with the cursor after "Select:".
inline void ExpectMenu(Terminal& terminal, const std::string& user_id,
                       Brights brights = Brights::kIndexed) {
  ExpectedScreen expected = MenuScreen(Glyphs(user_id));
  bool shown = terminal.WaitFor([&] {
    return terminal.Cursor() == MenuCursor() && ScreenMatches(terminal, expected, brights);
  });
  EXPECT_TRUE(shown);
  if (!shown) {
    EXPECT_TRUE(ScreenMatches(terminal, expected, brights));
    EXPECT_EQ(terminal.Cursor(), MenuCursor());
  }
}

// Shows that the menu still takes keys: Change Default User_ID, given the
// same user ID back, must bring the same menu.
inline void ExpectMenuStillAnswers(Terminal& terminal, const std::string& user_id) {
  terminal.Send("c");
  std::string current = " Current user_id is: " + user_id;
  EXPECT_TRUE(terminal.WaitFor([&] {
    return terminal.RowText(3).rfind(current, 0) == 0 && terminal.Cursor() == std::make_pair(21, 5);
  })) << terminal.ScreenText();
  terminal.Send(user_id + "\r");
  ExpectMenu(terminal, user_id);
}

}  // namespace e2e
