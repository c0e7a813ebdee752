// The 80 x 25 screen as cells, and the bytes that bring a terminal up to date
// with it. No input or output here: the console feeds and drains these.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/colours.h"
#include "platform/console.h"
#include "platform/text.h"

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
  CellColour colour;  // the current colour
  // Scrolls since the terminal was last brought up to date: the cells not set
  // must scroll on the terminal too.
  int pending_scrolls = 0;
};

// All cells not set, cursor clamped to the screen, colour kept: the terminal
// holds something the program does not know.
void ForgetScreen(Screen& screen, int column, int row);
// All blank in the current colour; cursor to 1,1.
void ClearScreenCells(Screen& screen);
void PlaceCursor(Screen& screen, int column, int row);  // clamped
void SetScreenForeground(Screen& screen, int colour);   // 0-15, background kept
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

// What the terminal shows, as far as known.
struct TerminalView {
  Cell cells[kScreenRows][kScreenColumns];  // set: known to show this
  int column = 0;                           // the terminal's cursor; 0: unknown
  int row = 0;
  bool colour_known = false;  // the SGR state the terminal is in
  CellColour colour;
};

// Nothing known: after start and after a child.
void ForgetTerminal(TerminalView& view);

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

struct RenderSettings {
  const TerminalProfile* profile = nullptr;
  bool utf8 = true;  // glyphs as UTF-8, else as the bytes themselves
};

// Sends the scrolls pending, then every set cell that the terminal is not
// known to show, then puts the cursor where the screen has it.
void RenderScreen(Screen& screen, TerminalView& view, const RenderSettings& settings,
                  OutputBuffer& out);

// The longest a render of a whole screen can be, so that one buffer of this
// size sends it with one write.
inline constexpr std::size_t kCursorMoveMax = 8;  // Esc [ 25 ; 80 H
inline constexpr std::size_t kScrollOutputMax = 16 + kScreenRows;
inline constexpr std::size_t kRenderMax =
    kScrollOutputMax + kScreenRows * kScreenColumns * (kCursorMoveMax + kSgrMax + 3) +
    kCursorMoveMax;

}  // namespace mw
