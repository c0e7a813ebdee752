/*
 * Breaks a report text into rows, one for each call: the row is returned and `rest` shortened past
 * it, so repeated calls walk the text.
 */
#include "platform/report_rows.h"

#include "platform/text.h"
#include "platform/utf8_decode.h"

namespace mw {
namespace {

std::string_view TrimBlanks(std::string_view text, bool front) {
  while (!text.empty() && (front ? text.front() : text.back()) == ' ') {
    if (front) {
      text.remove_prefix(1);
    } else {
      text.remove_suffix(1);
    }
  }
  return text;
}

}  // namespace

std::size_t CountColumns(std::string_view text) {
  return CountUtf8Characters(text);
}

std::string_view TakeReportRow(std::string_view& rest, std::size_t width, ColumnUnit unit) {
  std::size_t at = 0;
  std::size_t columns = 0;
  std::size_t blank = std::string_view::npos;
  for (; at < rest.size(); ++at) {
    // UTF-8 continuation bytes take no column, so a cut at full width falls between characters,
    // not inside one.
    if (unit == ColumnUnit::kByte || StartsUtf8Character(rest[at])) {
      if (columns == width) break;
      ++columns;
    }
    if (rest[at] == ' ') blank = at;
  }
  // A blank just past a full row is a break too: "ab cd ef" at width 5 gives "ab cd", not "ab".
  if (at < rest.size() && rest[at] == ' ') blank = at;
  std::size_t end = at == rest.size() || blank == std::string_view::npos ? at : blank;
  // A row wider than the screen can only be cut; never an empty one.
  if (end == 0) end = at > 0 ? at : 1;
  std::string_view row = TrimBlanks(Slice(rest, 0, end), false);
  rest = TrimBlanks(Slice(rest, end), true);
  return row;
}

}  // namespace mw
