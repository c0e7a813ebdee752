// The screen model and the bytes that bring a terminal up to date with it.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/screen.h"

namespace mw {
namespace {

// A screen that the program has not put anything on yet.
Screen FreshScreen() {
  Screen screen;
  // Puts the cursor at 1,1 and leaves the cells unset, which is not the same as blank: the
  // renderer leaves unset cells alone.
  ForgetScreen(screen, 1, 1);
  return screen;
}

// Row and column count from 1, while the cells are indexed from 0. Cells never written show as
// '?', so tests can tell them from blanks. The range must stay within one row, as nothing wraps
// here.
std::string RowGlyphs(const Screen& screen, int row, int from, int count) {
  std::string text;
  for (int column = from; column < from + count; ++column) {
    const Cell& cell = screen.cells[row - 1][column - 1];
    text += cell.set ? static_cast<char>(cell.glyph) : '?';
  }
  return text;
}

// Takes the column first, unlike RowGlyphs, which takes the row first.
const Cell& CellAt(const Screen& screen, int column, int row) {
  return screen.cells[row - 1][column - 1];
}

// A goes to column 79, B to column 80 and C to column 1 of row 4, which leaves the cursor at
// column 2.
TEST(ScreenModelTest, WrapsAtColumn80) {
  Screen screen = FreshScreen();
  PlaceCursor(screen, 79, 3);
  WriteScreenText(screen, "ABC");
  EXPECT_EQ(RowGlyphs(screen, 3, 79, 2), "AB");
  EXPECT_EQ(RowGlyphs(screen, 4, 1, 1), "C");
  EXPECT_EQ(screen.column, 2);
  EXPECT_EQ(screen.row, 4);
}

// The model has no state of waiting at the right edge, as FakeTerminal has with pending_wrap.
// After column 80 the cursor is already on the next row.
TEST(ScreenModelTest, WritingColumn80MovesTheCursorAtOnce) {
  Screen screen = FreshScreen();
  PlaceCursor(screen, 80, 7);
  WriteScreenText(screen, "X");
  EXPECT_EQ(screen.column, 1);
  EXPECT_EQ(screen.row, 8);
  EXPECT_EQ(screen.pending_scrolls, 0);
}

TEST(ScreenModelTest, WritingColumn80OfRow25Scrolls) {
  Screen screen = FreshScreen();
  ClearScreenCells(screen);
  PlaceCursor(screen, 1, 2);
  WriteScreenText(screen, "second");
  PlaceCursor(screen, 80, 25);
  // Set only after "second" was written, so the check of row 25 proves that the new row takes the
  // colour in force at the scroll and not that of the older text.
  SetScreenForeground(screen, 10);
  WriteScreenText(screen, "X");
  EXPECT_EQ(RowGlyphs(screen, 1, 1, 6), "second");
  // The X was written on row 25 and moved up with the scroll that it caused.
  EXPECT_EQ(CellAt(screen, 80, 24).glyph, 'X');
  EXPECT_EQ(screen.column, 1);
  EXPECT_EQ(screen.row, 25);
  EXPECT_EQ(screen.pending_scrolls, 1);
  // The new row takes the current colour.
  for (int column = 1; column <= 80; ++column) {
    const Cell& cell = CellAt(screen, column, 25);
    ASSERT_TRUE(cell.set);
    ASSERT_EQ(cell.glyph, ' ');
    ASSERT_EQ(cell.colour, (CellColour{10, kTerminalColour}));
  }
}

// The moves change no cells by themselves: after "ab\nc" the c stands in column 3 of row 2 with
// two unset cells before it, and a backspace leaves the character it steps onto until another
// replaces it.
TEST(ScreenModelTest, ControlBytesInText) {
  const struct {
    const char* name;
    const char* text;
    const char* row1;
    const char* row2;
    int column, row;
  } cases[] = {
      {"CR to column 1", "abc\rX", "Xbc", "???", 2, 1},
      {"LF to the next row, same column", "ab\nc", "ab?", "??c", 4, 2},
      {"CR LF", "ab\r\nc", "ab?", "c??", 2, 2},
      {"BS back one column", "ab\bX", "aX?", "???", 3, 1},
      {"BS not past column 1", "\b\bX", "X??", "???", 2, 1},
      {"BEL ignored", "a\ab", "ab?", "???", 3, 1},
      {"other control bytes are glyphs", "\x01\x1b", "\x01\x1b?", "???", 3, 1},
  };
  for (const auto& c : cases) {
    Screen screen = FreshScreen();
    WriteScreenText(screen, c.text);
    EXPECT_EQ(RowGlyphs(screen, 1, 1, 3), c.row1) << c.name;
    EXPECT_EQ(RowGlyphs(screen, 2, 1, 3), c.row2) << c.name;
    EXPECT_EQ(screen.column, c.column) << c.name;
    EXPECT_EQ(screen.row, c.row) << c.name;
  }
}

// The line feed scrolls and keeps column 5, then EndScreenLine scrolls again and goes to column 1.
// Scrolls add up in pending_scrolls until a render sends them.
TEST(ScreenModelTest, LineFeedAtRow25Scrolls) {
  Screen screen = FreshScreen();
  PlaceCursor(screen, 5, 25);
  WriteScreenText(screen, "\n");
  EndScreenLine(screen);
  EXPECT_EQ(screen.pending_scrolls, 2);
  EXPECT_EQ(screen.column, 1);
  EXPECT_EQ(screen.row, 25);
}

TEST(ScreenModelTest, ClearTakesTheCurrentColour) {
  Screen screen = FreshScreen();
  screen.colour = CellColour{14, 1};
  PlaceCursor(screen, 40, 12);
  ClearScreenCells(screen);
  EXPECT_EQ(screen.column, 1);
  EXPECT_EQ(screen.row, 1);
  for (const auto& row : screen.cells) {
    for (const Cell& cell : row) {
      // Cleared cells count as set, so the renderer owns them from then on.
      ASSERT_EQ(cell, (Cell{' ', CellColour{14, 1}, true}));
    }
  }
}

TEST(ScreenModelTest, ForegroundKeepsTheBackground) {
  Screen screen = FreshScreen();
  screen.colour = CellColour{7, 1};
  SetScreenForeground(screen, 10);
  EXPECT_EQ(screen.colour, (CellColour{10, 1}));
  screen.colour = CellColour{};
  // A background left at the terminal's own colour must stay so, and not turn into colour 0.
  SetScreenForeground(screen, 3);
  EXPECT_EQ(screen.colour, (CellColour{3, kTerminalColour}));
}

// Each axis is clamped by itself: -5,30 becomes 1,25.
TEST(ScreenModelTest, CursorIsClampedToTheScreen) {
  const struct {
    int column, row, want_column, want_row;
  } cases[] = {{0, 0, 1, 1}, {81, 26, 80, 25}, {-5, 30, 1, 25}, {42, 17, 42, 17}, {80, 1, 80, 1}};
  for (const auto& c : cases) {
    Screen screen = FreshScreen();
    PlaceCursor(screen, c.column, c.row);
    EXPECT_EQ(screen.column, c.want_column) << c.column << "," << c.row;
    EXPECT_EQ(screen.row, c.want_row) << c.column << "," << c.row;
  }
}

TEST(ScreenModelTest, PutImageSetsCellsAndKeepsCursorAndColour) {
  unsigned char image[kScreenImageBytes];
  // An image is pairs of glyph and attribute, row by row. Cell n gets letter n % 26 and attribute
  // n % 256, so each cell's place can be worked out from its content.
  for (std::size_t i = 0; i < kScreenImageBytes; i += 2) {
    image[i] = static_cast<unsigned char>('A' + (i / 2) % 26);
    image[i + 1] = static_cast<unsigned char>(i / 2 % 256);
  }
  Screen screen = FreshScreen();
  screen.colour = CellColour{10, kTerminalColour};
  PlaceCursor(screen, 42, 17);
  PutScreenCells(screen, image);
  EXPECT_EQ(screen.column, 42);
  EXPECT_EQ(screen.row, 17);
  EXPECT_EQ(screen.colour, (CellColour{10, kTerminalColour}));
  const Cell& second = CellAt(screen, 2, 1);
  EXPECT_EQ(second, (Cell{'B', CellColour{1, 0}, true}));
  // Attribute 9Fh first falls on cell 159, which is column 80 of row 2. Its low four bits give
  // foreground 15 and the next three give background 1; the top bit does not reach the background
  // colour.
  const Cell& blinking = CellAt(screen, 80 - 80 + 0x9F % 80 + 1, 0x9F / 80 + 1);  // attribute 9Fh
  EXPECT_EQ(blinking.colour, (CellColour{15, 1}));
  const Cell& last = CellAt(screen, 80, 25);
  // Cell 1999 is the last of 80 x 25. Its letter is number 23 from A, an X, and its attribute is
  // 207.
  EXPECT_EQ(last.glyph, 'A' + 1999 % 26);
  EXPECT_EQ(last.colour, ColourOfAttribute(1999 % 256));
}

// How a read line's echo is taken back on this host: across the wrap (and
// after a scroll at row 25), leaving blanks in the current colour, never past 1,1.
TEST(ScreenModelTest, TakesBackCellsAcrossAWrappedRow) {
  // Ten characters from column 75 put six on the first row and four on the next. Started on row
  // 25, the wrap scrolls, so the first six end up on row 24.
  for (int start_row : {10, 25}) {
    Screen screen = FreshScreen();
    ClearScreenCells(screen);
    SetScreenForeground(screen, 10);
    PlaceCursor(screen, 75, start_row);
    WriteScreenText(screen, "0123456789");
    int first_row = start_row == 25 ? 24 : start_row;
    EXPECT_EQ(RowGlyphs(screen, first_row, 75, 6), "012345") << start_row;
    EXPECT_EQ(RowGlyphs(screen, first_row + 1, 1, 4), "6789") << start_row;
    // Takes back the four on the lower row and then the one in column 80 above, where the cursor
    // stops.
    TakeBackCells(screen, 5);
    EXPECT_EQ(screen.column, 80) << start_row;
    EXPECT_EQ(screen.row, first_row) << start_row;
    EXPECT_EQ(RowGlyphs(screen, first_row, 75, 6), "01234 ") << start_row;
    EXPECT_EQ(RowGlyphs(screen, first_row + 1, 1, 4), "    ") << start_row;
    EXPECT_EQ(CellAt(screen, 80, first_row).colour, (CellColour{10, kTerminalColour}));
    TakeBackCells(screen, 5);
    EXPECT_EQ(screen.column, 75) << start_row;
    EXPECT_EQ(RowGlyphs(screen, first_row, 75, 6), "      ") << start_row;
  }
  Screen screen = FreshScreen();
  ClearScreenCells(screen);
  WriteScreenText(screen, "ab");
  // Asks for more cells than lie before the cursor: it must stop at 1,1 after two.
  TakeBackCells(screen, 5);
  EXPECT_EQ(screen.column, 1);
  EXPECT_EQ(screen.row, 1);
  EXPECT_EQ(RowGlyphs(screen, 1, 1, 2), "  ");
}

// A terminal of exactly 80 x 25 as xterm behaves, for the sequences the
// renderer may send; anything else fails the test.
struct FakeTerminal {
  // What one place shows and the SGR it was drawn with. The starting values are ones the renderer
  // does not produce, so a place never drawn can be told from a blank.
  struct Glyph {
    char32_t ch = U'·';
    std::string sgr = "unset";
  };
  Glyph cells[25][80];
  int row = 0, column = 0;  // 0-based
  // Set once column 80 is written: the cursor stays there, and the wrap happens only when the next
  // character comes.
  bool pending_wrap = false;
  // First and last row of the scrolling region, both included and counted from 0.
  int top = 0, bottom = 24;
  std::string sgr = "unset";  // as a reset would set it: "0;[1;]fg;bg"
  std::string fg = "39", bg = "49";
  bool bold = false;
  bool line_drawing = false;

