// DOS paths on the host, and PGP's names for outputs.
#include "pgp/pgp_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using mw::Text;
using mw::pgp::MakeOutputName;
using mw::pgp::NameResult;
using mw::pgp::OutputKind;

// `output` is left empty in the cases that expect an error, where it is not compared.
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
  // After an error the content of `output` is not looked at, so callers can't rely on it from this
  // test.
  if (c.result == NameResult::kOk) {
    EXPECT_EQ(View(output), c.output) << c.input;
  }
}

// An armored name keeps the last part up to its first dot, at most eight characters, and adds
// ".asc": "a.tar.gz" gives "a.asc" and "ABCDEFGHIJ.MSG" gives "ABCDEFGH.asc". Dots in folder names
// don't count. A plain name drops the extension instead, so it needs a dot that is not the first
// character: ".profile" is refused, while ".hidden" can still be armored to ".asc".
INSTANTIATE_TEST_SUITE_P(
    Names, OutputNameTest,
    testing::Values(
        NameCase{"ABCD.001", OutputKind::kArmored, NameResult::kOk, "ABCD.asc"},
        NameCase{"/mail/reply/ABCD.001", OutputKind::kArmored, NameResult::kOk,
                 "/mail/reply/ABCD.asc"},
        NameCase{"/mail/reply/ABCD", OutputKind::kArmored, NameResult::kOk, "/mail/reply/ABCD.asc"},
        NameCase{"/mail.d/reply/ABCD", OutputKind::kArmored, NameResult::kOk,
                 "/mail.d/reply/ABCD.asc"},
        NameCase{"a.tar.gz", OutputKind::kArmored, NameResult::kOk, "a.asc"},
        NameCase{"/bw/reply/ABCDEFGHIJ.MSG", OutputKind::kArmored, NameResult::kOk,
                 "/bw/reply/ABCDEFGH.asc"},
        NameCase{"/bw/reply/LONGERTHANEIGHT", OutputKind::kArmored, NameResult::kOk,
                 "/bw/reply/LONGERTH.asc"},
        NameCase{"ABCD.asc", OutputKind::kArmored, NameResult::kOk, "ABCD.asc"},
        NameCase{"/bw/.hidden", OutputKind::kArmored, NameResult::kOk, "/bw/.asc"},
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
  const std::string folder = "/" + std::string(242, 'f') + "/";  // 244, and "ABCD.asc" makes 252
  EXPECT_EQ(MakeOutputName(folder + "ABCD.001", OutputKind::kArmored, output), NameResult::kOk);
  EXPECT_EQ(output.length, 252u);
  // 244 + 12 for "ABCDEFGH.asc" makes 256, one more than a text holds.
  EXPECT_EQ(MakeOutputName(folder + "ABCDEFGH.001", OutputKind::kArmored, output),
            NameResult::kTooLong);
}

// A path that ends in a separator has an empty file name, in line with the kNoName that
// MakeOutputName gives for "/bw/reply/".
TEST(TakeFileNameTest, IsThePartAfterTheLastSeparator) {
  EXPECT_EQ(mw::pgp::TakeFileName("/bw/reply/ABCD.001"), "ABCD.001");
  EXPECT_EQ(mw::pgp::TakeFileName("ABCD.001"), "ABCD.001");
  EXPECT_EQ(mw::pgp::TakeFileName("/bw/"), "");
}

}  // namespace
