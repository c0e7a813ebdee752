// UTF-8 read a character at a time: what no character is stands alone.
#include "platform/utf8_decode.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8DecodeTest, ReadsOneCharacterOrOneByteThatIsNone) {
  struct Case {
    std::string text;
    char32_t code_point;
    std::size_t length;
    bool valid;
  };
  const Case cases[] = {
      {"A", U'A', 1, true},
      {"\xC3\xBC", U'\u00FC', 2, true},
      {"\xE2\x82\xAC!", U'\u20AC', 3, true},
      {"\xF0\x9F\x94\x91", U'\U0001F511', 4, true},
      {"\xFC", 0, 1, false},              // Latin-1, not UTF-8
      {"\xC3", 0, 1, false},              // cut short
      {"\xC3(", 0, 1, false},             // no continuation
      {"\xC0\xAF", 0, 1, false},          // overlong
      {"\xED\xA0\x80", 0, 1, false},      // a surrogate
      {"\xF4\x90\x80\x80", 0, 1, false},  // past U+10FFFF
  };
  for (const Case& c : cases) {
    const mw::DecodedCharacter decoded = mw::DecodeUtf8(c.text);
    EXPECT_EQ(decoded.valid, c.valid) << c.text;
    EXPECT_EQ(decoded.length, c.length) << c.text;
    if (c.valid) {
      EXPECT_EQ(decoded.code_point, c.code_point) << c.text;
    }
  }
}

}  // namespace
