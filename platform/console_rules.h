// The PC console's rules that every host keeps the same: what the bytes of
// written text do, and what a key does to a read line. Pure functions; each
// host's console applies them to its own screen.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/console.h"
#include "platform/text.h"

namespace mw {

enum class TextStep : unsigned char {
  kGlyphs,          // bytes drawn as they are, control codes included
  kNothing,         // BEL: not rung
  kStepBack,        // BS: one column left, never past column 1
  kLineFeed,        // LF: the next row, same column, scrolling at the last
  kCarriageReturn,  // CR: column 1
};

struct TextPiece {
  TextStep step = TextStep::kNothing;
  std::string_view glyphs;  // for kGlyphs: the run, never empty
};

// Takes the next piece off the front of `text`, which is not empty: a run of
// glyphs up to the next byte the PC acts on, or that one byte.
TextPiece TakeTextPiece(std::string_view& text);

// Walks written text as the PC's text output does, each host with its own
// screen: every run of glyphs goes to `glyphs`, every byte the PC acts on to
// its step (BEL does nothing).
template <typename Glyphs, typename StepBack, typename LineFeed, typename CarriageReturn>
void WalkText(std::string_view text, Glyphs glyphs, StepBack step_back, LineFeed line_feed,
              CarriageReturn carriage_return) {
  while (!text.empty()) {
    TextPiece piece = TakeTextPiece(text);
    switch (piece.step) {
      case TextStep::kGlyphs:
        glyphs(piece.glyphs);
        break;
      case TextStep::kNothing:
        break;
      case TextStep::kStepBack:
        step_back();
        break;
      case TextStep::kLineFeed:
        line_feed();
        break;
      case TextStep::kCarriageReturn:
        carriage_return();
        break;
    }
  }
}

// What a read line shows for one key: first `erase` echoed characters taken
// back (the cursor steps back over each and blanks it), then `echo` written
// when not zero; `ended` when Enter has finished the line.
struct LineEcho {
  std::size_t erase = 0;
  unsigned char echo = 0;
  bool ended = false;
};

// One key (never an extended key's zero or scan code) applied to a read line:
// Backspace takes back the last character, Esc all of them, a printable byte
// is added while fewer than 126 are there, Enter ends the line, anything else
// is ignored.
LineEcho EditLine(Text<kConsoleLineMax>& line, unsigned char key);

// The line that says a terminal of `columns` x `rows` is smaller than
// `need_columns` x `need_rows`: the longest of its forms that fits in
// `columns` without wrapping.
void SayTooSmall(int columns, int rows, int need_columns, int need_rows, Text<kTextMax>& line);

}  // namespace mw
