// Line copies against a plain model of the text-file rules, on texts built
// to put line ends, Ctrl-Z and long lines at every offset, buffer edges too.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/text_file.h"
#include "tests/support/files.h"

namespace {

using testing_support::CurrentTempFolder;
using testing_support::ReadFile;
using testing_support::WriteFile;

// The rules, plainly: a line ends at CR LF, CR or LF; Ctrl-Z ends the text.
std::string ModelCopy(const std::string& in, std::size_t skip, std::string* whole) {
  std::string out;
  std::string line;
  bool open_line = false;
  auto end_line = [&] {
    out += line.size() > skip ? line.substr(skip) : "";
    out += "\r\n";
    if (whole) *whole += line + "\r\n";
    line.clear();
    open_line = false;
  };
  for (std::size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c == '\x1a') break;
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < in.size() && in[i + 1] == '\n') ++i;
      end_line();
      continue;
    }
    line += c;
    open_line = true;
  }
  if (open_line) end_line();
  return out;
}

std::string MakeText(std::mt19937& random, std::size_t size) {
  static const char* const kPieces[] = {"\r\n", "\r\n", "\r\n",         "\r",  "\n",
                                        "\n\r", "x",    "quoted> text", "\x1a"};
  std::string text;
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kPieces) - 1);
  std::uniform_int_distribution<int> ctrl_z(0, 200);
  while (text.size() < size) {
    std::size_t i = pick(random);
    if (i == std::size(kPieces) - 1 && ctrl_z(random) != 0) continue;  // Ctrl-Z seldom
    text += kPieces[i];
    if (random() % 500 == 0) text += std::string(random() % 100000, 'L');
  }
  return text;
}

TEST(CopyTextLines, AgreesWithThePlainRulesOnManyTexts) {
  CurrentTempFolder folder;
  auto in = std::make_unique<mw::TextFile>();
  auto out = std::make_unique<mw::TextFile>();
  auto whole = std::make_unique<mw::TextFile>();
  std::mt19937 random(20261222);
  const std::size_t sizes[] = {0,
                               1,
                               7,
                               8,
                               9,
                               64,
                               1000,
                               mw::kTextFileBuffer - 1,
                               mw::kTextFileBuffer,
                               mw::kTextFileBuffer + 1,
                               3 * mw::kTextFileBuffer + 5};
  for (std::size_t size : sizes) {
    for (std::size_t skip : {std::size_t{0}, std::size_t{5}}) {
      std::string text = MakeText(random, size);
      WriteFile(folder / "in", text);
      std::string expected_whole;
      std::string expected = ModelCopy(text, skip, skip ? &expected_whole : nullptr);
      ASSERT_TRUE(mw::OpenTextForReading(*in, folder / "in"));
      ASSERT_TRUE(mw::CreateTextForWriting(*out, folder / "out"));
      ASSERT_TRUE(mw::CreateTextForWriting(*whole, folder / "whole"));
      EXPECT_TRUE(mw::CopyTextLines(*in, *out, skip, skip ? whole.get() : nullptr));
      EXPECT_TRUE(mw::CloseTextFile(*in));
      EXPECT_TRUE(mw::CloseTextFile(*out));
      EXPECT_TRUE(mw::CloseTextFile(*whole));
      EXPECT_EQ(ReadFile(folder / "out"), expected) << "size " << size << " skip " << skip;
      if (skip) {
        EXPECT_EQ(ReadFile(folder / "whole"), expected_whole) << "size " << size;
      }
    }
  }
}