  // Applies the parameters in order and then rebuilds sgr in one fixed form, so cells compare
  // equal however the colour was reached. After "0;1;32;49", the change "22;32" gives "0;32;49".
  void TakeSgr(const std::string& parameters) {
    std::size_t at = 0;
    // The <= lets empty parameters through once, as a single 0: a bare Esc [ m is a reset.
    while (at <= parameters.size()) {
      std::size_t end = parameters.find(';', at);
      if (end == std::string::npos) end = parameters.size();
      std::string p = parameters.substr(at, end - at);
      int n = p.empty() ? 0 : std::stoi(p);
      if (n == 0) {
        fg = "39";
        bg = "49";
        bold = false;
      } else if (n == 1) {
        bold = true;
      } else if (n == 22) {
        bold = false;
      } else if ((n >= 30 && n <= 37) || n == 39 || (n >= 90 && n <= 97)) {
        fg = p;
      } else if ((n >= 40 && n <= 47) || n == 49) {
        bg = p;
      } else {
        ADD_FAILURE() << "unexpected SGR " << p;
      }
      at = end + 1;
    }
    sgr = "0;" + std::string(bold ? "1;" : "") + fg + ";" + bg;
  }

  void ScrollRegion() {
    for (int r = top; r < bottom; ++r) {
      for (int c = 0; c < 80; ++c) cells[r][c] = cells[r + 1][c];
    }
    // This mark fits no colour that the checks expect. The renderer therefore has to draw a row
    // that a scroll brought in, and may not count on how the terminal erased it.
    for (auto& cell : cells[bottom]) cell = Glyph{U' ', "erased"};
  }
  // Scrolls only at the bottom of the region; elsewhere it moves down, at most to the last row.
  // The column stays as it is.
  void LineFeed() {
    if (row == bottom) {
      ScrollRegion();
    } else if (row < 24) {
      ++row;
    }
  }
  void Put(char32_t ch) {
    // The delayed wrap is carried out before the character is placed, and may itself scroll.
    if (pending_wrap) {
      column = 0;
      LineFeed();
      pending_wrap = false;
    }
    cells[row][column] = Glyph{ch, sgr};
    if (column == 79) {
      pending_wrap = true;
    } else {
      ++column;
    }
  }
  void Control(const std::string& parameters, char final_byte) {
    // Reads one parameter, counted from 0. One that is missing or empty gives the fallback, so Esc
    // [ H goes to 1,1.
    auto number = [&](std::size_t index, int fallback) {
      std::vector<std::string> parts;
      std::size_t at = 0;
      while (at <= parameters.size()) {
        std::size_t end = parameters.find(';', at);
        if (end == std::string::npos) end = parameters.size();
        parts.push_back(parameters.substr(at, end - at));
        at = end + 1;
      }
      return index < parts.size() && !parts[index].empty() ? std::stoi(parts[index]) : fallback;
    };
    pending_wrap = false;
    switch (final_byte) {
      case 'H':
        row = std::min(number(0, 1), 25) - 1;
        column = std::min(number(1, 1), 80) - 1;
        break;
      case 'm':
        TakeSgr(parameters);
        break;
      case 'X':
        // Erases from the cursor to the end of the row at most, in the current colour, and leaves
        // the cursor where it is.
        for (int c = column; c < 80 && c < column + number(0, 1); ++c) {
          cells[row][c] = Glyph{U' ', sgr};
        }
        break;
      case 'C':
        column = std::min(column + number(0, 1), 79);
        break;
      case 'J':
        // Only the clear of the whole screen is accepted. It does not move the cursor, so the
        // renderer has to send it home itself.
        ASSERT_EQ(parameters, "2");
        for (auto& cells_row : cells) {
          for (auto& cell : cells_row) cell = Glyph{U' ', sgr};
        }
        break;
      case 'r':
        top = number(0, 1) - 1;
        bottom = number(1, 25) - 1;
        // Setting the region also sends the cursor home, so the renderer must place it again
        // afterwards. Without parameters the region is all 25 rows.
        row = 0;
        column = 0;
        break;
      default:
        ADD_FAILURE() << "unexpected sequence ESC [" << parameters << final_byte;
    }
  }
  // Expects whole sequences and whole characters: nothing is carried over to the next call, and a
  // sequence cut off at the end fails the test.
  void Feed(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      unsigned char b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1b && i + 2 < bytes.size() && bytes[i + 1] == '(') {
        line_drawing = bytes[i + 2] == '0';
        i += 3;
      } else if (b == 0x1b) {
        ASSERT_LT(i + 2, bytes.size());
        ASSERT_EQ(bytes[i + 1], '[');
        // The parameters run up to the first byte from 40h to 7Eh, which is the final byte that
        // names the function.
        std::size_t end = i + 2;
        while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E)) ++end;
        ASSERT_LT(end, bytes.size());
        Control(bytes.substr(i + 2, end - i - 2), bytes[end]);
        i = end + 1;
      } else if (b == '\n') {
        pending_wrap = false;
        LineFeed();
        ++i;
      } else if (b < 0x20 || b == 0x7F) {
        // The line feed is the one control byte the renderer may send outside a sequence; even CR
        // and backspace fail here.
        ADD_FAILURE() << "control byte " << int{b};
        ++i;
      } else {
        // The lead byte gives the length, and the mask keeps its data bits. E2h 94h 80h is three
        // bytes: 2, then 94h, then 2500h as six bits are added each time. Continuation bytes are
        // not checked.
        std::size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t ch = length == 1 ? b : b & (0xFFu >> (length + 1));
        for (std::size_t k = 1; k < length; ++k) {
          ch = (ch << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
        }
        Put(ch);
        i += length;
      }
    }
  }
};

