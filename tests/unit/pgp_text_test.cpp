// User IDs into UTF-8, outputs into CR LF, and the DOS end of text.
#include <gtest/gtest.h>

#include <string>

#include "platform/cp437.h"
#include "pgp/pgp_line_ends.h"

namespace {

using mw::pgp::ConvertToCrLf;
using mw::pgp::CrLfState;
using mw::pgp::MaxCrLfOutput;

std::string ToUtf8(const std::string& cp437) {
  mw::Text<mw::kTextMax> text;
  EXPECT_TRUE(Assign(text, cp437));
  mw::Utf8Text utf8;
  mw::ConvertToUtf8(text, utf8);
  EXPECT_EQ(utf8.bytes[utf8.length], '\0');
  return std::string(View(utf8));
}

TEST(ConvertToUtf8Test, MapsEachByteToItsGlyph) {
  struct Case {
    std::string cp437;
    std::string utf8;
  };
  const Case cases[] = {
      {"Alice Example <alice@example.org>", "Alice Example <alice@example.org>"},
      {"J\x84rg M\x81ller", "J\xC3\xA4rg M\xC3\xBCller"},        // ä ü
      {"Ren\x82 \x80", "Ren\xC3\xA9 \xC3\x87"},                  // é Ç
      {"\x9E", "\xE2\x82\xA7"},                                  // ₧
      {"\xE1", "\xC3\x9F"},                                      // ß
      {"\xB0\xC4\xDB", "\xE2\x96\x91\xE2\x94\x80\xE2\x96\x88"},  // ░ ─ █
      {"\xFF", "\xC2\xA0"},                                      // no-break space
      {"\xEC\xE3", "\xE2\x88\x9E\xCF\x80"},                      // ∞ π
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ToUtf8(c.cp437), c.utf8) << c.cp437;
}

TEST(ConvertToUtf8Test, TheLongestIdOfThreeByteGlyphsFits) {
  const std::string ids(mw::kTextMax, '\xC4');
  std::string expected;
  for (std::size_t i = 0; i < mw::kTextMax; ++i) expected += "\xE2\x94\x80";
  EXPECT_EQ(ToUtf8(ids), expected);
}

// Converts `input` in chunks of `chunk` bytes, as the pipe hands them over.
std::string ToCrLf(const std::string& input, std::size_t chunk) {
  CrLfState state;
  std::string output;
  for (std::size_t done = 0; done < input.size(); done += chunk) {
    const std::size_t size = std::min(chunk, input.size() - done);
    std::string out(MaxCrLfOutput(size), '?');
    out.resize(ConvertToCrLf(state, input.data() + done, size, out.data()));
    output += out;
  }
  return output;
}

TEST(ConvertToCrLfTest, EndsEveryLineInCrLfOnce) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"a\nb\n", "a\r\nb\r\n"},
      {"a\r\nb\r\n", "a\r\nb\r\n"},
      {"mixed\r\nlf\n\ncr\rend", "mixed\r\nlf\r\n\r\ncr\rend"},
      {"\n\n", "\r\n\r\n"},
      {"no end", "no end"},
      {"\r\r\n", "\r\r\n"},
      {"", ""},
  };
  for (const Case& c : cases) {
    for (std::size_t chunk : {1u, 2u, 3u, 64u}) {
      EXPECT_EQ(ToCrLf(c.in, chunk), c.out) << c.in << " in chunks of " << chunk;
    }
  }
}

TEST(ConvertToCrLfTest, AnLfOnlyTextDoublesAtMost) {
  const std::string lines(100, '\n');
  const std::string out = ToCrLf(lines, lines.size());
  EXPECT_EQ(out.size(), MaxCrLfOutput(lines.size()));
}

TEST(MeasureDosTextTest, EndsAtTheFirstCtrlZ) {
  struct Case {
    std::string bytes;
    std::size_t length;
  };
  const Case cases[] = {
      {"text\r\n\x1a", 6},
      {"text\r\n", 6},
      {"a\x1a"
       "b\x1a",
       1},
      {"\x1a", 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mw::pgp::MeasureDosText(c.bytes.data(), c.bytes.size()), c.length) << c.bytes;
  }
}

}  // namespace
