// The line-end scans, the host's form and the portable one, against a plain
// byte-at-a-time model on the same texts: every start offset and length over
// texts that put CR, LF and Ctrl-Z at every position of a word and a vector.
#include "platform/line_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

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

// Every CR, LF and Ctrl-Z but a LF right after a CR.
std::vector<mw::StopPosition> ModelStops(const unsigned char* bytes, std::size_t size,
                                         bool after_cr) {
  std::vector<mw::StopPosition> stops;
  for (std::size_t i = 0; i < size; ++i) {
    bool follows_cr = i == 0 ? after_cr : bytes[i - 1] == '\r';
    if (ModelStop(bytes + i, 1) == 0 && !(bytes[i] == '\n' && follows_cr)) {
      stops.push_back(static_cast<mw::StopPosition>(i));
    }
  }
  return stops;
}

struct ListingCase {
  const char* name;
  std::size_t (*list)(const unsigned char*, std::size_t, bool, mw::StopPosition*);
};

const ListingCase kListings[] = {
    {"ListStops", mw::ListStops},
    {"ListStopsPortable", mw::ListStopsPortable},
};

// Both listings, on texts from few stops to nothing
// but stops, with and without a CR before them (more in a block than the four written at once),
// from every offset of a vector and at sizes that end inside a block, up to a window.
TEST(LineScan, EveryListingAgreesWithTheModel) {
  std::mt19937 random(20261226);
  std::vector<std::string> texts;
  for (int odd_one_in : {2, 20, 1000})
    texts.push_back(MakeText(random, mw::kStopWindow + 200, odd_one_in));
  texts.push_back(std::string(mw::kStopWindow + 200, '\r'));
  texts.push_back(std::string(mw::kStopWindow + 200, '\n'));
  texts.push_back(std::string(mw::kStopWindow + 200, 'x'));
  std::string pairs;
  while (pairs.size() < mw::kStopWindow + 200) pairs += (random() % 2) ? "\r\n" : "\n\r";
  texts.push_back(pairs);
  std::string mixed;
  while (mixed.size() < mw::kStopWindow + 200) mixed += (random() % 2) ? "\r\n" : "\x1a\nab";
  texts.push_back(mixed);
  std::vector<mw::StopPosition> listed(mw::kStopListRoom);
  const std::size_t sizes[] = {0, 1, 5, 63, 64, 65, 200, mw::kStopWindow - 1, mw::kStopWindow};
  for (const ListingCase& listing : kListings) {
    for (const std::string& text : texts) {
      const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
      for (std::size_t from = 0; from < 33; ++from) {
        for (std::size_t size : sizes) {
          bool after_cr = from % 2 == 1;
          std::vector<mw::StopPosition> expected = ModelStops(bytes + from, size, after_cr);
          std::size_t count = listing.list(bytes + from, size, after_cr, listed.data());
          ASSERT_EQ(std::vector<mw::StopPosition>(
                        listed.begin(), listed.begin() + static_cast<std::ptrdiff_t>(count)),
                    expected)
              << listing.name << " from " << from << " size " << size;
        }
      }
    }
  }
}

TEST(LineScan, TheListingListsLineEnds) {
  // Nine bytes, readable to the end of their block as a listing's must be.
  std::string text = "\nab\r\ncd\n\x1a";
  const std::size_t size = text.size();
  text.resize(mw::kStopBlock, 'x');
  std::vector<mw::StopPosition> listed(mw::kStopListRoom);
  std::size_t count =
      mw::ListStops(reinterpret_cast<const unsigned char*>(text.data()), size, true, listed.data());
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(listed[0], 3);
  EXPECT_EQ(listed[1], 7);
  EXPECT_EQ(listed[2], 8);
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
