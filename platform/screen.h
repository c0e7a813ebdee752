// The 80 x 25 screen as cells, and the bytes that bring a terminal up to date
// with it. No input or output here: the console feeds and drains these.
//
// On a terminal of 24 rows the screen is its top 24 rows: row 25 is kept but
// not shown, and text scrolls at row 24. On a taller terminal the screen is
// at the top left, except after a child that left its cursor lower down:
// then the screen's rows are the 25 rows ending where the child stopped, so
// that what the child wrote stays readable above, and it moves down the
// terminal as it scrolls.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/colours.h"
#include "platform/console.h"
#include "platform/cp437.h"

namespace mw {

struct Cell {
  unsigned char glyph = ' ';  // code page 437
  CellColour colour;
  // The program has put this cell. A cell not set is whatever the terminal
  // shows there (what was there at start, or what a child left), and is never
  // drawn over.
  bool set = false;
};

constexpr bool operator==(const Cell& a, const Cell& b) {
  return a.set == b.set && a.glyph == b.glyph && a.colour == b.colour;
}

// What should show.
struct Screen {
  Cell cells[kScreenRows][kScreenColumns];
  int column = 1;  // the cursor, 1-based
  int row = 1;
  CellColour colour;       // the current colour
  int rows = kScreenRows;  // shown: 24 on a terminal of 24 rows
  // Scrolls since the terminal was last brought up to date: the cells not set
  // must scroll on the terminal too.
  int pending_scrolls = 0;
  // Cleared since: the whole terminal is to be cleared in `clear_colour`.
  bool clear_pending = false;
  CellColour clear_colour;
};

// All cells not set, cursor clamped to the screen, colour kept: the terminal
// holds something the program does not know.
void ForgetScreen(Screen& screen, int column, int row);
// All blank in the current colour; cursor to 1,1; the whole terminal cleared.
void ClearScreenCells(Screen& screen);
// The screen's rows that a terminal of `terminal_rows` shows: 24 or 25.
[[nodiscard]] constexpr int ShownScreenRows(int terminal_rows) {
  return terminal_rows < kScreenRows ? kScreenRows - 1 : kScreenRows;
}
// The rows a terminal of `terminal_rows` shows; the cursor is kept on them.
void FitScreenRows(Screen& screen, int terminal_rows);
void PlaceCursor(Screen& screen, int column, int row);  // clamped
// Every cell and the cursor `rows` rows down (up when negative), as the
// terminal moved what it shows; rows moved off go, rows moved in are not set.
void ShiftScreenRows(Screen& screen, int rows);
void SetScreenForeground(Screen& screen, int colour);  // 0-15, background kept
// As the PC's text output (console_rules.h): CR, LF, BS and BEL act, every
// other byte is a glyph. Past column 80
// the cursor is at once at column 1 of the next row, past row 25 the screen scrolls.
void WriteScreenText(Screen& screen, std::string_view text);
void EndScreenLine(Screen& screen);
void PutScreenCells(Screen& screen, const unsigned char (&image)[kScreenImageBytes]);
// Takes back `count` cells before the cursor, as a read line takes back its
// echo: each step goes back one cell (to the end of the row above from column
// 1, never past 1,1) and blanks it in the current colour.
void TakeBackCells(Screen& screen, std::size_t count);

// What the terminal shows, as far as known, and where the screen is on it.
struct TerminalView {
  Cell cells[kScreenRows][kScreenColumns];  // set: known to show this
  int column = 0;                           // the terminal's cursor (screen rows); 0: unknown
  int row = 0;
  bool colour_known = false;  // the SGR state the terminal is in
  CellColour colour;
  bool line_drawing = false;  // the line-drawing set is in use (ESC ( 0)
  int height = kScreenRows;   // the terminal's rows
  int top = 1;                // the terminal's row of the screen's row 1
  // After a child: the screen moves down as it scrolls, and scrolls the
  // whole terminal at its last row, rather than scrolling rows 1-25.
  bool below_child = false;
};

inline constexpr int kTerminalRowsMax = 9999;

// Nothing known: after start and after a child. Where the screen is stays.
void ForgetTerminal(TerminalView& view);
// The screen's rows placed so that the screen's cursor row is the
// terminal's `terminal_row`, below what a child left; where the terminal has
// moved what it shows so that they cannot stand there, the cells and the
// cursor move with it. Nothing shown known.
void PlaceBelowChild(TerminalView& view, Screen& screen, int terminal_row);

// Bytes on their way to the terminal. When full it is handed to `drain`,
// which empties it; without one, further bytes are lost and `overflowed` says so.
struct OutputBuffer {
  char* bytes = nullptr;
  std::size_t capacity = 0;
  std::size_t length = 0;
  void (*drain)(OutputBuffer& buffer) = nullptr;
  bool overflowed = false;
};

void AppendOutput(OutputBuffer& out, std::string_view bytes);

// How each glyph goes to a terminal whose locale's set is not UTF-8.
struct LocaleGlyph {
  char bytes[kUtf8Max] = {};  // in the locale's set, or of the line-drawing set
  unsigned char length = 0;
  bool line_drawing = false;
};
struct LocaleGlyphs {
  LocaleGlyph glyphs[256];
};

struct RenderSettings {
  const TerminalProfile* profile = nullptr;
  bool utf8 = true;  // glyphs as UTF-8, else by `locale`
  // Without it, glyphs go as the bytes themselves.
  const LocaleGlyphs* locale = nullptr;
};

// Sends the clear or the scrolls pending, then every set cell that the
// terminal is not known to show, then puts the cursor where the screen has it.
void RenderScreen(Screen& screen, TerminalView& view, const RenderSettings& settings,
                  OutputBuffer& out);

// Esc [ row ; column H: the terminal's cursor to that place, rows counted
// from the terminal's top.
void AppendTerminalMove(OutputBuffer& out, int column, int terminal_row);

// The longest a render of a whole screen can be, so that one buffer of this
// size sends it with one write.
inline constexpr std::size_t kCursorMoveMax = 10;  // Esc [ 9999 ; 80 H
inline constexpr std::size_t kScrollOutputMax = 16 + kScreenRows;
inline constexpr std::size_t kClearOutputMax = kSgrMax + 7;  // SGR, Esc [ H Esc [ 2 J
inline constexpr std::size_t kCharsetSwitchMax = 3;          // Esc ( 0
inline constexpr std::size_t kRenderMax =
    kClearOutputMax + kScrollOutputMax +
    kScreenRows * kScreenColumns * (kCursorMoveMax + kSgrMax + kCharsetSwitchMax + kUtf8Max) +
    kCursorMoveMax + kCharsetSwitchMax;

}  // namespace mw
