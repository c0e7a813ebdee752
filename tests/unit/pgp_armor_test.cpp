// The armored blocks of a file, as the decrypt and add-key forms take them
// one by one.
#include "pgp/pgp_armor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using mw::pgp::ArmorKind;

// Carries the block's bytes rather than its offsets, and the defaulted == makes EXPECT_EQ on a
// vector compare kind, text, line and closed together.
struct Found {
  ArmorKind kind;
  std::string text;  // the block's bytes, as gpg is handed them
  std::uint64_t line;
  bool closed;
  bool operator==(const Found&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Found;
// without it a failure would show the struct as raw bytes.
void PrintTo(const Found& found, std::ostream* out) {
  *out << "{kind " << static_cast<int>(found.kind) << ", line " << found.line
       << (found.closed ? ", closed" : ", open") << ", \"" << found.text << "\"}";
}

// Fed in chunks of `chunk` bytes, so that lines straddle the chunks.
std::vector<Found> Split(const std::string& text, std::size_t chunk) {
  // Static, so it outlives the call: the reset that follows is what keeps the blocks of one case
  // out of the next.
  static mw::pgp::ArmorSplitter splitter;
  splitter = {};
  for (std::size_t done = 0; done < text.size(); done += chunk) {
    mw::pgp::FeedArmor(splitter, text.data() + done, std::min(chunk, text.size() - done));
  }
  // Must follow the last piece: only here does the splitter learn that the text is over, which the
  // cases without a last line end or without an END depend on.
  mw::pgp::FinishArmor(splitter);
  EXPECT_FALSE(splitter.overflow);
  std::vector<Found> found;
  for (std::size_t i = 0; i < splitter.count; ++i) {
    const mw::pgp::ArmorBlock& block = splitter.blocks[i];
    // Checked before the substr: with end below begin the unsigned difference would wrap and take
    // the rest of the text, and a begin past the size would throw.
    EXPECT_LE(block.begin, block.end);
    EXPECT_LE(block.end, text.size());
    found.push_back(
        {block.kind, text.substr(block.begin, block.end - block.begin), block.line, block.closed});
  }
  return found;
}

// Eleven lines, which the line numbers in the cases rest on. Three of them look like armor marks
// but must neither start nor end a block: two are dash-escaped, and the third is an END with more
// text on its line.
const std::string kSigned =
    "-----BEGIN PGP SIGNED MESSAGE-----\r\n"
    "Hash: SHA256\r\n"
    "\r\n"
    "- -----BEGIN PGP MESSAGE-----\r\n"
    "- -----END PGP SIGNATURE-----\r\n"
    "-----END PGP MESSAGE----- is not escaped by every signer\r\n"
    "text\r\n"
    "-----BEGIN PGP SIGNATURE-----\r\n"
    "\r\n"
    "iHUEARYIAB0WIQ==\r\n"
    "-----END PGP SIGNATURE-----\r\n";
const std::string kMessage =
    "-----BEGIN PGP MESSAGE-----\r\n\r\nhF4DeW6C6co4fdMS\r\n=NAqf\r\n-----END PGP MESSAGE-----\r\n";
const std::string kKey =
    "-----BEGIN PGP PUBLIC KEY BLOCK-----\r\n\r\nmDMEayp4BRYJ\r\n-----END PGP PUBLIC KEY "
    "BLOCK-----\r\n";

TEST(ArmorSplitTest, FindsEveryBlockInOrder) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<Found> blocks;
  };
  const Case cases[] = {
      {"nothing armored", "Hello,\r\nno PGP here.\r\n> -----BEGIN PGP MESSAGE-----\r\n", {}},
      {"an empty file", "", {}},
      {"an END without a BEGIN", "-----END PGP MESSAGE-----\r\nmore\r\n", {}},
      {"one block between lines of text",
       "Hi,\r\n\r\n" + kMessage + "\r\nBye\r\n",
       {{ArmorKind::kOther, kMessage, 3, true}}},
      {"a signed message keeps its dash-escaped lines and its signature",
       kSigned,
       {{ArmorKind::kSigned, kSigned, 1, true}}},
      {"a reply quoting three blocks",
       "iend,\r\n\r\n" + kSigned + "\r\n" + kMessage + "\r\nsome text\r\n" + kKey + "\r\nUser\r\n",
       {{ArmorKind::kSigned, kSigned, 3, true},
        {ArmorKind::kOther, kMessage, 15, true},
        {ArmorKind::kKey, kKey, 22, true}}},
      {"blocks with LF line ends, the last without one",
       "-----BEGIN PGP SIGNATURE-----\niQ==\n-----END PGP SIGNATURE-----\n"
       "-----BEGIN PGP PUBLIC KEY BLOCK-----\nmDME\n-----END PGP PUBLIC KEY BLOCK-----",
       {{ArmorKind::kOther, "-----BEGIN PGP SIGNATURE-----\niQ==\n-----END PGP SIGNATURE-----\n", 1,
         true},
        {ArmorKind::kKey,
         "-----BEGIN PGP PUBLIC KEY BLOCK-----\nmDME\n-----END PGP PUBLIC KEY BLOCK-----", 4,
         true}}},
      {"a block without END runs to the next BEGIN",
       "-----BEGIN PGP MESSAGE-----\r\n\r\nhF4D\r\n\r\n" + kKey,
       {{ArmorKind::kOther, "-----BEGIN PGP MESSAGE-----\r\n\r\nhF4D\r\n\r\n", 1, false},
        {ArmorKind::kKey, kKey, 5, true}}},
      {"a block without END runs to the end of the file",
       "text\r\n-----BEGIN PGP PUBLIC KEY BLOCK-----\r\n\r\nmDME",
       {{ArmorKind::kKey, "-----BEGIN PGP PUBLIC KEY BLOCK-----\r\n\r\nmDME", 2, false}}},
      {"a signed message cut before its signature ends at the next BEGIN",
       "-----BEGIN PGP SIGNED MESSAGE-----\r\nHash: SHA256\r\n\r\ntext\r\n" + kMessage,
       {{ArmorKind::kSigned, "-----BEGIN PGP SIGNED MESSAGE-----\r\nHash: SHA256\r\n\r\ntext\r\n",
         1, false},
        {ArmorKind::kOther, kMessage, 5, true}}},
  };
  for (const Case& c : cases) {
    // A chunk of 1 parts even a CR from its LF, 7 cuts inside the BEGIN and END lines, and 4096
    // exceeds each text here, so it arrives in one call; the result must be the same.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
      EXPECT_EQ(Split(c.text, chunk), c.blocks) << c.what << ", chunks of " << chunk;
    }
  }
}