// Cuts off the Esc [ in front and the m at the end, three characters in all, which leaves the form
// that FakeTerminal keeps in sgr.
std::string SgrOf(CellColour colour, const TerminalProfile& profile) {
  char sgr[kSgrMax];
  std::size_t length = FormatColourSgr(profile, colour, sgr);
  return std::string(sgr + 2, length - 3);
}

// The screen and the view live through a whole test, so a second Render sends only what differs
// from what the first one left on the terminal.
struct RenderFixture : ::testing::Test {
  Screen screen = FreshScreen();
  TerminalView view;
  RenderSettings settings{&FindTerminalProfile("xterm-256color"), true};

  std::string Render() {
    std::vector<char> bytes(kRenderMax);
    // There is no drain function, so a render must fit in kRenderMax bytes. Anything beyond that
    // would be lost and set overflowed.
    OutputBuffer out{bytes.data(), bytes.size(), 0, nullptr, false};
    RenderScreen(screen, view, settings, out);
    EXPECT_FALSE(out.overflowed);
    return std::string(bytes.data(), out.length);
  }
};

// No cursor move follows the A, because writing it has already brought the terminal's cursor to
// column 2, where the screen has its own.
TEST_F(RenderFixture, SendsACellWithItsPositionAndColour) {
  WriteScreenText(screen, "A");
  EXPECT_EQ(Render(), "\x1b[1;1H\x1b[0;39;49mA");
}

