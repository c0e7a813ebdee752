// What mailwax-mm learns of the packet MultiMail has open, and MultiMail's
// character-set tables as it applies them.
#include "mm/packet_facts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "mm/editor_handoff.h"
#include "mm/letter_files.h"
#include "mm/text_sets.h"
#include "tests/support/files.h"

namespace {

using mw::mm::PacketKind;
using mw::mm::TextSet;
using testing_support::CurrentTempFolder;
using testing_support::WriteFile;

// A Blue Wave .INF of the header and one 80-byte record per area, each
// internet (network type 1) or not.
std::string InfWith(const std::vector<bool>& internet) {
  std::string inf(1230, '\0');
  for (bool area : internet) {
    std::string record(80, '\0');
    record[79] = area ? 1 : 0;
    inf += record;
  }
  return inf;
}

TEST(PacketFactsTest, TheAreasSetIsToldAsMultiMailTellsIt) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> work;  // files MultiMail unpacked
    bool quoted;
    bool internet;
    PacketKind kind;
    bool known;
    TextSet set;
    unsigned split_from;
  };
  const Case cases[] = {
      {"QWK, names in any case",
       {{"control.DAT", ""}, {"Messages.dat", ""}},
       true,
       false,
       PacketKind::kQwk,
       true,
       TextSet::kCp437,
       80},
      {"QWK needs both files: AREAS alone is SOUP",
       {{"control.dat", ""}, {"AREAS", ""}},
       false,
       false,
       PacketKind::kSoup,
       true,
       TextSet::kLatin1,
       80},
      {"Blue Wave quoted with initials",
       {{"MWBW.INF", InfWith({false, true})}},
       true,
       false,
       PacketKind::kBlueWave,
       true,
       TextSet::kCp437,
       0},
      {"Blue Wave quoted the internet way",
       {{"MWBW.INF", InfWith({false, true})}},
       true,
       true,
       PacketKind::kBlueWave,
       true,
       TextSet::kLatin1,
       0},
      {"a new letter in Blue Wave of both kinds of area",
       {{"mwbw.inf", InfWith({false, true})}},
       false,
       false,
       PacketKind::kBlueWave,
       false,
       TextSet::kCp437,
       0},
      {"a new letter in Blue Wave of internet areas",
       {{"MWBW.INF", InfWith({true, true})}},
       false,
       false,
       PacketKind::kBlueWave,
       true,
       TextSet::kLatin1,
       0},
      {"a new letter in Blue Wave of Fidonet areas",
       {{"MWBW.INF", InfWith({false})}},
       false,
       false,
       PacketKind::kBlueWave,
       true,
       TextSet::kCp437,
       0},
      {"\".inf\" alone is no Blue Wave name",
       {{".inf", ""}},
       false,
       false,
       PacketKind::kNone,
       false,
       TextSet::kCp437,
       0},
      {"OMEN: its set is not told",
       {{"SYSTEM.BBS", ""}},
       true,
       false,
       PacketKind::kOmen,
       false,
       TextSet::kCp437,
       80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CurrentTempFolder folder;
    std::filesystem::create_directory("work");
    for (const auto& [name, bytes] : c.work) WriteFile("work/" + name, bytes);
    mw::mm::PacketFacts facts = mw::mm::FindPacketFacts("./tmp00001.txt", c.quoted, c.internet);
    EXPECT_EQ(facts.kind, c.kind);
    EXPECT_EQ(facts.set_known, c.known);
    if (c.known) {
      EXPECT_EQ(facts.set, c.set);
    }
    EXPECT_EQ(facts.split_from, c.split_from);
  }
}

// The packet's letters as a witness: a whole line only, wherever it falls in
// the file, its bytes taken into the packet's set first.
TEST(PacketFactsTest, TheWitnessFindsWholeLinesOfTheLetters) {
  CurrentTempFolder folder;
  std::filesystem::create_directory("work");
  WriteFile("work/CONTROL.DAT", "");
  // Past the first chunk of the scan, a line straddles its end.
  const std::string filler(64 * 1024 - 16, 'f');
  WriteFile("work/MESSAGES.DAT", "AB> first\xe3" + filler + "\xe3straddling\xe3 CD> x  \xe3" +
                                     "Gr\x81\xe1"
                                     "e\xe3"
                                     "end");
  mw::mm::PacketFacts facts = mw::mm::FindPacketFacts("./tmp00001.txt", true, false);
  mw::mm::ByteMap from_latin1;
  mw::mm::MapAsMultiMail(TextSet::kLatin1, from_latin1);
  mw::mm::PacketWitness witness;
  ASSERT_TRUE(mw::mm::MakePacketWitness(facts, from_latin1, witness));
  auto holds = [&](const std::string& line) {
    return witness.witness.holds(witness.witness.context, line);
  };
  EXPECT_TRUE(holds("AB> first"));
  EXPECT_TRUE(holds("straddling"));
  EXPECT_TRUE(holds(" CD> x"));  // trailing blanks are no part of it
  EXPECT_FALSE(holds("CD> x"));  // a blank stands before it
  EXPECT_FALSE(holds("first"));
  EXPECT_TRUE(holds("end"));
  EXPECT_TRUE(
      holds("Gr\xfc\xdf"
            "e"));  // Latin-1 on the console, CP437 in the packet
  EXPECT_FALSE(holds("nowhere"));
}

TEST(PacketFactsTest, NoWorkFolderNoPacket) {
  CurrentTempFolder folder;
  mw::mm::PacketFacts facts = mw::mm::FindPacketFacts("./tmp00001.txt", true, true);
  EXPECT_EQ(facts.kind, PacketKind::kNone);
  EXPECT_FALSE(facts.set_known);
}

