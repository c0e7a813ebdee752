// The host's half of ConvertForTerminal (terminal_charset.h). Private to
// platform/.
#pragma once

#include <cstddef>
#include <string_view>

namespace mw {

inline constexpr std::size_t kTerminalCharacterMax = 8;

// One character of UTF-8 (`character`, its code point) in the terminal's
// set; '?' where the set has none. Gives the bytes written.
[[nodiscard]] std::size_t ConvertTerminalCharacter(std::string_view character, char32_t code_point,
                                                   char (&out)[kTerminalCharacterMax]);

}  // namespace mw
