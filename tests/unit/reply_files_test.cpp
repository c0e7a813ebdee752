// The rewrite of the message and the staging of a quoted block, on real files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/quote_stripper.h"
#include "shell/reply_assembler.h"
#include "shell/shell.h"
#include "tests/support/case_name.h"
#include "tests/support/files.h"

namespace {

using testing_support::CurrentTempFolder;
using testing_support::Entries;
using testing_support::ReadFile;
using testing_support::WriteFile;

// It opens with CR LF, so an expected message is the armored lines, each already ended, then an
// empty line, then the tagline. An empty armored file gives just this text.
const std::string kTail = "\r\n~~~ Mailwax 1.2\r\n";

// A Blue Wave folder with its reply folder, the reply folder made current.
struct ReplyFixture {
  // Members are set up in this order, and reply is built from folder, so folder has to stay first.
  CurrentTempFolder folder;
  std::filesystem::path reply = folder / "reply";
  mw::ShellState state;

  explicit ReplyFixture(const std::string& message_path = "ABCD.001") {
    std::filesystem::create_directory(reply);
    // The folder must exist before it can be entered. ABCD.001 and ABCD.asc are relative names, so
    // they lead here only while this folder is current.
    std::filesystem::current_path(reply);
    // EXPECT and not ASSERT, because a fatal assertion returns from its function in a way a
    // constructor does not allow.
    EXPECT_TRUE(mw::Assign(state.blue_wave_base_directory, folder.path() + "/"));
    EXPECT_TRUE(mw::Assign(state.message_file_path, message_path));
    mw::ComputeMessageName(state);
  }
};

// The message's mode taken before, as the outgoing commands do.
mw::Assembly Assemble(const mw::ShellState& state) {
  mw::FileMode mode;
  // Some cases have no message: it then has no mode to keep.
  (void)mw::ReadFileMode(mw::View(state.message_file_path), mode);
  // The armored name is relative, so a ReplyFixture must be alive when this runs.
  return mw::AssembleReply(state, mw::View(state.message_file_path), "ABCD.asc", mode);
}

struct AssembleCase {
  const char* what;
  std::string armored;
  std::string message;
};

class AssembleReply : public testing::TestWithParam<AssembleCase> {};

TEST_P(AssembleReply, WritesTheArmoredLinesAnEmptyLineAndTheTagline) {
  ReplyFixture fixture;
  // An old message stands in place, so an assembly that added to it instead of replacing it would
  // fail the comparison.
  WriteFile(fixture.reply / "ABCD.001", "the old reply\r\n");
  WriteFile(fixture.reply / "ABCD.asc", GetParam().armored);
  EXPECT_EQ(Assemble(fixture.state), mw::Assembly::kDone);
  EXPECT_EQ(ReadFile(fixture.reply / "ABCD.001"), GetParam().message);
  EXPECT_FALSE(std::filesystem::exists(fixture.reply / "ABCD.asc"));
  // The whole listing is compared, so a temporary file left behind fails the case too.
  EXPECT_EQ(Entries(fixture.reply), std::vector<std::string>{"ABCD.001"});
}

const std::string kLong(300, 'L');
const std::string kMegabyte(1 << 20, 'M');

// With Ctrl-Z after bc the text ends there, and bc still gets its CR LF; with Ctrl-Z at a line
// start no empty line is added for it. The literals are split after \x1a because the d, e or b
// that follows would be read as more hex digits. The NUL case gives its length of 5, since a
// string made from the bare literal would stop at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, AssembleReply,
    testing::Values(
        AssembleCase{"lines", "a\r\nb\r\n", "a\r\nb\r\n" + kTail},
        AssembleCase{"empty armored file", "", kTail},
        AssembleCase{"last line without end", "a\r\nb", "a\r\nb\r\n" + kTail},
        AssembleCase{"lone CR and lone LF", "a\rb\nc", "a\r\nb\r\nc\r\n" + kTail},
        AssembleCase{"Ctrl-Z mid line",
                     "a\r\nbc\x1a"
                     "de\r\n",
                     "a\r\nbc\r\n" + kTail},
        AssembleCase{"Ctrl-Z at line start",
                     "a\r\n\x1a"
                     "b\r\n",
                     "a\r\n" + kTail},
        AssembleCase{"long lines whole", kLong + "\r\n" + kMegabyte + "\n",
                     kLong + "\r\n" + kMegabyte + "\r\n" + kTail},
        AssembleCase{"trailing blanks and dashes", "- a  \r\n  \r\n", "- a  \r\n  \r\n" + kTail},
        AssembleCase{"NUL bytes", std::string("a\0b\r\n", 5), std::string("a\0b\r\n", 5) + kTail}),
    testing_support::NameFromWhat());