// A quoted reply: lines of every short length behind a prefix, ended by
// CR LF, with now and then another line end, a Ctrl-Z or a long line, so
// that runs of CR LF lines, which go to the whole copy a run at a time,
// start and stop at every offset, buffer edges too.
std::string MakeQuotedReply(std::mt19937& random, std::size_t size, int odd_one_in) {
  static const char* const kOdd[] = {"\r", "\n", "\n\r", "\r\r\n"};
  std::string text;
  while (text.size() < size) {
    std::size_t length = random() % 90;
    text += std::string(length < 5 ? length : 5, '>');
    if (length > 5) text += std::string(length - 5, static_cast<char>('a' + random() % 26));
    if (random() % 2000 == 0) text += std::string(300 + random() % 5000, 'L');
    if (odd_one_in > 0 && random() % static_cast<unsigned>(odd_one_in) == 0) {
      text += kOdd[random() % std::size(kOdd)];
    } else {
      text += "\r\n";
    }
  }
  if (odd_one_in == 3) text += "tail\x1a after the end\r\n";
  return text;
}

TEST(CopyTextLines, QuotedReplies) {
  CurrentTempFolder folder;
  auto in = std::make_unique<mw::TextFile>();
  auto out = std::make_unique<mw::TextFile>();
  auto whole = std::make_unique<mw::TextFile>();
  std::mt19937 random(20261227);
  std::vector<std::pair<std::string, std::string>> texts;
  for (int odd_one_in : {0, 3, 40, 500}) {
    for (std::size_t size : {std::size_t{200}, mw::kTextFileBuffer + 7, 3 * mw::kTextFileBuffer}) {
      texts.emplace_back("size " + std::to_string(size) + " odd " + std::to_string(odd_one_in),
                         MakeQuotedReply(random, size, odd_one_in));
    }
  }
  // A line whose CR LF lands exactly where the output buffer's room ends: a
  // room check one byte short writes past it, into the next buffer.
  std::string edge;
  for (int i = 0; i < 2700; ++i) edge += "ABCD>" + std::string(95, 'x') + "\r\n";
  edge += "ABCD>" + std::string(243, 'y') + "\r\n";
  for (int i = 0; i < 3000; ++i) edge += "ABCD>" + std::string(50, 'z') + "\r\n";
  texts.emplace_back("a line that ends at the output buffer's edge", edge);
  for (const auto& [what, text] : texts) {
    {
      WriteFile(folder / "in", text);
      std::string expected_whole;
      std::string expected = ModelCopy(text, 5, &expected_whole);
      ASSERT_TRUE(mw::OpenTextForReading(*in, folder / "in"));
      ASSERT_TRUE(mw::CreateTextForWriting(*out, folder / "out"));
      ASSERT_TRUE(mw::CreateTextForWriting(*whole, folder / "whole"));
      EXPECT_TRUE(mw::CopyTextLines(*in, *out, 5, whole.get()));
      EXPECT_TRUE(mw::CloseTextFile(*in));
      EXPECT_TRUE(mw::CloseTextFile(*out));
      EXPECT_TRUE(mw::CloseTextFile(*whole));
      EXPECT_EQ(ReadFile(folder / "out"), expected) << what;
      EXPECT_EQ(ReadFile(folder / "whole"), expected_whole) << what;
    }
  }
}

TEST(CopyTextLines, CrLfSplitAtEveryWordOffset) {
  CurrentTempFolder folder;
  auto in = std::make_unique<mw::TextFile>();
  auto out = std::make_unique<mw::TextFile>();
  for (std::size_t length = 0; length < 24; ++length) {
    // A run of regular lines, then one irregular line end, at each offset.
    for (const char* odd : {"\r", "\n", "\x1a", "\n\r"}) {
      std::string text =
          std::string(length, 'a') + "\r\n" + std::string(length, 'b') + odd + "c\r\n";
      WriteFile(folder / "in", text);
      ASSERT_TRUE(mw::OpenTextForReading(*in, folder / "in"));
      ASSERT_TRUE(mw::CreateTextForWriting(*out, folder / "out"));
      EXPECT_TRUE(mw::CopyTextLines(*in, *out, 0));
      EXPECT_TRUE(mw::CloseTextFile(*in));
      EXPECT_TRUE(mw::CloseTextFile(*out));
      EXPECT_EQ(ReadFile(folder / "out"), ModelCopy(text, 0, nullptr)) << length;
    }
  }
}

}  // namespace