TEST_F(RenderFixture, SendsNothingWhenNothingChanged) {
  WriteScreenText(screen, "Hello");
  Render();
  EXPECT_EQ(Render(), "");
}

TEST_F(RenderFixture, SendsOnlyTheChangedCells) {
  ClearScreenCells(screen);
  WriteScreenText(screen, "Hello");
  Render();
  PlaceCursor(screen, 2, 1);
  WriteScreenText(screen, "a");
  PlaceCursor(screen, 10, 20);
  SetScreenForeground(screen, 14);
  WriteScreenText(screen, "Zz");
  PlaceCursor(screen, 1, 1);
  // The a needs no colour, as it has not changed. For Zz only the foreground is sent, since the
  // background is the same, and the last move puts the cursor back where the screen has it.
  EXPECT_EQ(Render(), "\x1b[1;2Ha\x1b[20;10H\x1b[93mZz\x1b[1;1H");
}

TEST_F(RenderFixture, NeverDrawsCellsTheProgramDidNotPut) {
  PlaceCursor(screen, 3, 5);
  EXPECT_EQ(Render(), "\x1b[5;3H");
}

TEST_F(RenderFixture, SendsCellsTheTerminalIsNotKnownToShow) {
  ClearScreenCells(screen);
  Render();
  // Drops what the view knew of the terminal, so each set cell must be sent again even though the
  // screen has not changed. The colour is sent once, but each row needs its own move because the
  // erase leaves the cursor in place.
  ForgetTerminal(view);
  // Each row a run of blanks: one erase of it.
  std::string want = "\x1b[1;1H\x1b[0;39;49m\x1b[80X";
  for (int row = 2; row <= 25; ++row) want += "\x1b[" + std::to_string(row) + ";1H\x1b[80X";
  EXPECT_EQ(Render(), want + "\x1b[1;1H");
}

