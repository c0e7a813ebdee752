// The command tails handed to PGP, and the names derived from the message path.
#include <gtest/gtest.h>

#include <string>

#include "shell/pgp_runner.h"
#include "shell/reply_assembler.h"
#include "shell/shell.h"

namespace {

// The assignments are checked, so a case whose text does not fit its field fails here and is not
// tested with a shortened one.
mw::ShellState MakeState(const std::string& path, const std::string& user,
                         const std::string& recipient, const std::string& base) {
  mw::ShellState state;
  EXPECT_TRUE(mw::Assign(state.message_file_path, path));
  EXPECT_TRUE(mw::Assign(state.config.user_id, user));
  EXPECT_TRUE(mw::Assign(state.recipient_id, recipient));
  EXPECT_TRUE(mw::Assign(state.blue_wave_base_directory, base));
  return state;
}

// `run` decides which of the four texts are used. Most cases fill in all of them, so a piece that
// strays into the wrong tail shows up.
struct TailCase {
  mw::PgpRun run;
  std::string path, user, recipient, base;
  std::string tail;
};

class PgpTail : public testing::TestWithParam<TailCase> {};

TEST_P(PgpTail, IsJoinedFromItsPiecesUnchanged) {
  const TailCase& c = GetParam();
  mw::ShellState state = MakeState(c.path, c.user, c.recipient, c.base);
  mw::Text<mw::kTextMax> tail;
  EXPECT_TRUE(mw::BuildPgpTail(state, c.run, tail));
  EXPECT_EQ(mw::View(tail), c.tail);
}

// The directory here is REPLY in capitals. The kGetKey tails have "reply" in small letters, which
// shows that they are built from the base directory and not from this path.
const char kPath[] = "D:\\MAIL\\REPLY\\ABCD.001";

// The leading blank is part of each tail. An empty recipient leaves two blanks between the path
// and -u, one from each side of the missing piece. The decrypt and verify tails take nothing from
// the state.
INSTANTIATE_TEST_SUITE_P(
    Runs, PgpTail,
    testing::Values(
        TailCase{mw::PgpRun::kSign, kPath, "SENDER", "FRIEND", "D:\\MAIL\\",
                 " -sta D:\\MAIL\\REPLY\\ABCD.001 -u SENDER"},
        TailCase{mw::PgpRun::kEncrypt, kPath, "SENDER", "FRIEND", "D:\\MAIL\\",
                 " -seaw D:\\MAIL\\REPLY\\ABCD.001 FRIEND -u SENDER"},
        TailCase{mw::PgpRun::kPostKey, kPath, "SENDER", "FRIEND", "D:\\MAIL\\",
                 " -kxa SENDER D:\\MAIL\\REPLY\\ABCD.001"},
        TailCase{mw::PgpRun::kDecrypt, kPath, "SENDER", "FRIEND", "D:\\MAIL\\", " work.tmp"},
        TailCase{mw::PgpRun::kVerify, kPath, "SENDER", "FRIEND", "D:\\MAIL\\", " work.tmp"},
        TailCase{mw::PgpRun::kGetKey, kPath, "SENDER", "FRIEND", "D:\\MAIL\\",
                 " -ka D:\\MAIL\\reply\\work.tmp"},
        // Empty pieces leave the blanks around them.
        TailCase{mw::PgpRun::kEncrypt, kPath, "SENDER", "", "",
                 " -seaw D:\\MAIL\\REPLY\\ABCD.001  -u SENDER"},
        TailCase{mw::PgpRun::kSign, kPath, "", "", "", " -sta D:\\MAIL\\REPLY\\ABCD.001 -u "},
        TailCase{mw::PgpRun::kPostKey, kPath, "", "", "", " -kxa  D:\\MAIL\\REPLY\\ABCD.001"},
        // Blanks in an ID go in as they are, with no quotes.
        TailCase{mw::PgpRun::kSign, "ABCD.001", " Alice  Example ", "", "",
                 " -sta ABCD.001 -u  Alice  Example "},
        TailCase{mw::PgpRun::kGetKey, kPath, "", "", "", " -ka reply\\work.tmp"}));

TEST(PgpTail, ALongTailIsKeptWholeUpTo255) {
  mw::ShellState state = MakeState(std::string(200, 'p'), std::string(45, 'u'), "", "");
  mw::Text<mw::kTextMax> tail;
  ASSERT_TRUE(mw::BuildPgpTail(state, mw::PgpRun::kSign, tail));
  // The pieces are " -sta " with 6, the path with 200, " -u " with 4 and the ID with 45, which
  // makes exactly 255.
  EXPECT_EQ(tail.length, 6u + 200u + 4u + 45u);
}

TEST(PgpTail, ATailThatWouldBeCutIsRefused) {
  // One character more in the ID than in the test above makes 256. The call must refuse it, since
  // a cut tail would name another user ID.
  mw::ShellState state = MakeState(std::string(200, 'p'), std::string(46, 'u'), "", "");
  mw::Text<mw::kTextMax> tail;
  EXPECT_FALSE(mw::BuildPgpTail(state, mw::PgpRun::kSign, tail));
}

struct NameCase {
  std::string path;
  std::string message_name;
  std::string armored_name;
};

class MessageName : public testing::TestWithParam<NameCase> {};

TEST_P(MessageName, ComesFromTheLastPartOfThePath) {
  mw::ShellState state = MakeState(GetParam().path, "", "", "");
  // Fills state.message_name from the path, so it runs before both checks that follow.
  mw::ComputeMessageName(state);
  EXPECT_EQ(mw::View(state.message_name), GetParam().message_name);
  // Twelve is the longest result: eight characters of the name and four of ".asc".
  mw::Text<12> armored;
  mw::BuildArmoredName(state, armored);
  EXPECT_EQ(mw::View(armored), GetParam().armored_name);
}

// The name starts after the last backslash, slash or colon, ends at the first dot and keeps at
// most eight characters. MSG.TXT.BAK gives MSG, and ABCDEFGHIJ.MSG gives ABCDEFGH. A path that
// ends in a separator gives an empty name, and the armored name is then just ".asc".
INSTANTIATE_TEST_SUITE_P(
    Paths, MessageName,
    testing::Values(NameCase{"D:\\BW\\REPLY\\ABCDEFGHIJ.MSG", "ABCDEFGH", "ABCDEFGH.asc"},
                    NameCase{"D:\\BW\\REPLY\\MSG.001", "MSG", "MSG.asc"},
                    NameCase{"D:\\BW\\REPLY\\MSG.TXT.BAK", "MSG", "MSG.asc"},
                    NameCase{"D:\\BW\\REPLY\\LONGERTHANEIGHT", "LONGERTH", "LONGERTH.asc"},
                    NameCase{"D:\\BW\\REPLY\\", "", ".asc"}, NameCase{"AB.C.D", "AB", "AB.asc"},
                    NameCase{"C:MSG.001", "MSG", "MSG.asc"},
                    NameCase{"/home/u/bw/reply/ABCD.001", "ABCD", "ABCD.asc"},
                    NameCase{"", "", ".asc"}));

TEST(ReplyDirectory, IsTheBaseDirectoryAndReply) {
  mw::ShellState state = MakeState("", "", "", "D:\\MAIL\\");
  mw::Text<mw::kTextMax> directory;
  mw::BuildReplyDirectory(state, directory);
  // The base brings its own backslash, so "reply" is added with no separator before it and none
  // after it.
  EXPECT_EQ(mw::View(directory), "D:\\MAIL\\reply");
}

}  // namespace
