// Report lines broken into rows for the 80-column screen, at blanks, so that
// no word is cut where the terminal would wrap it.
#pragma once

#include <cstddef>
#include <string_view>

namespace mw {

// Columns a report row may take: one fewer than the screen's, so that the
// cursor never waits at the last column (a console that wraps there at once
// would leave an empty row after it).
inline constexpr std::size_t kReportColumns = 79;

// The columns a text takes on a UTF-8 terminal: a character is one.
[[nodiscard]] std::size_t CountColumns(std::string_view text);

// What takes a column: a character on a UTF-8 terminal, a byte on a screen
// of code page 437 cells (mailwax-mm's console).
enum class ColumnUnit : unsigned char { kCharacter, kByte };

// Takes the next row from `rest`: as much as fits in `width` columns,
// broken after the last word that fits (a word longer than a row is cut),
// without the blanks at the break, which leave `rest` too.
[[nodiscard]] std::string_view TakeReportRow(std::string_view& rest, std::size_t width,
                                             ColumnUnit unit = ColumnUnit::kCharacter);

}  // namespace mw
