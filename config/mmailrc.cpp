/*
 * Turns the settings file into a MultiMailSettings in one pass. ReadMultiMailSettings lays down
 * the defaults, then hands each line to TakeMultiMailLine, which overwrites the field it names, so
 * a later line replaces an earlier one. The wrap column is stored unchecked; its range is applied
 * only when QuoteWrapColumns is asked, and QuotedTextMax builds on that result.
 */
#include "config/mmailrc.h"

#include <string_view>

#include "platform/file_system.h"
#include "platform/text_file.h"

namespace mw {
namespace {

bool IsGap(char c) {
  return c == ' ' || c == '\t';
}

// sscanf's "%d": blanks, a sign, digits; 0 when there are none.
int LeadingNumber(std::string_view value) {
  std::size_t at = 0;
  while (at < value.size() && IsGap(value[at])) ++at;
  bool negative = at < value.size() && value[at] == '-';
  if (at < value.size() && (value[at] == '-' || value[at] == '+')) ++at;
  int number = 0;
  // The bound stops the loop at five significant digits, so the int cannot overflow: "123456"
  // gives 12345, still far outside the accepted columns.
  for (; at < value.size() && value[at] >= '0' && value[at] <= '9' && number < 10000; ++at) {
    number = number * 10 + (value[at] - '0');
  }
  return negative ? -number : number;
}

void SetDefaults(MultiMailSettings& settings) {
  // The reset comes first, as it would overwrite the console's own default set after it.
  settings = MultiMailSettings{};
  settings.latin1_console = MultiMailConsoleIsLatin1ByDefault();
}

}  // namespace

void TakeMultiMailLine(MultiMailSettings& settings, std::string_view line) {
  // Only a '#' in the first column makes a comment; after a blank it is read as part of a name.
  if (line.empty() || line.front() == '#') return;
  std::size_t at = 0;
  while (at < line.size() && IsGap(line[at])) ++at;
  // "bw" before a name is skipped, for files of older versions.
  if (Slice(line, at, 2) == "bw") at += 2;
  std::size_t name_start = at;
  while (at < line.size() && line[at] != ':' && line[at] != '=' && !IsGap(line[at])) ++at;
  std::string_view name = Slice(line, name_start, at - name_start);
  while (at < line.size() && (IsGap(line[at]) || line[at] == ':' || line[at] == '=')) ++at;
  std::string_view value = Slice(line, at);
  // Past this point the value has at least one character, which front() needs.
  if (value.empty()) return;
  char first = LowerAscii(value.front());
  if (EqualsIgnoringCase(name, "editor")) {
    // Only its head is judged: no longer value is mailwax-mm alone.
    AssignHead(settings.editor, value);
  } else if (EqualsIgnoringCase(name, "Charset")) {
    settings.latin1_console = first == 'l';
    settings.charset_given = true;
  } else if (EqualsIgnoringCase(name, "QuoteWrapCols")) {
    settings.quote_wrap_cols = LeadingNumber(value);
  } else if (EqualsIgnoringCase(name, "UseTaglines")) {
    // Any value not starting with y or Y turns taglines off.
    settings.use_taglines = first == 'y';
    settings.use_taglines_given = true;
  }
}

MultiMailRead ReadMultiMailSettings(MultiMailSettings& settings, Text<kTextMax>& path) {
  SetDefaults(settings);
  Clear(path);
  if (!FindMultiMailSettings(path)) return MultiMailRead::kNoFolder;
  // ReadShellConfig uses this same slot, so the two reads must not overlap.
  TextFile& file = SharedTextFile(TextSlot::kInput);
  if (!OpenTextForReading(file, View(path))) return MultiMailRead::kMissing;
  // MultiMail reads 255 bytes of a line and skips the rest.
  Text<kTextMax> line;
  while (!AtEndOfFile(file)) {
    ReadTextLine(file, line);
    TakeMultiMailLine(settings, View(line));
  }
  if (CloseTextFile(file)) return MultiMailRead::kRead;
  // A file read in part counts as none: the defaults stand.
  SetDefaults(settings);
  return MultiMailRead::kUnreadable;
}

int QuoteWrapColumns(const MultiMailSettings& settings) {
  int columns = settings.quote_wrap_cols;
  bool within = columns >= kQuoteWrapColsLeast && columns <= kQuoteWrapColsMost;
  return within ? columns : kQuoteWrapColsDefault;
}

int QuotedTextMax(const MultiMailSettings& settings, bool internet) {
  // With 78 columns this gives 78 - 6 - 1 = 71, or 75 for an internet area.
  return QuoteWrapColumns(settings) - (internet ? 2 : 6) - 1;
}

}  // namespace mw