// A run of blanks on a coloured background is erased in one ECH only where
// the terminal erases in the current colour: screen and tmux's "screen"
// erase in their default colour, so there each blank is sent.
TEST_F(RenderFixture, ErasesColouredBlanksOnlyWhereTheTerminalErasesInColour) {
  struct Case {
    const char* term;
    bool erases;
  };
  for (const Case& c : {Case{"xterm-256color", true}, Case{"screen", false}}) {
    SCOPED_TRACE(c.term);
    settings.profile = &FindTerminalProfile(c.term);
    screen.colour = CellColour{15, 1};
    WriteScreenText(screen, std::string(20, ' '));
    // The view still holds the previous case, while the screen was started afresh, so it must not
    // be used to leave cells out.
    ForgetTerminal(view);
    const std::string sent = Render();
    EXPECT_EQ(sent.find("20X") != std::string::npos, c.erases) << sent;
    EXPECT_EQ(sent.find(std::string(20, ' ')) != std::string::npos, !c.erases) << sent;
    screen = FreshScreen();
  }
}

TEST_F(RenderFixture, GlyphsAsUtf8OrAsBytes) {
  WriteScreenText(screen, "\xc4\xb3");
  EXPECT_EQ(Render(), "\x1b[1;1H\x1b[0;39;49m\xe2\x94\x80\xe2\x94\x82");
  settings.utf8 = false;
  // Without this the cells would count as already shown, and the second render would send nothing.
  ForgetTerminal(view);
  std::string raw = Render();
  EXPECT_EQ(raw, "\x1b[1;1H\x1b[0;39;49m\xc4\xb3");
}

