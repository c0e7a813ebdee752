// User IDs into UTF-8, outputs into CR LF, and the DOS end of text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pgp/pgp_line_ends.h"
#include "platform/cp437.h"

namespace {

using mw::pgp::ConvertToCrLf;
using mw::pgp::CrLfState;
using mw::pgp::MaxCrLfOutput;
using mw::pgp::PassInCrLf;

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

// The same, through the conversion that hands on CR LF lines as they came.
std::string PassedInCrLf(const std::string& input, std::size_t chunk) {
  CrLfState state;
  std::string output;
  const auto take = [](void* context, const char* bytes, std::size_t size) {
    static_cast<std::string*>(context)->append(bytes, size);
    return true;
  };
  for (std::size_t done = 0; done < input.size(); done += chunk) {
    const std::size_t size = std::min(chunk, input.size() - done);
    EXPECT_TRUE(PassInCrLf(state, input.data() + done, size, {&output, take}));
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
      // Runs of CR LF lines between what must change, a Ctrl-Z kept.
      {"head\nhash\n\ntext\r\n- dash\r\n\x1a\r\nlast\r\n\nsig\n",
       "head\r\nhash\r\n\r\ntext\r\n- dash\r\n\x1a\r\nlast\r\n\r\nsig\r\n"},
      {"cr\r\r\nalone\rx\r\n\n", "cr\r\r\nalone\rx\r\n\r\n"},
      {std::string(40000, '\n'),
       [] {
         std::string out;
         for (int i = 0; i < 40000; ++i) out += "\r\n";
         return out;
       }()},
  };
  for (const Case& c : cases) {
    for (std::size_t chunk : {1u, 2u, 3u, 7u, 64u, 100000u}) {
      EXPECT_EQ(ToCrLf(c.in, chunk), c.out) << c.in.substr(0, 40) << " in chunks of " << chunk;
      EXPECT_EQ(PassedInCrLf(c.in, chunk), c.out)
          << c.in.substr(0, 40) << " in chunks of " << chunk;
    }
  }
}

// A long run of CR LF lines reaches the sink in one piece, not a line at a
// time; the bare LF after it is converted on its own.
TEST(ConvertToCrLfTest, PassesARunOfCrLfLinesWhole) {
  std::string text;
  while (text.size() < 100000) text += "a line of a DOS text\r\n";
  std::vector<std::size_t> pieces;
  const auto take = [](void* context, const char*, std::size_t size) {
    static_cast<std::vector<std::size_t>*>(context)->push_back(size);
    return true;
  };
  CrLfState state;
  const std::string input = text + "sig\n";
  ASSERT_TRUE(PassInCrLf(state, input.data(), input.size(), {&pieces, take}));
  EXPECT_EQ(pieces, (std::vector<std::size_t>{text.size(), 5}));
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
