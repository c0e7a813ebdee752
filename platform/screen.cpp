#include "platform/screen.h"

#include <cstring>

#include "platform/console_rules.h"
#include "platform/cp437.h"

namespace mw {
namespace {

constexpr int kLastColumn = kScreenColumns;
constexpr int kLastRow = kScreenRows;

// Scroll rows 1-25 only, whatever the terminal's height: margins, LF at the
// bottom margin, margins back. Both margin changes move the cursor home.
constexpr std::string_view kScrollStart = "\x1b[1;25r\x1b[25;1H";
constexpr std::string_view kScrollEnd = "\x1b[r";
static_assert(kScrollStart.size() + kScrollEnd.size() + (kScreenRows - 1) <= kScrollOutputMax,
              "a scroll of up to 24 rows fits its bound");
static_assert(kScreenRows == 25 && kScreenColumns == 80,
              "the scroll and cursor sequences are written for 80 x 25");

int Clamp(int value, int low, int high) {
  return value < low ? low : value > high ? high : value;
}

Cell BlankCell(const Screen& screen) {
  return Cell{' ', screen.colour, true};
}

void ScrollScreenUp(Screen& screen) {
  std::memmove(&screen.cells[0], &screen.cells[1], sizeof(screen.cells[0]) * (kScreenRows - 1));
  for (Cell& cell : screen.cells[kLastRow - 1]) cell = BlankCell(screen);
  // Past a whole screen every cell is set, and nothing old is left to scroll.
  if (screen.pending_scrolls < kScreenRows) ++screen.pending_scrolls;
}

void NextRow(Screen& screen) {
  if (screen.row < kLastRow) {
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

void AppendNumber(OutputBuffer& out, int value) {
  char digits[4];
  std::size_t count = 0;
  do {
    digits[sizeof digits - 1 - count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0 && count < sizeof digits);
  AppendOutput(out, std::string_view(digits + sizeof digits - count, count));
}

void MoveTerminalCursor(TerminalView& view, int column, int row, OutputBuffer& out) {
  if (view.column == column && view.row == row) return;
  AppendOutput(out, "\x1b[");
  AppendNumber(out, row);
  AppendOutput(out, ";");
  AppendNumber(out, column);
  AppendOutput(out, "H");
  view.column = column;
  view.row = row;
}

void SetTerminalColour(TerminalView& view, CellColour colour, const RenderSettings& settings,
                       OutputBuffer& out) {
  if (view.colour_known && view.colour == colour) return;
  char sgr[kSgrMax];
  AppendOutput(out, std::string_view(sgr, FormatColourSgr(*settings.profile, colour, sgr)));
  view.colour = colour;
  view.colour_known = true;
}

void AppendGlyph(unsigned char glyph, const RenderSettings& settings, OutputBuffer& out) {
  if (settings.utf8) {
    char bytes[kUtf8Max];
    AppendOutput(out, std::string_view(bytes, EncodeUtf8(GlyphOfCp437(glyph), bytes)));
    return;
  }
  // Raw bytes; control codes would act rather than show.
  char byte = static_cast<char>(glyph);
  if (glyph == 0) byte = ' ';
  if (glyph < 0x20 && glyph != 0) byte = '?';
  if (glyph == 0x7F) byte = '?';
  AppendOutput(out, std::string_view(&byte, 1));
}

void SendScrolls(Screen& screen, TerminalView& view, OutputBuffer& out) {
  int count = screen.pending_scrolls;
  screen.pending_scrolls = 0;
  if (count == 0) return;
  view.column = 0;
  view.row = 0;
  if (count >= kScreenRows) {
    // Every cell is set again: nothing to keep in step, everything to draw.
    ForgetCells(view.cells);
    return;
  }
  AppendOutput(out, kScrollStart);
  for (int i = 0; i < count; ++i) AppendOutput(out, "\n");
  AppendOutput(out, kScrollEnd);
  std::memmove(&view.cells[0], &view.cells[count],
               sizeof(view.cells[0]) * static_cast<std::size_t>(kScreenRows - count));
  for (int row = kScreenRows - count; row < kScreenRows; ++row) {
    for (Cell& cell : view.cells[row]) cell = Cell{};
  }
}

void SendCell(const Cell& cell, int column, int row, TerminalView& view,
              const RenderSettings& settings, OutputBuffer& out) {
  MoveTerminalCursor(view, column, row, out);
  SetTerminalColour(view, cell.colour, settings, out);
  AppendGlyph(cell.glyph, settings, out);
  view.cells[row - 1][column - 1] = cell;
  // At the last column terminals differ (pending wrap, or a wider terminal):
  // the next cell moves the cursor itself.
  view.column = column < kLastColumn ? column + 1 : 0;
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
  PlaceCursor(screen, column, row);
}

void ClearScreenCells(Screen& screen) {
  for (auto& row : screen.cells) {
    for (Cell& cell : row) cell = BlankCell(screen);
  }
  screen.pending_scrolls = 0;  // nothing old left on the screen to scroll
  screen.column = 1;
  screen.row = 1;
}

void PlaceCursor(Screen& screen, int column, int row) {
  screen.column = Clamp(column, 1, kLastColumn);
  screen.row = Clamp(row, 1, kLastRow);
}

void SetScreenForeground(Screen& screen, int colour) {
  screen.colour.fg = static_cast<unsigned char>(colour & 0x0F);
}

void WriteScreenText(Screen& screen, std::string_view text) {
  while (!text.empty()) {
    TextPiece piece = TakeTextPiece(text);
    switch (piece.step) {
      case TextStep::kGlyphs:
        for (char glyph : piece.glyphs) PutGlyph(screen, static_cast<unsigned char>(glyph));
        break;
      case TextStep::kNothing:
        break;
      case TextStep::kStepBack:
        if (screen.column > 1) --screen.column;
        break;
      case TextStep::kLineFeed:
        NextRow(screen);
        break;
      case TextStep::kCarriageReturn:
        screen.column = 1;
        break;
    }
  }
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
  SendScrolls(screen, view, out);
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Cell& cell = screen.cells[row - 1][column - 1];
      if (!cell.set || view.cells[row - 1][column - 1] == cell) continue;
      SendCell(cell, column, row, view, settings, out);
    }
  }
  MoveTerminalCursor(view, screen.column, screen.row, out);
}

}  // namespace mw
