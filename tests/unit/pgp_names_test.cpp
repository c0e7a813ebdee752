// DOS paths on the host, and PGP's names for outputs.
#include "pgp/pgp_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using mw::Text;
using mw::pgp::ConvertDosPath;
using mw::pgp::MakeOutputName;
using mw::pgp::NameResult;
using mw::pgp::OutputKind;

TEST(ConvertDosPathTest, TurnsSeparatorsAndDropsTheDrive) {
  struct Case {
    const char* dos;
    const char* host;
  };
  const Case cases[] = {
      {"C:\\bw\\reply\\work.tmp", "/bw/reply/work.tmp"},
      {"c:work.tmp", "work.tmp"},
      {"D:/home/u/ABCD.001", "/home/u/ABCD.001"},
      {"reply\\work.tmp", "reply/work.tmp"},
      {"/home/u/bw/reply/work.tmp", "/home/u/bw/reply/work.tmp"},
      {"1:x", "1:x"},  // no drive letter
      {"", ""},
  };
  for (const Case& c : cases) {
    Text<mw::kTextMax> host;
    ASSERT_TRUE(ConvertDosPath(c.dos, host)) << c.dos;
    EXPECT_EQ(View(host), c.host) << c.dos;
  }
}

TEST(ConvertDosPathTest, ReportsAPathThatDoesNotFit) {
  Text<mw::kTextMax> host;
  EXPECT_FALSE(ConvertDosPath(std::string(256, 'a'), host));
  EXPECT_TRUE(ConvertDosPath("C:" + std::string(255, 'a'), host));
}

struct NameCase {
  const char* input;
  OutputKind kind;
  NameResult result;
  const char* output;
};

class OutputNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(OutputNameTest, FollowsPgpsRule) {
  const NameCase& c = GetParam();
  Text<mw::kTextMax> output;
  EXPECT_EQ(MakeOutputName(c.input, c.kind, output), c.result) << c.input;
  if (c.result == NameResult::kOk) {
    EXPECT_EQ(View(output), c.output) << c.input;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, OutputNameTest,
    testing::Values(
        NameCase{"ABCD.001", OutputKind::kArmored, NameResult::kOk, "ABCD.asc"},
        NameCase{"/mail/reply/ABCD.001", OutputKind::kArmored, NameResult::kOk,
                 "/mail/reply/ABCD.asc"},
        NameCase{"/mail/reply/ABCD", OutputKind::kArmored, NameResult::kOk, "/mail/reply/ABCD.asc"},
        NameCase{"/mail.d/reply/ABCD", OutputKind::kArmored, NameResult::kOk,
                 "/mail.d/reply/ABCD.asc"},
        NameCase{"a.tar.gz", OutputKind::kArmored, NameResult::kOk, "a.tar.asc"},
        NameCase{"ABCD.asc", OutputKind::kArmored, NameResult::kOk, "ABCD.asc"},
        NameCase{"/bw/.hidden", OutputKind::kArmored, NameResult::kOk, "/bw/.hidden.asc"},
        NameCase{"work.tmp", OutputKind::kPlain, NameResult::kOk, "work"},
        NameCase{"/bw/reply/work.tmp", OutputKind::kPlain, NameResult::kOk, "/bw/reply/work"},
        NameCase{"/bw/reply/work", OutputKind::kPlain, NameResult::kNoExtension, ""},
        NameCase{"/bw.d/work", OutputKind::kPlain, NameResult::kNoExtension, ""},
        NameCase{"/bw/.profile", OutputKind::kPlain, NameResult::kNoExtension, ""},
        NameCase{"/bw/reply/", OutputKind::kArmored, NameResult::kNoName, ""},
        NameCase{"", OutputKind::kArmored, NameResult::kNoName, ""},
        NameCase{"/bw/..", OutputKind::kPlain, NameResult::kNoName, ""}));

TEST(OutputNameTest, AnArmoredNameThatWouldNotFitIsReported) {
  Text<mw::kTextMax> output;
  const std::string name(253, 'n');  // ".asc" makes 257
  EXPECT_EQ(MakeOutputName(name, OutputKind::kArmored, output), NameResult::kTooLong);
  EXPECT_EQ(MakeOutputName(name + ".x", OutputKind::kArmored, output), NameResult::kTooLong);
  EXPECT_EQ(MakeOutputName(std::string(251, 'n') + ".x", OutputKind::kArmored, output),
            NameResult::kOk);
  EXPECT_EQ(output.length, 255u);
}

TEST(TakeFileNameTest, IsThePartAfterTheLastSeparator) {
  EXPECT_EQ(mw::pgp::TakeFileName("/bw/reply/ABCD.001"), "ABCD.001");
  EXPECT_EQ(mw::pgp::TakeFileName("ABCD.001"), "ABCD.001");
  EXPECT_EQ(mw::pgp::TakeFileName("/bw/"), "");
}

}  // namespace