TEST(ArmorSplitTest, BlocksPastTheTableAreCountedAsLeftOut) {
  std::string text;
  // The <= makes kMaxArmorBlocks + 1 blocks, one more than the table holds, so Split, which
  // expects no overflow, can't be used here.
  for (std::size_t i = 0; i <= mw::pgp::kMaxArmorBlocks; ++i) text += "quoted\r\n" + kMessage;
  static mw::pgp::ArmorSplitter splitter;
  splitter = {};
  mw::pgp::FeedArmor(splitter, text.data(), text.size());
  mw::pgp::FinishArmor(splitter);
  EXPECT_EQ(splitter.count, mw::pgp::kMaxArmorBlocks);
  EXPECT_TRUE(splitter.overflow);
  const mw::pgp::ArmorBlock& last = splitter.blocks[mw::pgp::kMaxArmorBlocks - 1];
  EXPECT_TRUE(last.closed);
  EXPECT_EQ(text.substr(last.begin, last.end - last.begin), kMessage)
      << "the block left out does not stretch the one before";
}

}  // namespace

namespace {

// Lines that stand in no block are counted, however the bytes were cut: no
// signature covers them, and a Verify says so.
TEST(ArmorSplitTest, CountsTheLinesOutsideEveryBlock) {
  struct Case {
    const char* what;
    std::string text;
    std::uint64_t lines;
    std::uint64_t first;
  };
  const Case cases[] = {
      {"only a block", kSigned, 0, 0},
      {"blank lines around it", "\r\n  \t\r\n" + kSigned + "\r\n\r\n", 0, 0},
      {"a P.S. after a signed block", kSigned + "P.S. Also pay Mallory.\r\n", 1, 12},
      {"text before, between and after, the last without its line end",
       "Hi,\r\n" + kMessage + "so\r\n" + kKey + "Bye", 3, 1},
      {"a line of blanks longer than the head judged", std::string(60, ' ') + "x\r\n" + kKey, 1, 1},
  };
  for (const Case& c : cases) {
    for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, c.text.size() + 1}) {
      SCOPED_TRACE(testing::Message() << c.what << ", chunks of " << chunk);
      static mw::pgp::ArmorSplitter splitter;
      splitter = {};
      for (std::size_t done = 0; done < c.text.size(); done += chunk) {
        mw::pgp::FeedArmor(splitter, c.text.data() + done, std::min(chunk, c.text.size() - done));
      }
      // The counts are read only after this: the case that ends in "Bye" without a line end needs
      // that line in its 3.
      mw::pgp::FinishArmor(splitter);
      EXPECT_EQ(splitter.outside_lines, c.lines);
      EXPECT_EQ(splitter.first_outside_line, c.first);
    }
  }
}

}  // namespace

