// The summary's rows at word boundaries within 79 columns.
#include "platform/report_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Rows(const std::string& text, std::size_t width,
                              mw::ColumnUnit unit = mw::ColumnUnit::kCharacter) {
  // This view is the cursor: each call takes a row off its front, and the loop ends when nothing
  // is left. It points into text, which outlives it.
  std::string_view rest = text;
  std::vector<std::string> rows;
  // The limit of 100 rows turns a call that takes nothing into a failed comparison instead of an
  // endless loop.
  while (!rest.empty() && rows.size() < 100) {
    rows.emplace_back(mw::TakeReportRow(rest, width, unit));
  }
  return rows;
}

TEST(ReportRows, BreakAtTheLastBlankThatFits) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t width;
    std::vector<std::string> rows;
    mw::ColumnUnit unit = mw::ColumnUnit::kCharacter;
  };
  // At width 4, abcdefghij k is cut to abcd and efgh, and the remaining ij k fits whole. At width
  // 6, Müller is six characters but seven bytes, so counting bytes pushes its r to a row of its
  // own.
  const Case cases[] = {
      {"fits", "good signature", 20, {"good signature"}},
      {"exactly the width", "good signature", 14, {"good signature"}},
      {"a blank at the break", "good signature from", 14, {"good signature", "from"}},
      {"before the word that does not fit",
       "good signature from Ann",
       16,
       {"good signature", "from Ann"}},
      {"blanks at the break go", "one   two", 4, {"one", "two"}},
      {"a word longer than a row is cut", "abcdefghij k", 4, {"abcd", "efgh", "ij k"}},
      {"UTF-8 is a column a character",
       "J\xC3\xB6rg M\xC3\xBCller",
       6,
       {"J\xC3\xB6rg", "M\xC3\xBCller"}},
      // On a screen of code page 437 cells each byte takes one.
      {"a cell a byte",
       "J\xC3\xB6rg M\xC3\xBCller",
       6,
       {"J\xC3\xB6rg", "M\xC3\xBClle", "r"},
       mw::ColumnUnit::kByte},
      {"empty", "", 10, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Rows(c.text, c.width, c.unit), c.rows);
  }
}

TEST(ReportRows, ColumnsCountCharacters) {
  EXPECT_EQ(mw::CountColumns("abc"), 3u);
  // Two bytes and then three: five bytes, but two characters.
  EXPECT_EQ(mw::CountColumns("\xC3\xA4\xE2\x94\x80"), 2u);
  EXPECT_EQ(mw::CountColumns(""), 0u);
}

}  // namespace
