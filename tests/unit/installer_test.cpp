// The trailing-backslash rule of the installer's directory answers.
#include "installer/installer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks that a directory answer ends in a backslash wherever its field has room for one. 29
// characters in a field of 30 gain it, 30 stay as typed, and an answer that already ends in one is
// left alone.
struct BackslashCase {
  std::string typed;
  std::size_t field_max;
  std::string kept;
};

class CloseWithBackslash : public testing::TestWithParam<BackslashCase> {};

TEST_P(CloseWithBackslash, ClosesWithinTheField) {
  mw::Text<mw::kTextMax> answer;
  ASSERT_TRUE(mw::Assign(answer, GetParam().typed));
  mw::CloseWithBackslash(answer, GetParam().field_max);
  EXPECT_EQ(mw::View(answer), GetParam().kept);
}

// The last answer ends in a blank: it is kept, and the backslash goes after it, since nothing is
// trimmed.
INSTANTIATE_TEST_SUITE_P(
    Answers, CloseWithBackslash,
    testing::Values(BackslashCase{"", 30, "\\"}, BackslashCase{"", 255, "\\"},
                    BackslashCase{"C:\\PGP", 255, "C:\\PGP\\"},
                    BackslashCase{"C:\\PGP\\", 255, "C:\\PGP\\"},
                    BackslashCase{std::string(29, 'b'), 30, std::string(29, 'b') + "\\"},
                    BackslashCase{std::string(30, 'b'), 30, std::string(30, 'b')},
                    BackslashCase{std::string(40, 'p'), 255, std::string(40, 'p') + "\\"},
                    BackslashCase{std::string(255, 'p'), 255, std::string(255, 'p')},
                    BackslashCase{"C:\\BW ", 30, "C:\\BW \\"}));

}  // namespace