TEST(LetterQuotingTest, TheFirstQuotedLineTellsTheWay) {
  struct Case {
    const char* letter;
    bool quoted;
    bool internet;
  };
  const Case cases[] = {
      {"-=> Alice wrote to Bob <=-\n\n AE> Hi\n> not this\n", true, false},
      {"On Dec 24, Alice wrote:\n\n> Hi\n AE> not this\n", true, true},
      {"Alice wrote:\n>\n", true, true},
      {"x\n ABC>\n", true, false},
      {"Just my own text\n  indented\n", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letter);
    CurrentTempFolder folder;
    WriteFile("letter", c.letter);
    mw::mm::LetterQuoting quoting = mw::mm::ReadQuoting("letter");
    EXPECT_EQ(quoting.quoted, c.quoted);
    EXPECT_EQ(quoting.internet, c.internet);
  }
}

// MultiMail's tables (isoconv.cc): a few bytes each way, and how many come
// back through both.
TEST(TextSetsTest, MultiMailsTablesAndWhatSurvivesThem) {
  mw::mm::ByteMap to_latin1;
  mw::mm::ByteMap to_cp437;
  mw::mm::MapAsMultiMail(TextSet::kCp437, to_latin1);
  mw::mm::MapAsMultiMail(TextSet::kLatin1, to_cp437);
  EXPECT_EQ(to_latin1.to[0x81], 0xfc);  // u-umlaut
  EXPECT_EQ(to_latin1.to[0xe1], 0xdf);  // sharp s
  EXPECT_EQ(to_latin1.to[0xda], '.');   // a box corner, folded
  EXPECT_EQ(to_cp437.to[0xc0], 'A');    // A-grave, folded
  EXPECT_EQ(to_cp437.to['x'], 'x');
  // A byte comes back as itself through the other set and back.
  for (const auto& [there, back] :
       {std::pair{&to_latin1, &to_cp437}, std::pair{&to_cp437, &to_latin1}}) {
    int survivors = 0;
    for (unsigned byte = 0x80; byte < 0x100; ++byte) {
      survivors += back->to[there->to[byte]] == byte ? 1 : 0;
    }
    EXPECT_EQ(survivors, 51);
  }
}

TEST(TextSetsTest, UnicodeOfEachSetAndBack) {
  char utf8[mw::mm::kUtf8PerByte];
  EXPECT_EQ(std::string(utf8, mw::mm::EncodeAsUtf8(TextSet::kCp437, 0xda, utf8)), "\u250c");
  EXPECT_EQ(std::string(utf8, mw::mm::EncodeAsUtf8(TextSet::kLatin1, 0xfc, utf8)), "\u00fc");
  EXPECT_EQ(std::string(utf8, mw::mm::EncodeAsUtf8(TextSet::kCp437, 0x09, utf8)), "\t");
  unsigned char byte = 0;
  EXPECT_TRUE(mw::mm::ByteOfCharacter(TextSet::kCp437, U'\u00fc', byte));
  EXPECT_EQ(byte, 0x81);
  EXPECT_FALSE(mw::mm::ByteOfCharacter(TextSet::kCp437, U'\u20ac', byte));
  EXPECT_FALSE(mw::mm::ByteOfCharacter(TextSet::kLatin1, U'\u20ac', byte));
  // Every byte of either set comes back through UTF-8 as itself.
  for (TextSet set : {TextSet::kCp437, TextSet::kLatin1}) {
    for (unsigned b = 0x80; b < 0x100; ++b) {
      char bytes[mw::mm::kUtf8PerByte];
      std::size_t count = mw::mm::EncodeAsUtf8(set, static_cast<unsigned char>(b), bytes);
      EXPECT_GT(count, 1u);
    }
  }
}

// Into a new file named `to`, as the editor's copies are made.
bool ConvertFileToUtf8(std::string_view from, std::string_view to, TextSet set) {
  mw::FileHandle made;
  return mw::CreateNewFile(to, mw::FileCreate::kPrivate, made) &&
         mw::mm::ConvertToUtf8(from, made, set);
}

bool ConvertFileFromUtf8(std::string_view from, std::string_view to, TextSet set,
                         unsigned& unmatched) {
  mw::FileHandle made;
  return mw::CreateNewFile(to, mw::FileCreate::kPrivate, made) &&
         mw::mm::ConvertFromUtf8(from, made, set, unmatched);
}

TEST(TextSetsTest, FilesGoToUtf8AndBackUnchanged) {
  CurrentTempFolder folder;
  std::string all;
  for (unsigned b = 1; b < 256; ++b) all += static_cast<char>(b);
  WriteFile("text", all);
  for (TextSet set : {TextSet::kCp437, TextSet::kLatin1}) {
    std::filesystem::remove("utf8");
    std::filesystem::remove("back");
    ASSERT_TRUE(ConvertFileToUtf8("text", "utf8", set));
    unsigned unmatched = 0;
    ASSERT_TRUE(ConvertFileFromUtf8("utf8", "back", set, unmatched));
    EXPECT_EQ(testing_support::ReadFile("back"), all);
    EXPECT_EQ(unmatched, 0u);
  }
  // Bytes that are no UTF-8 stay; characters the set lacks become "?".
  WriteFile("typed", "\xff\xe2\x82\xac ok");
  unsigned unmatched = 0;
  ASSERT_TRUE(ConvertFileFromUtf8("typed", "typed-back", TextSet::kLatin1, unmatched));
  EXPECT_EQ(testing_support::ReadFile("typed-back"), "\xff? ok");
  EXPECT_EQ(unmatched, 1u);
}

}  // namespace
