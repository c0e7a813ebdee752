#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/text.h"

namespace mw {
namespace {

// The edges of the digit loop: one digit, a carry into the next, the widest
// numbers of each width that a caller gives.
TEST(Decimal, WritesEveryDigitOfEachWidth) {
  struct Case {
    std::uint64_t number;
    std::string digits;
  };
  const Case cases[] = {
      {0, "0"},
      {7, "7"},
      {10, "10"},
      {65535, "65535"},
      {4294967295u, "4294967295"},
      {UINT64_MAX, "18446744073709551615"},
  };
  for (const Case& c : cases) {
    char room[kDecimalMax];
    EXPECT_EQ(FormatDecimal(c.number, room), c.digits);
    if (c.number <= UINT32_MAX) {
      EXPECT_EQ(FormatDecimal(static_cast<unsigned>(c.number), room), c.digits);
    }
  }
}

TEST(Decimal, AppendsOnlyWhatFits) {
  Text<4> text;
  ASSERT_TRUE(Assign(text, "n="));
  EXPECT_TRUE(AppendDecimal(text, 42u));
  EXPECT_EQ(std::string(View(text)), "n=42");
  EXPECT_FALSE(AppendDecimal(text, 1u));
}

}  // namespace
}  // namespace mw