TEST_F(RenderFixture, BrightNeedsBoldOnTheLinuxConsole) {
  settings.profile = &FindTerminalProfile("linux");
  SetScreenForeground(screen, 10);
  WriteScreenText(screen, "G");
  SetScreenForeground(screen, 2);
  WriteScreenText(screen, "g");
  // Colour 10 is sent as bold with 32. Going on to colour 2 takes a 22 to end the bold, as 32
  // alone would stay bright.
  EXPECT_EQ(Render(), "\x1b[1;1H\x1b[0;1;32;49mG\x1b[22;32mg");
}

TEST_F(RenderFixture, ScrollsInsideRows1To25) {
  PlaceCursor(screen, 1, 25);
  WriteScreenText(screen, "x");
  EndScreenLine(screen);
  std::string bytes = Render();
  // A search back from position 0 matches only at the very start, so this checks that the scroll
  // comes first: region set, cursor to row 25, line feed, region taken off again.
  EXPECT_EQ(bytes.rfind("\x1b[1;25r\x1b[25;1H\n\x1b[r", 0), 0u) << bytes;
}

// Whatever the order of changes and renders, after each render the terminal
// shows every cell the program put, keeps what it did not put (a child's
// leftovers) scrolled with the screen, and has its cursor where the screen has it.
TEST_F(RenderFixture, TerminalFollowsTheScreenAndKeepsLeftovers) {
  for (const char* term : {"xterm-256color", "linux"}) {
    settings.profile = &FindTerminalProfile(term);
    std::mt19937 random(1234);
    for (int round = 0; round < 40; ++round) {
      FakeTerminal terminal;
      // What a child left: row r holds letter r, in an SGR of its own.
      for (int r = 0; r < 25; ++r) {
        for (auto& cell : terminal.cells[r])
          cell = FakeTerminal::Glyph{static_cast<char32_t>('a' + r), "child"};
      }
      screen = FreshScreen();
      PlaceCursor(screen, static_cast<int>(random() % 80) + 1, static_cast<int>(random() % 25) + 1);
      ForgetTerminal(view);
      // All scrolls since the round began. A leftover now on row r must have started on row r +
      // scrolls.
      int scrolls = 0;
      for (int step = 0; step < 300; ++step) {
        // A render brings pending_scrolls down again, so only a rise during a step is counted:
        // from 2 to 5 adds 3.
        int before = screen.pending_scrolls;
        switch (random() % 12) {
          case 0:
            // Columns run from 0 to 81 and rows from 0 to 26, so the clamping at both edges is
            // tried too.
            PlaceCursor(screen, static_cast<int>(random() % 82), static_cast<int>(random() % 27));
            break;
          case 1:
            SetScreenForeground(screen, static_cast<int>(random() % 16));
            break;
          case 2:
            EndScreenLine(screen);
            break;
          case 3:
            terminal.Feed(Render());
            break;
          case 4:
            // Kept rare, because a clear sets all the cells and leaves no leftovers to check for
            // the rest of the round.
            if (random() % 20 == 0) ClearScreenCells(screen);
            break;
          default: {
            std::string text;
            for (auto n = random() % 30; n > 0; --n) {
              text +=
                  static_cast<char>(random() % 6 == 0 ? 0xB0 + random() % 40 : 'A' + random() % 26);
            }
            WriteScreenText(screen, text);
          }
        }
        if (screen.pending_scrolls > before) scrolls += screen.pending_scrolls - before;
        // Checks after every 25th step, 12 times a round, so that several changes may pile up
        // between renders.
        if (step % 25 != 24) continue;
        terminal.Feed(Render());
        for (int r = 0; r < 25; ++r) {
          for (int c = 0; c < 80; ++c) {
            const Cell& cell = screen.cells[r][c];
            const FakeTerminal::Glyph& shown = terminal.cells[r][c];
            if (cell.set) {
              ASSERT_EQ(shown.ch, GlyphOfCp437(cell.glyph))
                  << term << " round " << round << " " << c + 1 << "," << r + 1;
              // A blank's foreground cannot be seen: its background can.
              std::string want = SgrOf(cell.colour, *settings.profile);
              if (cell.glyph == ' ') {
                // The background is the part after the last semicolon: ";49" of "0;92;49".
                ASSERT_EQ(shown.sgr.substr(shown.sgr.rfind(';')), want.substr(want.rfind(';')))
                    << term << " " << c + 1 << "," << r + 1;
              } else {
                ASSERT_EQ(shown.sgr, want) << term << " " << c + 1 << "," << r + 1;
              }
            } else {
              // Rows that scroll in are set, so an unset cell must still hold something that was
              // on the terminal at the start.
              ASSERT_LT(r + scrolls, 25);
              ASSERT_EQ(shown.ch, static_cast<char32_t>('a' + r + scrolls))
                  << term << " round " << round << " " << c + 1 << "," << r + 1;
              ASSERT_EQ(shown.sgr, "child");
            }
          }
        }
        ASSERT_EQ(terminal.column + 1, screen.column);
        ASSERT_EQ(terminal.row + 1, screen.row);
        // The model cannot express a delayed wrap, so a render that ends at column 80 has to
        // resolve it.
        ASSERT_FALSE(terminal.pending_wrap);
        // A region left in place would spoil the scrolling of whatever writes to the terminal
        // next.
        ASSERT_EQ(terminal.top, 0);
        ASSERT_EQ(terminal.bottom, 24);
      }
    }
  }
}