TEST(AssembleReplyFailures, NoArmoredFileLeavesTheMessage) {
  ReplyFixture fixture;
  // The last line has no end, so even a rewrite that merely completed the lines would show.
  WriteFile(fixture.reply / "ABCD.001", "keep\r\nme");
  EXPECT_EQ(Assemble(fixture.state), mw::Assembly::kNoArmoredFile);
  EXPECT_EQ(ReadFile(fixture.reply / "ABCD.001"), "keep\r\nme");
}

TEST(AssembleReplyFailures, ReadOnlyMessageIsNotReplaced) {
  ReplyFixture fixture;
  WriteFile(fixture.reply / "ABCD.001", "keep");
  // The mode is changed after the write, which needs the file writable, and before Assemble, which
  // reads the mode.
  chmod((fixture.reply / "ABCD.001").c_str(), 0444);
  WriteFile(fixture.reply / "ABCD.asc", "armor\r\n");
  EXPECT_EQ(Assemble(fixture.state), mw::Assembly::kReadOnly);
  EXPECT_EQ(ReadFile(fixture.reply / "ABCD.001"), "keep");
  // The armored file outlives a refusal, so the armor is not lost along with the attempt.
  EXPECT_EQ(ReadFile(fixture.reply / "ABCD.asc"), "armor\r\n");
}

TEST(AssembleReplyFailures, MissingFolderOfTheMessageLeavesTheArmoredFile) {
  // nofolder is never created, so there is no place to write the message and no mode to read
  // either; Assemble ignores that second failure.
  ReplyFixture fixture("nofolder/ABCD.001");
  WriteFile(fixture.reply / "ABCD.asc", "armor\r\n");
  EXPECT_EQ(Assemble(fixture.state), mw::Assembly::kWriteFailed);
  EXPECT_EQ(ReadFile(fixture.reply / "ABCD.asc"), "armor\r\n");
}

