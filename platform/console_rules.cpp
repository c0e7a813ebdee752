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
  } else if (key >= 0x20 && line.length < kConsoleLineMax) {
    AppendChar(line, static_cast<char>(key));
    echo.echo = key;
  }
  line.length -= echo.erase;
  line.bytes[line.length] = '\0';
  return echo;
}

}  // namespace mw
