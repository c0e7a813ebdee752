// The text screen's sixteen colours on a host terminal.
#pragma once

#include <cstddef>
#include <string_view>

namespace mw {

// The terminal's own foreground or background: the colour found at start.
inline constexpr unsigned char kTerminalColour = 16;

// fg 0-15, bg 0-7, either may be kTerminalColour.
struct CellColour {
  unsigned char fg = kTerminalColour;
  unsigned char bg = kTerminalColour;
};

constexpr bool operator==(CellColour a, CellColour b) {
  return a.fg == b.fg && a.bg == b.bg;
}

// An attribute byte: foreground in the low four bits, background in the next
// three; the blink bit is not shown.
CellColour ColourOfAttribute(unsigned char attribute);

// What differs between terminals in drawing the colours.
struct TerminalProfile {
  const char* term_prefix;  // TERM values starting with this
  // SGR parameters of foreground 0-15 and kTerminalColour.
  const char* const* foreground;
  // Erasing fills with the current background (bce), so blank runs can be
  // erased rather than written.
  bool erases_in_colour;
};

// The profile for a TERM value; xterm-like when TERM is unknown or empty.
const TerminalProfile& FindTerminalProfile(std::string_view term);

inline constexpr std::size_t kSgrMax = 16;
// The SGR sequence that sets `colour` from a reset, so that nothing earlier
// (bold included) lingers; gives its length.
std::size_t FormatColourSgr(const TerminalProfile& profile, CellColour colour,
                            char (&sgr)[kSgrMax]);
// The SGR that takes a terminal known to be in `from` to `to`, with only the
// parameters that change; gives its length, 0 when nothing changes.
std::size_t FormatColourChange(const TerminalProfile& profile, CellColour from, CellColour to,
                               char (&sgr)[kSgrMax]);

}  // namespace mw