// With 24 rows the cursor is clamped to row 24 and lines scroll there. A taller terminal does not
// make the screen grow beyond 25 rows.
TEST(ScreenModelTest, ATerminalOf24RowsScrollsAtRow24) {
  Screen screen = FreshScreen();
  FitScreenRows(screen, 24);
  PlaceCursor(screen, 1, 25);
  EXPECT_EQ(screen.row, 24);
  WriteScreenText(screen, "last");
  EndScreenLine(screen);
  EXPECT_EQ(screen.row, 24);
  EXPECT_EQ(screen.pending_scrolls, 1);
  EXPECT_EQ(RowGlyphs(screen, 23, 1, 4), "last");
  FitScreenRows(screen, 50);
  EXPECT_EQ(screen.rows, 25);
}

TEST_F(RenderFixture, AClearIsOneClearOfTheWholeTerminal) {
  ClearScreenCells(screen);
  WriteScreenText(screen, "Hi");
  // The colour goes first because the clear fills with the current one, and the move home comes
  // before it because the clear leaves the cursor alone. No blanks are sent one by one.
  EXPECT_EQ(Render(), "\x1b[0;39;49m\x1b[H\x1b[2JHi");
  // Cleared again in another colour: the blanks already there stay.
  SetScreenForeground(screen, 10);
  ClearScreenCells(screen);
  EXPECT_EQ(Render(), "\x1b[92m\x1b[H\x1b[2J");
}