TEST(AssembleReplyFailures, TheMessageKeepsItsMode) {
  ReplyFixture fixture;
  WriteFile(fixture.reply / "ABCD.001", "old");
  // 0640 differs from 0644, the usual result of creating a file under umask 022, and from an
  // owner-only 0600, so a newly made file with a default mode would be noticed.
  chmod((fixture.reply / "ABCD.001").c_str(), 0640);
  WriteFile(fixture.reply / "ABCD.asc", "armor\r\n");
  ASSERT_EQ(Assemble(fixture.state), mw::Assembly::kDone);
  struct stat info {};
  ASSERT_EQ(stat((fixture.reply / "ABCD.001").c_str(), &info), 0);
  // st_mode also carries the file type; the mask leaves the nine permission bits.
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST(AssembleReplyFailures, AMessageThatIsTheArmoredFileIsKept) {
  // Message and armored file are one file here. The removal that ends an ordinary assembly would
  // delete the result, so in this case the file has to stay, with the tagline added.
  ReplyFixture fixture("ABCD.asc");
  WriteFile(fixture.reply / "ABCD.asc", "armor\r\n");
  ASSERT_EQ(Assemble(fixture.state), mw::Assembly::kDone);
  EXPECT_EQ(ReadFile(fixture.reply / "ABCD.asc"), "armor\r\n" + kTail);
}

struct StripCase {
  const char* what;
  std::string message;
  std::string staged;
};

// The staging as a command runs it: the message held at the check, then
// read through that hold.
mw::Staging Stage(mw::ShellState& state) {
  // The hold comes first because StripQuotes reads through it. It is expected to succeed for a
  // missing message as well, since the tests without one also pass through here.
  EXPECT_TRUE(mw::HoldMessageFile(state));
  return mw::StripQuotes(state);
}

class StripQuotes : public testing::TestWithParam<StripCase> {};

TEST_P(StripQuotes, TakesFiveBytesOffEveryLine) {
  ReplyFixture fixture;
  WriteFile(fixture.reply / "ABCD.001", GetParam().message);
  ASSERT_EQ(Stage(fixture.state), mw::Staging::kStaged);
  EXPECT_EQ(ReadFile(fixture.reply / "work.tmp"), GetParam().staged);
  EXPECT_FALSE(std::filesystem::exists(fixture.reply / "tmp.fil"));
  // The message itself is compared byte for byte: staging reads it and leaves it as it was,
  // including what follows a Ctrl-Z.
  EXPECT_EQ(ReadFile(fixture.reply / "ABCD.001"), GetParam().message);
  struct stat info {};
  ASSERT_EQ(stat((fixture.reply / "work.tmp").c_str(), &info), 0);
  // The staged text is readable and writable by its owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// The five-byte prefix and 195 characters make a line of exactly 200.
const std::string kQuoted200 = " AB> " + std::string(195, 'q');

// Five bytes go whatever they are: 12345 becomes an empty line, 123 too, and 123456 leaves 6. A
// tab is one byte, so tab, A, B, > and blank are the five, and x remains. Lines after a Ctrl-Z are
// dropped, while the line it cuts is kept and ended with CR LF.
INSTANTIATE_TEST_SUITE_P(
    Cases, StripQuotes,
    testing::Values(
        StripCase{"quoted lines", " AB> one\r\n AB> two\r\n", "one\r\ntwo\r\n"},
        StripCase{"short and empty lines", "12345\r\n\r\n123\r\n123456\r\n", "\r\n\r\n\r\n6\r\n"},
        StripCase{"tab counts as one", "\tAB> x\r\n", "x\r\n"},
        StripCase{"last line without end", " AB> a\r\n AB> b", "a\r\nb\r\n"},
        StripCase{"lone LF lines", " AB> a\n AB> b\n", "a\r\nb\r\n"},
        StripCase{"Ctrl-Z ends the copy",
                  " AB> a\r\n AB> b\x1a"
                  "c\r\n AB> d\r\n",
                  "a\r\nb\r\n"},
        StripCase{"empty message", "", ""},
        StripCase{"200 characters", kQuoted200 + "\r\n", std::string(195, 'q') + "\r\n"},
        StripCase{"a megabyte line whole", " AB> " + kMegabyte + "\r\n", kMegabyte + "\r\n"}),
    testing_support::NameFromWhat());

TEST(StripQuotesFiles, LeftWorkingFilesAreOverwritten) {
  ReplyFixture fixture;
  WriteFile(fixture.reply / "ABCD.001", " AB> new\r\n");
  WriteFile(fixture.reply / "tmp.fil", "stale stale stale\r\n");
  // Both leftovers are longer than the five bytes of the new text, so writing over them without
  // emptying them first would leave a stale tail.
  WriteFile(fixture.reply / "work.tmp", "stale stale stale stale\r\n");
  ASSERT_EQ(Stage(fixture.state), mw::Staging::kStaged);
  EXPECT_EQ(ReadFile(fixture.reply / "work.tmp"), "new\r\n");
  EXPECT_FALSE(std::filesystem::exists(fixture.reply / "tmp.fil"));
}

TEST(StripQuotesFiles, WorkingFileThatIsAFolderFailsAndLeavesNothing) {
  ReplyFixture fixture;
  WriteFile(fixture.reply / "ABCD.001", " AB> x\r\n");
  // A folder cannot be opened for writing, which makes the creation of work.tmp fail. The other
  // working file must then be gone and the message untouched.
  std::filesystem::create_directory(fixture.reply / "work.tmp");
  EXPECT_EQ(Stage(fixture.state), mw::Staging::kFailed);
  EXPECT_FALSE(std::filesystem::exists(fixture.reply / "tmp.fil"));
  EXPECT_EQ(ReadFile(fixture.reply / "ABCD.001"), " AB> x\r\n");
}

// What is staged is the file the command checked, even where another file,
// or a link to one elsewhere, has been put under its name since.
TEST(StripQuotesFiles, StagesTheFileHeldAtTheCheckNotWhatItsNameLeadsToNow) {
  ReplyFixture fixture;
  WriteFile(fixture.reply / "ABCD.001", " AB> checked\r\n");
  WriteFile(fixture.folder / "secret", " AB> secret\r\n");
  // The hold is taken here and not through Stage, because the swap of files has to fall between
  // the check and the reading.
  ASSERT_TRUE(mw::HoldMessageFile(fixture.state));
  // Renaming changes the name and not the open file, so the hold still leads to the checked text
  // while ABCD.001 becomes free for the link.
  std::filesystem::rename(fixture.reply / "ABCD.001", fixture.folder / "moved");
  std::filesystem::create_symlink(fixture.folder / "secret", fixture.reply / "ABCD.001");
  ASSERT_EQ(mw::StripQuotes(fixture.state), mw::Staging::kStaged);
  EXPECT_EQ(ReadFile(fixture.reply / "work.tmp"), "checked\r\n");
  // A native value of -1 means nothing is held any more; another value would be a file left open
  // after the staging.
  EXPECT_EQ(mw::TakeHeldMessageFile().native, -1) << "let go once read";
}

TEST(StripQuotesFiles, MissingMessageGivesAnEmptyStagedFile) {
  ReplyFixture fixture;
  ASSERT_EQ(Stage(fixture.state), mw::Staging::kStaged);
  EXPECT_EQ(ReadFile(fixture.reply / "work.tmp"), "");
}

TEST(StripQuotesFiles, MissingReplyFolderMakesNothing) {
  ReplyFixture fixture;
  // The process steps out before the folder is removed. The parent is then current, so working
  // files made by relative name would land there, which is where the checks below look.
  std::filesystem::current_path(fixture.folder.path());
  std::filesystem::remove(fixture.reply);
  EXPECT_EQ(Stage(fixture.state), mw::Staging::kNoReplyDirectory);
  EXPECT_FALSE(std::filesystem::exists(fixture.folder / "tmp.fil"));
  EXPECT_FALSE(std::filesystem::exists(fixture.folder / "work.tmp"));
}

}  // namespace
