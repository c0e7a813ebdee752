// The line-end scans, the host's form and the portable one, against a plain
// byte-at-a-time model on the same texts: every start offset and length over
// texts that put CR, LF and Ctrl-Z at every position of a word and a vector.
#include "platform/line_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using Scan = std::size_t (*)(const unsigned char*, std::size_t);

std::size_t ModelStop(const unsigned char* bytes, std::size_t size) {
  std::size_t at = 0;
  while (at < size && bytes[at] != '\r' && bytes[at] != '\n' && bytes[at] != 26) ++at;
  return at;
}

std::size_t ModelCrLfLines(const unsigned char* bytes, std::size_t size) {
  std::size_t run = 0;
  std::size_t at = 0;
  while (at < size) {
    if (bytes[at] == 26 || bytes[at] == '\n') break;
    if (bytes[at] == '\r') {
      if (at + 1 == size || bytes[at + 1] != '\n') break;
      at += 2;
      run = at;
    } else {
      ++at;
    }
  }
  return run;
}

struct ScanCase {
  const char* name;
  Scan scan;
  Scan model;
};

const ScanCase kScans[] = {
    {"FindLineStop", mw::FindLineStop, ModelStop},
    {"FindLineStopPortable", mw::FindLineStopPortable, ModelStop},
    {"MeasureCrLfLines", mw::MeasureCrLfLines, ModelCrLfLines},
    {"MeasureCrLfLinesPortable", mw::MeasureCrLfLinesPortable, ModelCrLfLines},
};

// Texts mostly of CR LF lines of every short length, with now and then a
// lone CR, a lone LF, a LF CR or a Ctrl-Z, and bytes with the high bit set
// (which a careless word test takes for a match).
std::string MakeText(std::mt19937& random, std::size_t size, int odd_one_in) {
  static const char* const kOdd[] = {"\r", "\n", "\n\r", "\x1a", "\x8d", "\x8a"};
  std::string text;
  while (text.size() < size) {
    text += std::string(random() % 40, static_cast<char>('!' + random() % 90));
    if (random() % 3 == 0) text += static_cast<char>(0x80 | (random() % 128));
    text += random() % static_cast<unsigned>(odd_one_in) == 0 ? kOdd[random() % std::size(kOdd)]
                                                              : "\r\n";
  }
  text.resize(size);
  return text;
}

TEST(LineScan, EveryFormAgreesWithTheModelAtEveryOffsetAndLength) {
  std::mt19937 random(20261224);
  for (int odd_one_in : {2, 20, 1000}) {
    for (int round = 0; round < 20; ++round) {
      std::string text = MakeText(random, 200, odd_one_in);
      const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
      for (std::size_t from = 0; from < 40; ++from) {
        for (std::size_t size = 0; from + size <= text.size(); ++size) {
          for (const ScanCase& c : kScans) {
            ASSERT_EQ(c.scan(bytes + from, size), c.model(bytes + from, size))
                << c.name << " from " << from << " size " << size << " odd 1/" << odd_one_in;
          }
        }
      }
    }
  }
}

TEST(LineScan, BothMarkingsAgreeWithTheModelAtEveryOffset) {
  std::mt19937 random(20261225);
  for (int odd_one_in : {2, 20, 1000}) {
    std::string text = MakeText(random, 400, odd_one_in);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t from = 0; from + mw::kStopBlock <= text.size(); ++from) {
      mw::StopMarks model = 0;
      for (std::size_t i = 0; i < mw::kStopBlock; ++i) {
        if (ModelStop(bytes + from + i, 1) == 0) model |= mw::StopMarks{1} << i;
      }
      EXPECT_EQ(mw::MarkStops(bytes + from), model) << "from " << from;
      EXPECT_EQ(mw::MarkStopsPortable(bytes + from), model) << "from " << from;
    }
  }
}

// The scan walks a text line by line, as the copies do, from every start.
TEST(LineScan, TheStopScanFindsEveryStopInTurn) {
  std::mt19937 random(20261226);
  for (int odd_one_in : {2, 20, 1000}) {
    std::string text = MakeText(random, 3000, odd_one_in);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t first = 0; first < 70; ++first) {
      mw::StopScan scan;
      mw::StartStopScan(scan, bytes, text.size());
      for (std::size_t from = first; from <= text.size(); from += 1 + random() % 3) {
        std::size_t expected = from + ModelStop(bytes + from, text.size() - from);
        ASSERT_EQ(mw::NextStop(scan, from), expected) << "from " << from;
        if (expected < text.size() && random() % 2) from = expected;
      }
    }
  }
}

TEST(LineScan, EachStopByteIsFoundAtEveryPosition) {
  for (int stop : {13, 10, 26}) {
    for (std::size_t position = 0; position < 70; ++position) {
      std::string text(70, 'x');
      text[position] = static_cast<char>(stop);
      const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
      EXPECT_EQ(mw::FindLineStop(bytes, text.size()), position) << stop << " at " << position;
      EXPECT_EQ(mw::FindLineStopPortable(bytes, text.size()), position)
          << stop << " at " << position;
    }
  }
}

}  // namespace