// Below a child's output on a tall terminal: the screen moves down the
// terminal first, then scrolls the whole terminal at its last row.
TEST_F(RenderFixture, BelowAChildTheScreenMovesDownThenScrollsTheTerminal) {
  view.height = 40;
  PlaceCursor(screen, 1, 25);
  // The cursor's row 25 is to lie on terminal row 38, so the screen's top row is 38 - 25 + 1 = 14.
  PlaceBelowChild(view, screen, 38);
  EXPECT_EQ(view.top, 14);
  WriteScreenText(screen, "a");
  EXPECT_EQ(Render(), "\x1b[38;1H\x1b[0;39;49ma");
  for (int i = 0; i < 4; ++i) EndScreenLine(screen);
  WriteScreenText(screen, "b");
  // Two rows down to row 40, then two scrolls of the whole terminal; the
  // four rows that came into the screen are drawn, "b" on the last.
  std::string bytes = Render();
  // At the last row each line feed scrolls the whole terminal. The top row is then 16, and the
  // four new rows are 37 to 40.
  EXPECT_EQ(bytes.rfind("\x1b[40;1H\n\n\x1b[37;1H", 0), 0u) << bytes;
  EXPECT_NE(bytes.find("\x1b[40;1Hb"), std::string::npos) << bytes;
  EXPECT_EQ(view.top, 16);
}

TEST_F(RenderFixture, BoxLinesThroughTheLineDrawingSet) {
  LocaleGlyphs glyphs;
  // Each byte first stands for itself, outside the line drawing set; the two box glyphs are then
  // changed to q and x, which that set draws as lines.
  for (unsigned byte = 0; byte < 256; ++byte) {
    glyphs.glyphs[byte] = LocaleGlyph{{static_cast<char>(byte)}, 1, false};
  }
  glyphs.glyphs[0xC4] = LocaleGlyph{{'q'}, 1, true};
  glyphs.glyphs[0xB3] = LocaleGlyph{{'x'}, 1, true};
  settings.utf8 = false;
  settings.locale = &glyphs;
  WriteScreenText(screen,
                  "\xc4\xc4"
                  "a"
                  "\xb3");
  // The set is switched only where it changes, once for both q's, and is switched back at the end
  // so that later text is not drawn as lines.
  EXPECT_EQ(Render(), "\x1b[1;1H\x1b[0;39;49m\x1b(0qq\x1b(Ba\x1b(0x\x1b(B");
}

TEST(OutputBufferTest, DrainsWhenFull) {
  // A lambda without captures can use this only because it is static. It outlives the test, so it
  // is cleared for a repeated run.
  static std::string drained;
  drained.clear();
  char bytes[8];
  OutputBuffer out{bytes, sizeof bytes, 0,
                   [](OutputBuffer& buffer) {
                     drained.append(buffer.bytes, buffer.length);
                     // Setting the length to 0 is what makes room again; AppendOutput then goes on
                     // with the rest of the text.
                     buffer.length = 0;
                   },
                   false};
  AppendOutput(out, "0123456789abcdefghij");
  // The tail that did not fill the buffer was never drained, so it is added here.
  drained.append(out.bytes, out.length);
  EXPECT_EQ(drained, "0123456789abcdefghij");
  EXPECT_FALSE(out.overflowed);
}

TEST(OutputBufferTest, SaysWhenBytesWereLost) {
  char bytes[4];
  // With no drain function the first four bytes are kept, the other two are dropped and overflowed
  // says so.
  OutputBuffer out{bytes, sizeof bytes, 0, nullptr, false};
  AppendOutput(out, "012345");
  EXPECT_TRUE(out.overflowed);
  EXPECT_EQ(std::string(bytes, out.length), "0123");
}

}  // namespace
}  // namespace mw
