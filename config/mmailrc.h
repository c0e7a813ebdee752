// The settings of the MultiMail mail reader that decide what reaches mailwax
// through it, read from its .mmailrc as MultiMail 0.52 reads them
// (mmail/resource.cc): "Name: value" lines, the name in any case, the last
// value given winning, an empty value leaving the default.
#pragma once

#include "platform/text.h"

namespace mw {

// What MultiMail does when the settings do not say (resource.cc's defaults).
inline constexpr int kQuoteWrapColsDefault = 78;
// QuoteWrapCols outside these is taken as the default.
inline constexpr int kQuoteWrapColsLeast = 20;
inline constexpr int kQuoteWrapColsMost = 80;

struct MultiMailSettings {
  Text<kTextMax> editor;       // as written; empty when none is given
  bool latin1_console = true;  // Charset: "Latin-1" (any value from L on) or CP437
  bool charset_given = false;
  int quote_wrap_cols = 0;  // as written; 0 when not given or not a number
  bool use_taglines = true;
  bool use_taglines_given = false;
};

enum class MultiMailRead : unsigned char { kRead, kMissing, kUnreadable, kNoFolder };

// Reads the .mmailrc that MultiMail reads; `path` names it (empty when no
// folder is set to look in). Defaults stand for what the file does not say,
// and for all of it where it cannot be read whole.
[[nodiscard]] MultiMailRead ReadMultiMailSettings(MultiMailSettings& settings,
                                                  Text<kTextMax>& path);

// Takes one line of the file into the settings.
void TakeMultiMailLine(MultiMailSettings& settings, std::string_view line);

// The right margin MultiMail quotes to: QuoteWrapCols as it takes it.
[[nodiscard]] int QuoteWrapColumns(const MultiMailSettings& settings);
// The longest text of a quoted line that MultiMail leaves whole: it wraps a
// line that reaches the margin less its quote prefix (6 columns for initials,
// 2 for an internet area's "> ") at a word, and cuts one without a blank there.
[[nodiscard]] int QuotedTextMax(const MultiMailSettings& settings, bool internet);

}  // namespace mw
