#include "platform/screen.h"

#include <cstring>

#include "platform/console_rules.h"

namespace mw {
namespace {

constexpr int kLastColumn = kScreenColumns;
// Blanks from this many on go as one erase (Esc [ n X) rather than written:
// with the move past them it is no longer than the blanks.
constexpr int kEraseRunMin = 6;

// Scroll the screen's rows only, whatever the terminal's height: margins,
// LFs at the bottom margin, margins back. Both margin changes move the
// cursor home.
constexpr std::string_view kScrollEnd = "\x1b[r";
// Home, then the whole terminal erased in the current colour.
constexpr std::string_view kClearAll = "\x1b[H\x1b[2J";
constexpr std::string_view kLineDrawingOn = "\x1b(0";
constexpr std::string_view kLineDrawingOff = "\x1b(B";
static_assert(kClearAll.size() + kSgrMax <= kClearOutputMax, "a clear fits its bound");
static_assert(kLineDrawingOn.size() <= kCharsetSwitchMax &&
                  kLineDrawingOff.size() <= kCharsetSwitchMax,
              "a charset switch fits its bound");
// In place: Esc [ 1 ; 25 r Esc [ 25 ; 1 H, up to 24 LFs, Esc [ r. Below a
// child: a move to the last row and up to 25 LFs.
static_assert(14 + (kScreenRows - 1) + kScrollEnd.size() <= kScrollOutputMax &&
                  kCursorMoveMax + kScreenRows <= kScrollOutputMax,
              "a scroll fits its bound");

int Clamp(int value, int low, int high) {
  return value < low ? low : value > high ? high : value;
}

Cell BlankCell(const Screen& screen) {
  return Cell{' ', screen.colour, true};
}

void ScrollScreenUp(Screen& screen) {
  std::memmove(&screen.cells[0], &screen.cells[1],
               sizeof(screen.cells[0]) * static_cast<std::size_t>(screen.rows - 1));
  for (Cell& cell : screen.cells[screen.rows - 1]) cell = BlankCell(screen);
  // Past a whole screen every cell is set, and nothing old is left to scroll.
  if (screen.pending_scrolls < screen.rows) ++screen.pending_scrolls;
}

void NextRow(Screen& screen) {
  if (screen.row < screen.rows) {
    ++screen.row;
  } else {
    ScrollScreenUp(screen);
  }
}

void PutGlyph(Screen& screen, unsigned char glyph) {
  screen.cells[screen.row - 1][screen.column - 1] = Cell{glyph, screen.colour, true};
  if (screen.column < kLastColumn) {
    ++screen.column;
  } else {
    screen.column = 1;
    NextRow(screen);
  }
}

void ForgetCells(Cell (&cells)[kScreenRows][kScreenColumns]) {
  for (auto& row : cells) {
    for (Cell& cell : row) cell = Cell{};
  }
}

// Rows, columns and counts of cells: never below one.
void AppendNumber(OutputBuffer& out, int value) {
  char room[kDecimalMax];
  AppendOutput(out, FormatDecimal(static_cast<unsigned>(value), room));
}

}  // namespace

void AppendTerminalMove(OutputBuffer& out, int column, int terminal_row) {
  AppendOutput(out, "\x1b[");
  AppendNumber(out, terminal_row);
  AppendOutput(out, ";");
  AppendNumber(out, column);
  AppendOutput(out, "H");
}

namespace {

int LastScreenRow(const TerminalView& view, const Screen& screen) {
  return view.top + screen.rows - 1;
}

void MoveTerminalCursor(TerminalView& view, int column, int row, OutputBuffer& out) {
  if (view.column == column && view.row == row) return;
  if (view.column != 0 && view.row == row && column > view.column) {
    // Along the row: shorter than a position.
    AppendOutput(out, "\x1b[");
    if (column - view.column > 1) AppendNumber(out, column - view.column);
    AppendOutput(out, "C");
  } else {
    AppendTerminalMove(out, column, view.top + row - 1);
  }
  view.column = column;
  view.row = row;
}

void SetTerminalColour(TerminalView& view, CellColour colour, const RenderSettings& settings,
                       OutputBuffer& out) {
  if (view.colour_known && view.colour == colour) return;
  char sgr[kSgrMax];
  std::size_t length = view.colour_known
                           ? FormatColourChange(*settings.profile, view.colour, colour, sgr)
                           : FormatColourSgr(*settings.profile, colour, sgr);
  AppendOutput(out, std::string_view(sgr, length));
  view.colour = colour;
  view.colour_known = true;
}

void SetLineDrawing(TerminalView& view, bool on, OutputBuffer& out) {
  if (view.line_drawing == on) return;
  AppendOutput(out, on ? kLineDrawingOn : kLineDrawingOff);
  view.line_drawing = on;
}

void AppendGlyph(unsigned char glyph, const RenderSettings& settings, TerminalView& view,
                 OutputBuffer& out) {
  if (settings.utf8) {
    char bytes[kUtf8Max];
    AppendOutput(out, std::string_view(bytes, EncodeUtf8(GlyphOfCp437(glyph), bytes)));
    return;
  }
  if (settings.locale != nullptr) {
    const LocaleGlyph& shown = settings.locale->glyphs[glyph];
    SetLineDrawing(view, shown.line_drawing, out);
    AppendOutput(out, std::string_view(shown.bytes, shown.length));
    return;
  }
  // Raw bytes; control codes would act rather than show.
  char byte = static_cast<char>(glyph);
  if (glyph == 0) byte = ' ';
  if (glyph < 0x20 && glyph != 0) byte = '?';
  if (glyph == 0x7F) byte = '?';
  AppendOutput(out, std::string_view(&byte, 1));
}

// The whole terminal, not only the screen, so that nothing of what stood
// beside or below it stays; the screen is then at the top left.
void SendClear(Screen& screen, TerminalView& view, const RenderSettings& settings,
               OutputBuffer& out) {
  if (!screen.clear_pending) return;
  screen.clear_pending = false;
  SetTerminalColour(view, screen.clear_colour, settings, out);
  AppendOutput(out, kClearAll);
  view.top = 1;
  view.below_child = false;
  view.column = 1;
  view.row = 1;
  // Terminals erase in the current background, or in their own where they
  // cannot: the same when it is their own.
  Cell blank{' ', screen.clear_colour, true};
  if (screen.clear_colour.bg != kTerminalColour) blank = Cell{};
  for (auto& row : view.cells) {
    for (Cell& cell : row) cell = blank;
  }
}

// Below a child the screen first moves down the terminal, then scrolls the
// whole terminal, so that what the child wrote moves up with it.
void SendScrollsBelowChild(int count, const Screen& screen, TerminalView& view, OutputBuffer& out) {
  bool at_bottom = false;
  for (int i = 0; i < count; ++i) {
    if (LastScreenRow(view, screen) < view.height) {
      ++view.top;
      continue;
    }
    if (!at_bottom) AppendTerminalMove(out, 1, view.height);
    at_bottom = true;
    AppendOutput(out, "\n");
  }
}

void SendScrollsInPlace(int count, const Screen& screen, TerminalView& view, OutputBuffer& out) {
  // Past a whole screen every cell is set again: nothing to keep in step.
  if (count >= screen.rows) return;
  int last = LastScreenRow(view, screen);
  AppendOutput(out, "\x1b[1;");
  AppendNumber(out, last);
  AppendOutput(out, "r");
  AppendTerminalMove(out, 1, last);
  for (int i = 0; i < count; ++i) AppendOutput(out, "\n");
  AppendOutput(out, kScrollEnd);
}

void SendScrolls(Screen& screen, TerminalView& view, OutputBuffer& out) {
  int count = screen.pending_scrolls;
  screen.pending_scrolls = 0;
  if (count == 0) return;
  view.column = 0;
  view.row = 0;
  if (view.below_child) {
    SendScrollsBelowChild(count, screen, view, out);
  } else {
    SendScrollsInPlace(count, screen, view, out);
  }
  if (count >= screen.rows) {
    ForgetCells(view.cells);
    return;
  }
  int kept = screen.rows - count;
  std::memmove(&view.cells[0], &view.cells[count],
               sizeof(view.cells[0]) * static_cast<std::size_t>(kept));
  for (int row = kept; row < screen.rows; ++row) {
    for (Cell& cell : view.cells[row]) cell = Cell{};
  }
}

// Whether the terminal showing `shown` shows `cell`: a blank's foreground
// cannot be seen.
bool LooksAlike(const Cell& shown, const Cell& cell) {
  if (shown.set != cell.set || shown.glyph != cell.glyph || shown.colour.bg != cell.colour.bg) {
    return false;
  }
  return cell.glyph == ' ' || shown.colour.fg == cell.colour.fg;
}

// The colour to draw `cell` in: for a blank only its background matters.
CellColour DrawingColour(const TerminalView& view, const Cell& cell) {
  if (cell.glyph != ' ' || !view.colour_known) return cell.colour;
  return CellColour{view.colour.fg, cell.colour.bg};
}

void SendCell(const Cell& cell, int column, int row, TerminalView& view,
              const RenderSettings& settings, OutputBuffer& out) {
  MoveTerminalCursor(view, column, row, out);
  SetTerminalColour(view, DrawingColour(view, cell), settings, out);
  AppendGlyph(cell.glyph, settings, view, out);
  view.cells[row - 1][column - 1] = cell;
  // At the last column terminals differ (pending wrap, or a wider terminal):
  // the next cell moves the cursor itself.
  view.column = column < kLastColumn ? column + 1 : 0;
}

// Blanks of one colour from `column` on that the terminal does not show yet.
int BlankRun(const Screen& screen, const TerminalView& view, int column, int row) {
  const Cell& first = screen.cells[row - 1][column - 1];
  if (first.glyph != ' ') return 0;
  int run = 0;
  for (int at = column; at <= kLastColumn; ++at) {
    const Cell& cell = screen.cells[row - 1][at - 1];
    if (!cell.set || !LooksAlike(first, cell) || LooksAlike(view.cells[row - 1][at - 1], cell)) {
      break;
    }
    ++run;
  }
  return run;
}

// A run of blanks erased in its colour (ECH), the cursor staying.
void SendErase(const Cell (&screen_row)[kScreenColumns], int column, int row, int count,
               TerminalView& view, const RenderSettings& settings, OutputBuffer& out) {
  const Cell& blank = screen_row[column - 1];
  MoveTerminalCursor(view, column, row, out);
  SetTerminalColour(view, DrawingColour(view, blank), settings, out);
  AppendOutput(out, "\x1b[");
  AppendNumber(out, count);
  AppendOutput(out, "X");
  for (int at = column; at < column + count; ++at) {
    view.cells[row - 1][at - 1] = screen_row[at - 1];
  }
}

void RenderRow(const Screen& screen, TerminalView& view, const RenderSettings& settings, int row,
               OutputBuffer& out) {
  for (int column = 1; column <= kScreenColumns;) {
    const Cell& cell = screen.cells[row - 1][column - 1];
    if (!cell.set || LooksAlike(view.cells[row - 1][column - 1], cell)) {
      ++column;
      continue;
    }
    int run = BlankRun(screen, view, column, row);
    bool erasable = settings.profile->erases_in_colour || cell.colour.bg == kTerminalColour;
    if (run >= kEraseRunMin && erasable) {
      SendErase(screen.cells[row - 1], column, row, run, view, settings, out);
      column += run;
      continue;
    }
    SendCell(cell, column, row, view, settings, out);
    ++column;
  }
}

bool StepCursorBack(Screen& screen) {
  if (screen.column > 1) {
    --screen.column;
    return true;
  }
  if (screen.row == 1) return false;
  --screen.row;
  screen.column = kLastColumn;
  return true;
}

}  // namespace

void ForgetScreen(Screen& screen, int column, int row) {
  ForgetCells(screen.cells);
  screen.pending_scrolls = 0;
  screen.clear_pending = false;
  PlaceCursor(screen, column, row);
}

void ClearScreenCells(Screen& screen) {
  for (auto& row : screen.cells) {
    for (Cell& cell : row) cell = BlankCell(screen);
  }
  screen.pending_scrolls = 0;  // nothing old left on the screen to scroll
  screen.clear_pending = true;
  screen.clear_colour = screen.colour;
  screen.column = 1;
  screen.row = 1;
}

void FitScreenRows(Screen& screen, int terminal_rows) {
  screen.rows = ShownScreenRows(terminal_rows);
  PlaceCursor(screen, screen.column, screen.row);
}

void PlaceCursor(Screen& screen, int column, int row) {
  screen.column = Clamp(column, 1, kLastColumn);
  screen.row = Clamp(row, 1, screen.rows);
}

void SetScreenForeground(Screen& screen, int colour) {
  screen.colour.fg = static_cast<unsigned char>(colour & 0x0F);
}

void WriteScreenText(Screen& screen, std::string_view text) {
  WalkText(
      text,
      [&](std::string_view run) {
        for (char glyph : run) PutGlyph(screen, static_cast<unsigned char>(glyph));
      },
      [&] {
        if (screen.column > 1) --screen.column;
      },
      [&] { NextRow(screen); }, [&] { screen.column = 1; });
}

void EndScreenLine(Screen& screen) {
  screen.column = 1;
  NextRow(screen);
}

void PutScreenCells(Screen& screen, const unsigned char (&image)[kScreenImageBytes]) {
  const unsigned char* at = image;
  for (auto& row : screen.cells) {
    for (Cell& cell : row) {
      cell = Cell{at[0], ColourOfAttribute(at[1]), true};
      at += 2;
    }
  }
  screen.pending_scrolls = 0;
}

void TakeBackCells(Screen& screen, std::size_t count) {
  for (; count > 0 && StepCursorBack(screen); --count) {
    screen.cells[screen.row - 1][screen.column - 1] = BlankCell(screen);
  }
}

void ForgetTerminal(TerminalView& view) {
  ForgetCells(view.cells);
  view.column = 0;
  view.row = 0;
  view.colour_known = false;
  view.line_drawing = false;
}

void ShiftScreenRows(Screen& screen, int rows) {
  if (rows == 0) return;
  if (rows > 0) {
    for (int row = kScreenRows; row > 0; --row) {
      for (int column = 0; column < kScreenColumns; ++column) {
        screen.cells[row - 1][column] = row > rows ? screen.cells[row - 1 - rows][column] : Cell{};
      }
    }
  } else {
    for (int row = 1; row <= kScreenRows; ++row) {
      for (int column = 0; column < kScreenColumns; ++column) {
        screen.cells[row - 1][column] =
            row - rows <= kScreenRows ? screen.cells[row - 1 - rows][column] : Cell{};
      }
    }
  }
  PlaceCursor(screen, screen.column, screen.row + rows);
}

void PlaceBelowChild(TerminalView& view, Screen& screen, int terminal_row) {
  ForgetTerminal(view);
  int highest = view.height - screen.rows + 1;
  int wanted = terminal_row - screen.row + 1;
  view.top = Clamp(wanted, 1, highest < 1 ? 1 : highest);
  // Where the screen cannot stand so (the terminal moved what it shows),
  // its cells move with what the terminal shows instead.
  ShiftScreenRows(screen, wanted - view.top);
  view.below_child = true;
}

void AppendOutput(OutputBuffer& out, std::string_view bytes) {
  while (!bytes.empty()) {
    if (out.length == out.capacity) {
      if (out.drain == nullptr) {
        out.overflowed = true;
        return;
      }
      out.drain(out);
      if (out.length == out.capacity) {
        out.overflowed = true;
        return;
      }
    }
    std::size_t room = out.capacity - out.length;
    std::size_t count = bytes.size() < room ? bytes.size() : room;
    std::memcpy(out.bytes + out.length, bytes.data(), count);
    out.length += count;
    bytes.remove_prefix(count);
  }
}

void RenderScreen(Screen& screen, TerminalView& view, const RenderSettings& settings,
                  OutputBuffer& out) {
  SendClear(screen, view, settings, out);
  SendScrolls(screen, view, out);
  for (int row = 1; row <= screen.rows; ++row) RenderRow(screen, view, settings, row, out);
  // Nothing after the screen (a child, the shell) is to find the set in use.
  SetLineDrawing(view, false, out);
  MoveTerminalCursor(view, screen.column, screen.row, out);
}

}  // namespace mw
