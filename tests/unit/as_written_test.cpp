// The copy of text already in written form: both forms of the check against
// a byte-at-a-time model at every offset, and the copy against CopyTextLines
// on texts whose odd bytes stand on and around the edges of its reads.
#include "platform/as_written.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace {

using testing_support::CurrentTempFolder;
using testing_support::ReadFile;
using testing_support::WriteFile;

bool ModelWritten(const std::string& text, bool after_cr) {
  for (char c : text) {
    if (c == '\x1a' || (c == '\n') != after_cr) return false;
    after_cr = c == '\r';
  }
  return true;
}

// CR LF lines of every short length, with now and then a lone CR or LF, a
// LF CR, a Ctrl-Z, or a byte with the high bit set that a careless compare
// takes for a CR or LF.
std::string MakeText(std::mt19937& random, std::size_t size, unsigned odd_one_in) {
  static const char* const kOdd[] = {"\r", "\n", "\n\r", "\x1a", "\x8d", "\x8a"};
  std::string text;
  while (text.size() < size) {
    text += std::string(random() % 70, static_cast<char>('!' + random() % 90));
    text += random() % odd_one_in == 0 ? kOdd[random() % std::size(kOdd)] : "\r\n";
  }
  text.resize(size);
  return text;
}

struct CheckCase {
  const char* name;
  bool (*check)(const unsigned char*, std::size_t, bool);
};

const CheckCase kChecks[] = {
    {"IsWrittenForm", mw::IsWrittenForm},
    {"IsWrittenFormPortable", mw::IsWrittenFormPortable},
};

TEST(IsWrittenForm, BothFormsAgreeWithTheModelAtEveryOffsetAndLength) {
  std::mt19937 random(20261227);
  for (unsigned odd_one_in : {3u, 30u, 100000u}) {
    for (int round = 0; round < 10; ++round) {
      const std::string text = MakeText(random, 300, odd_one_in);
      const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
      for (std::size_t from = 0; from < 70; ++from) {
        for (std::size_t size = 0; from + size <= text.size(); ++size) {
          for (bool after_cr : {false, true}) {
            const bool model = ModelWritten(text.substr(from, size), after_cr);
            for (const CheckCase& c : kChecks) {
              ASSERT_EQ(c.check(bytes + from, size, after_cr), model)
                  << c.name << ", from " << from << " size " << size << " after CR " << after_cr;
            }
          }
        }
      }
    }
  }
}

// Gives what CopyTextAsWritten and CopyTextLines make of `text`.
void CopyBothWays(const std::string& text, std::string& as_written, std::string& by_lines) {
  CurrentTempFolder folder;
  auto in = std::make_unique<mw::TextFile>();
  auto out = std::make_unique<mw::TextFile>();
  WriteFile(folder / "in", text);
  for (bool whole : {true, false}) {
    ASSERT_TRUE(mw::OpenTextForReading(*in, folder / "in"));
    ASSERT_TRUE(mw::CreateTextForWriting(*out, folder / "out"));
    EXPECT_TRUE(whole ? mw::CopyTextAsWritten(*in, *out) : mw::CopyTextLines(*in, *out, 0));
    EXPECT_TRUE(mw::CloseTextFile(*in));
    EXPECT_TRUE(mw::CloseTextFile(*out));
    (whole ? as_written : by_lines) = ReadFile(folder / "out");
  }
}

// Lines in written form up to an odd piece that stands across, on or beside
// the edge of the first or the second read; the text may end right there.
TEST(CopyTextAsWritten, MakesWhatCopyTextLinesMakesWhereverTheFormBreaks) {
  const char* const odd_pieces[] = {"", "\r", "\n", "\r\n", "\n\r", "\x1a", "\r\r\n", "x"};
  for (std::size_t at = mw::kTextFileBuffer - 3; at <= mw::kTextFileBuffer + 3; ++at) {
    std::string lines;
    while (lines.size() + 40 < at) lines += "quoted text of a line\r\n";
    lines += std::string(at - lines.size(), 'a');
    for (const char* odd : odd_pieces) {
      // "\n" after a "\r" puts a CR LF across the edge.
      for (const char* after : {"", "tail\r\n", "\n", "tail"}) {
        std::string as_written;
        std::string by_lines;
        CopyBothWays(lines + odd + after, as_written, by_lines);
        ASSERT_EQ(as_written, by_lines)
            << "at " << at << " odd " << testing::PrintToString(std::string(odd)) << " after "
            << testing::PrintToString(std::string(after));
      }
    }
  }
}

TEST(CopyTextAsWritten, MakesWhatCopyTextLinesMakesOfShortAndRandomTexts) {
  std::mt19937 random(20261228);
  const std::string shorts[] = {"", "\r", "\n", "\r\n", "a", "a\r", "a\r\n", "\x1a", "a\x1a\r\n"};
  for (const std::string& text : shorts) {
    std::string as_written;
    std::string by_lines;
    CopyBothWays(text, as_written, by_lines);
    EXPECT_EQ(as_written, by_lines) << testing::PrintToString(text);
  }
  for (std::size_t size : {std::size_t{1000}, mw::kTextFileBuffer, 3 * mw::kTextFileBuffer + 7}) {
    for (unsigned odd_one_in : {50u, 5000u, 1000000u}) {
      const std::string text = MakeText(random, size, odd_one_in);
      std::string as_written;
      std::string by_lines;
      CopyBothWays(text, as_written, by_lines);
      ASSERT_EQ(as_written, by_lines) << "size " << size << " odd 1/" << odd_one_in;
    }
  }
}

}  // namespace
