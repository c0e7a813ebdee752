// The summary's rows at word boundaries within 79 columns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pgp/report_rows.h"

namespace {

// Calls TakeReportRow until nothing is left, so a case checks the whole sequence of rows and not
// just the first. Each call must shorten `rest`, a view into `text`, by the row it returns and the
// blanks at the break.
std::vector<std::string> Rows(const std::string& text, std::size_t width) {
  std::string_view rest = text;
  std::vector<std::string> rows;
  // The cap ends the loop even if a call took nothing off `rest`: the case then fails on its rows
  // and does not hang.
  while (!rest.empty() && rows.size() < 100) {
    rows.emplace_back(mw::pgp::TakeReportRow(rest, width));
  }
  return rows;
}

TEST(ReportRows, BreakAtTheLastBlankThatFits) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t width;
    std::vector<std::string> rows;
  };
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
      {"empty", "", 10, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Rows(c.text, c.width), c.rows);
  }
}

TEST(ReportRows, ColumnsCountCharacters) {
  EXPECT_EQ(mw::pgp::CountColumns("abc"), 3u);
  // Five bytes but two characters: C3 A4 is one of two bytes, E2 94 80 one of three.
  EXPECT_EQ(mw::pgp::CountColumns("\xC3\xA4\xE2\x94\x80"), 2u);
  EXPECT_EQ(mw::pgp::CountColumns(""), 0u);
}

}  // namespace
