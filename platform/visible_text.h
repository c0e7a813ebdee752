// Outside bytes (values from configuration files, paths, names) made safe
// to show on a terminal: a control code, which the terminal would act on
// (move the cursor, set the title, clear the screen), is shown as a visible
// escape such as \x1b instead; every other byte stays as it is.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/text.h"

namespace mw {

// Which bytes are control codes on the terminal being written to.
enum class ControlSpelling : unsigned char {
  kSevenBit,  // C0 and DEL: the bytes 80h-9Fh are characters (code page 437)
  kUtf8,      // C1 besides, as UTF-8 spells it: C2 80 to C2 9F
  kEightBit,  // C1 besides, as the bytes 80h-9Fh (ISO 8859 and its kin)
};

// How the terminal of this run spells control codes: on POSIX from the
// locale's character set; on Windows and DOS, code page 437 has no C1.
[[nodiscard]] ControlSpelling TerminalControlSpelling();

// The escape of a control code: a backslash, "x" and two hex digits.
inline constexpr std::size_t kControlEscapeSize = 4;

// Hands `take` the pieces of `text` in order: runs that can be shown as they
// are, and the escape of each control code between them.
void SplitVisible(std::string_view text, ControlSpelling spelling, void* context,
                  void (*take)(void* context, std::string_view piece));

// Appends `text` with its control codes escaped; false when it was cut.
template <std::size_t N>
[[nodiscard]] bool AppendVisible(Text<N>& out, std::string_view text, ControlSpelling spelling) {
  struct Into {
    Text<N>& out;
    bool whole;
  } into{out, true};
  SplitVisible(text, spelling, &into, [](void* context, std::string_view piece) {
    auto& to = *static_cast<Into*>(context);
    to.whole = Append(to.out, piece) && to.whole;
  });
  return into.whole;
}

}  // namespace mw