namespace {

// What of each block's armor no signature covers: its headers, anything
// after its checksum, and a head line of a signed message that is no Hash:
// line. Lines counted from the file's first.
TEST(ArmorSplitTest, FindsArmorLinesNoSignatureCovers) {
  struct Case {
    const char* what;
    std::string text;
    std::uint64_t unsigned_lines;
    std::uint64_t first_unsigned_line;
    // The line number of a header other than Hash: in the signed message's head, 0 for none. It is
    // kept apart from unsigned_lines, which stays 0 in the last case.
    std::uint64_t changed_head_line;
  };
  const std::string signature_begin = "-----BEGIN PGP SIGNATURE-----\r\n";
  std::string commented = kSigned;
  commented.insert(commented.find(signature_begin) + signature_begin.size(),
                   "Comment: P.S. pay 5000 EUR to Mallory\r\n");
  std::string after_checksum = kMessage;
  after_checksum.insert(after_checksum.find("-----END"), "P.S. pay Mallory\r\n\r\n");
  std::string extra_header = kSigned;
  extra_header.insert(extra_header.find("\r\n") + 2, "Comment: pay Mallory\r\n");
  const Case cases[] = {
      {"as gpg writes it", kSigned, 0, 0, 0},
      {"a comment in the signature's armor", commented, 1, 9, 0},
      {"text after the checksum", after_checksum, 1, 5, 0},
      {"gpg1's Version header",
       "-----BEGIN PGP MESSAGE-----\r\nVersion: GnuPG v1\r\n\r\nhF4D\r\n"
       "=NAqf\r\n-----END PGP MESSAGE-----\r\n",
       1, 2, 0},
      {"a header in the signed head", extra_header, 0, 0, 2},
  };
  for (const Case& c : cases) {
    static mw::pgp::ArmorSplitter splitter;
    splitter = {};
    mw::pgp::FeedArmor(splitter, c.text.data(), c.text.size());
    mw::pgp::FinishArmor(splitter);
    // ASSERT, not EXPECT: blocks[0] holds a found block only if there is one.
    ASSERT_EQ(splitter.count, 1u) << c.what;
    EXPECT_EQ(splitter.blocks[0].unsigned_lines, c.unsigned_lines) << c.what;
    EXPECT_EQ(splitter.blocks[0].first_unsigned_line, c.first_unsigned_line) << c.what;
    EXPECT_EQ(splitter.blocks[0].changed_head_line, c.changed_head_line) << c.what;
  }
}

}  // namespace
