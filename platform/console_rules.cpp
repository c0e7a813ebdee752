#include "platform/console_rules.h"

namespace mw {
namespace {

struct ControlByte {
  unsigned char byte;
  TextStep step;
};

// The only bytes the PC's text output acts on; every other byte is a glyph.
constexpr ControlByte kControlBytes[] = {
    {7, TextStep::kNothing},
    {8, TextStep::kStepBack},
    {10, TextStep::kLineFeed},
    {13, TextStep::kCarriageReturn},
};

bool FindControlByte(char c, TextStep& step) {
  for (const ControlByte& control : kControlBytes) {
    if (static_cast<unsigned char>(c) != control.byte) continue;
    step = control.step;
    return true;
  }
  return false;
}

// From the longest to the shortest; each % takes, in turn, the terminal's
// columns and rows, then the columns and rows needed.
constexpr std::string_view kTooSmallForms[] = {
    "The terminal has % columns and % rows; at least % columns and % rows are needed.",
    "The terminal is % x %; at least % x % is needed.",
    "Too small: % x %, needs % x %.",
    "Too small.",
};

constexpr bool FormsFit() {
  for (std::string_view form : kTooSmallForms) {
    if (form.size() + 4 * kDecimalMax > kTextMax) return false;
  }
  return true;
}
static_assert(FormsFit(), "every form fits a line, its four numbers at their longest");

void FillForm(std::string_view form, const int (&numbers)[4], Text<kTextMax>& line) {
  Clear(line);
  std::size_t next = 0;
  for (char c : form) {
    char room[kDecimalMax];
    std::string_view piece = std::string_view(&c, 1);
    if (c == '%' && next < 4) {
      piece = FormatDecimal(numbers[next] < 0 ? 0u : static_cast<unsigned>(numbers[next]), room);
      ++next;
    }
    AppendHead(line, piece);  // never cut: FormsFit
  }
}

}  // namespace

TextPiece TakeTextPiece(std::string_view& text) {
  TextPiece piece;
  if (FindControlByte(text.front(), piece.step)) {
    text.remove_prefix(1);
    return piece;
  }
  std::size_t run = 1;
  TextStep ignored = TextStep::kNothing;
  while (run < text.size() && !FindControlByte(text[run], ignored)) ++run;
  piece.step = TextStep::kGlyphs;
  piece.glyphs = Slice(text, 0, run);
  text.remove_prefix(run);
  return piece;
}

LineEcho EditLine(Text<kConsoleLineMax>& line, unsigned char key) {
  LineEcho echo;
  if (key == kKeyEnter) {
    echo.ended = true;
  } else if (key == kKeyBackspace) {
    echo.erase = line.length > 0 ? 1 : 0;
  } else if (key == kKeyEscape) {
    echo.erase = line.length;
  } else if (key >= 0x20 && AppendChar(line, static_cast<char>(key))) {
    echo.echo = key;  // while fewer than kConsoleLineMax are there
  }
  line.length -= echo.erase;
  line.bytes[line.length] = '\0';
  return echo;
}

void SayTooSmall(int columns, int rows, int need_columns, int need_rows, Text<kTextMax>& line) {
  const int numbers[4] = {columns, rows, need_columns, need_rows};
  for (std::string_view form : kTooSmallForms) {
    FillForm(form, numbers, line);
    // The last column would leave the cursor waiting to wrap.
    if (line.length < static_cast<std::size_t>(columns > 0 ? columns : 0)) return;
  }
  // Narrower than every form: as much of the shortest as fits.
  line.length = columns > 1 ? static_cast<std::size_t>(columns - 1) : 0;
  line.bytes[line.length] = '\0';
}

}  // namespace mw
