// The letter's ways into and out of mailwax-mm's private folder, and the
// host services they stand on.
#include "mm/letter_files.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "mm/mailwax_mm.h"
#include "platform/file_stamp_host.h"
#include "platform/file_system.h"
#include "tests/support/files.h"

namespace {

using testing_support::CurrentTempFolder;
using testing_support::Exists;
using testing_support::ReadFile;
using testing_support::WriteFile;

// Exercises the copying of a letter into a private folder, its return with LF ends, and the file
// services beneath: making, holding and emptying private folders, replacing a file while
// overwriting its old bytes, and setting file times. Tests that touch files run inside a
// CurrentTempFolder, so short relative names suffice. A descriptor opened before a removal or
// replacement shows what became of the old bytes. Letters are copied through one shared map that
// changes no byte, so any difference comes from the reshaping or line-end rules alone.
const mw::mm::ByteMap& Same() {
  static mw::mm::ByteMap map;
  mw::mm::MapNothing(map);
  return map;
}

TEST(CopyLetterInTest, ReshapesOnlyQuotedBlocksAndKeepsEveryOtherByte) {
  struct Case {
    const char* what;
    std::string letter;
    std::string copy;
  };
  const std::string long_line(70000, 'x');
  // The quoted block has a BEGIN line but no END, so nothing tells where the quote stops.
  // Reshaping from BEGIN onwards would indent the user's own reply, and the copy must therefore
  // equal the letter.
  const std::string unclosed =
      " AB> -----BEGIN PGP SIGNED MESSAGE-----\n AB> Hash: SHA256\n\nMy own reply text\nRegards\n";
  const Case cases[] = {
      {"LF ends", "a\n > -----BEGIN PGP MESSAGE-----\n > q\n > -----END PGP MESSAGE-----\nb",
       "a\n   > -----BEGIN PGP MESSAGE-----\n   > q\n   > -----END PGP MESSAGE-----\nb"},
      {"CR LF ends stay CR LF",
       "> -----BEGIN PGP MESSAGE-----\r\n>\r\n> -----END PGP MESSAGE-----\r\n",
       "   > -----BEGIN PGP MESSAGE-----\r\n>\r\n   > -----END PGP MESSAGE-----\r\n"},
      {"Ctrl-Z, NUL and 8-bit bytes are letters' bytes", std::string("\x1a\0\xe9\xb0\n", 5),
       std::string("\x1a\0\xe9\xb0\n", 5)},
      {"a line longer than the buffer",
       long_line + "\n> -----BEGIN PGP MESSAGE-----\n" + long_line +
           "\n> -----END PGP MESSAGE-----",
       long_line + "\n   > -----BEGIN PGP MESSAGE-----\n     " + long_line +
           "\n   > -----END PGP MESSAGE-----"},
      {"an unclosed block leaves the reply after it alone", unclosed, unclosed},
      {"the END of a long BEGIN line's block is read ahead past the line's rest",
       "> -----BEGIN PGP MESSAGE-----" + long_line +
           "\r\n> q\r\n> -----END PGP MESSAGE-----\r\nme\n",
       "   > -----BEGIN PGP MESSAGE-----" + long_line +
           "\r\n   > q\r\n   > -----END PGP MESSAGE-----\r\nme\n"},
      {"an empty letter", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CurrentTempFolder folder;
    WriteFile("letter", c.letter);
    ASSERT_EQ(mw::mm::CopyLetterIn("letter", "copy", "given", Same()), mw::mm::LetterCopy::kCopied);
    EXPECT_EQ(ReadFile("copy"), c.copy);
    // Both copies get the reshaped text, not one the reshaped and one the original, so that a
    // later comparison of the two shows only what an editor changed.
    EXPECT_EQ(ReadFile("given"), c.copy);
    EXPECT_EQ(ReadFile("letter"), c.letter);
    EXPECT_TRUE(mw::mm::HoldSameBytes("copy", "given"));
  }
}

// Each BEGIN line without an END would read the rest of the letter again: a
// letter of many is to take no longer than a plain one of its size.
TEST(CopyLetterInTest, ManyUnclosedBeginLinesAreReadAheadOnce) {
  CurrentTempFolder folder;
  std::string unclosed;
  // At 33 bytes a line this makes 660,000 bytes. Reading on to the end from each BEGIN would add
  // up to some 6.6 GB, against a single pass for a look-ahead that remembers its result.
  for (int i = 0; i < 20000; ++i) unclosed += " AB> -----BEGIN PGP MESSAGE-----\n";
  // This block is quoted with " > ", so its END does not close the " AB> " lines before it. Those
  // stay as they are, while this block is still found and reshaped.
  const std::string closed = " > -----BEGIN PGP MESSAGE-----\n > q\n > -----END PGP MESSAGE-----\n";
  WriteFile("letter", unclosed + closed);
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(mw::mm::CopyLetterIn("letter", "copy", "given", Same()), mw::mm::LetterCopy::kCopied);
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took.count(), 3.0);
  EXPECT_EQ(ReadFile("copy"), unclosed +
                                  "   > -----BEGIN PGP MESSAGE-----\n   > q\n"
                                  "   > -----END PGP MESSAGE-----\n");
}

TEST(CopyLetterInTest, ANewLetterGivesEmptyCopiesAndOnlyPlainFilesAreTakenIn) {
  CurrentTempFolder folder;
  // No file is called "none": a missing letter counts as a new, empty one and not as a failure.
  ASSERT_EQ(mw::mm::CopyLetterIn("none", "copy", "given", Same()), mw::mm::LetterCopy::kCopied);
  EXPECT_EQ(ReadFile("copy"), "");
  struct stat info {};
  ASSERT_EQ(stat("copy", &info), 0);
  // The copy may hold plain text, so only its owner may read it.
  EXPECT_EQ(info.st_mode & 0777u, 0600u);

  WriteFile("target", "secret\n");
  ASSERT_EQ(symlink("target", "link"), 0);
  // Nothing ever writes to the fifo, so an ordinary blocking open for reading would hang here
  // instead of being refused.
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  for (const char* name : {"link", "fifo", "."}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(mw::mm::CopyLetterIn(name, "copy2", "given2", Same()), mw::mm::LetterCopy::kNotPlain);
    // The refusal comes before any copy is made, so no empty file is left behind.
    EXPECT_FALSE(Exists("copy2"));
  }
  // A copy is new: one left in the way is not written through.
  EXPECT_EQ(mw::mm::CopyLetterIn("target", "copy", "given3", Same()), mw::mm::LetterCopy::kFailed);
  // Still the empty file of the first call. "target" is a plain file, so the name already in use
  // is what made the call fail; a write through it would have left "secret" here.
  EXPECT_EQ(ReadFile("copy"), "");
}

TEST(WriteWithLfEndsTest, EveryLineEndBecomesOneLf) {
  CurrentTempFolder folder;
  // Mixes CR LF, a lone CR, a lone LF, an empty line and a closing CR. A CR LF pair must give one
  // LF, not two, yet the empty line must survive.
  WriteFile("reply", "a\r\nb\rc\n\r\nd\r");
  WriteFile("letter", "old");
  // Set to something other than the 0600 of a private copy, so the mode checked below can be seen
  // to come from the letter being replaced.
  chmod("letter", 0640);
  ASSERT_TRUE(mw::mm::WriteWithLfEnds("reply", "back", "letter", Same()));
  EXPECT_EQ(ReadFile("back"), "a\nb\nc\n\nd\n");
  struct stat info {};
  ASSERT_EQ(stat("back", &info), 0);
  EXPECT_EQ(info.st_mode & 0777u, 0640u);
}

// mailwax.cfg copied with mailwax-mm as its editor: the user's editor, its
// first line, is kept to be run, and never one cut short.
TEST(CopyFileBytesTest, GivesTheOldFirstLineWholeOrNot) {
  for (std::size_t length : {mw::kTextMax, mw::kTextMax + 1}) {
    SCOPED_TRACE(length);
    CurrentTempFolder folder;
    // The slash and length - 1 letters make exactly `length` bytes: the first round just fits the
    // Text, the second is one byte too long.
    const std::string editor = "/" + std::string(length - 1, 'e');
    WriteFile(folder / "mailwax.cfg", editor + "\r\n/bw\\\r\n");
    mw::Text<mw::kTextMax> old_first;
    const bool copied = mw::mm::CopyFileBytes("mailwax.cfg", "copy.cfg", "mailwax-mm", &old_first);
    EXPECT_EQ(copied, length == mw::kTextMax);
    if (copied) {
      EXPECT_EQ(mw::View(old_first), editor);
    }
    // Holds in both rounds: even when the old editor line is too long and the call gives false,
    // the copy is complete. Only the first line's text is exchanged; its CR LF and the line after
    // it stay.
    EXPECT_EQ(ReadFile(folder / "copy.cfg"), "mailwax-mm\r\n/bw\\\r\n");
  }
}

TEST(HoldSameBytesTest, TellsAnyDifference) {
  CurrentTempFolder folder;
  WriteFile("a", "same\n");
  WriteFile("b", "same\n");
  // "a" is a beginning of "c", so a comparison that stopped at the end of the shorter file would
  // call them equal. That is why the pair is tried in both orders.
  WriteFile("c", "same\n.");
  WriteFile("d", "Same\n");
  EXPECT_TRUE(mw::mm::HoldSameBytes("a", "b"));
  EXPECT_FALSE(mw::mm::HoldSameBytes("a", "c"));
  EXPECT_FALSE(mw::mm::HoldSameBytes("c", "a"));
  EXPECT_FALSE(mw::mm::HoldSameBytes("a", "d"));
  EXPECT_FALSE(mw::mm::HoldSameBytes("a", "missing"));
}

TEST(PrivateFolderTest, RemovalOverwritesFilesButNoLinksTargetOrOtherName) {
  CurrentTempFolder folder;
  mw::Text<mw::kTextMax> made;
  ASSERT_TRUE(mw::CreatePrivateFolder("./", "mailwax-mm.", made));
  std::string root(mw::View(made));
  struct stat info {};
  ASSERT_EQ(stat(root.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777u, 0700u);
  ASSERT_TRUE(mw::CreateOwnFolder(root + "reply"));
  WriteFile(root + "reply/letter", "plain text");
  WriteFile("outside", "keep me");
  // A link's target is resolved from the folder the link stands in, so two steps up from reply
  // lead out of the private folder to "outside".
  ASSERT_EQ(symlink("../../outside", (root + "reply/link").c_str()), 0);
  // A second name of a file elsewhere: its bytes are that file's too.
  WriteFile("linked", "keep me too");
  // Overwriting through this name would destroy "linked" as well. Removal may only drop the name,
  // and the result still counts as wiped.
  ASSERT_EQ(link("linked", (root + "reply/hard").c_str()), 0);
  // Held open, the file shows what removal did to its bytes.
  int held = open((root + "reply/letter").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  EXPECT_EQ(mw::RemovePrivateFolder(root), mw::Wipe::kWiped);
  char bytes[10] = {};
  // The count matters: the buffer starts out as zeros, so if the file had been cut to nothing
  // instead of overwritten, the comparison below would pass without proving anything.
  EXPECT_EQ(pread(held, bytes, sizeof bytes, 0), 10);
  close(held);
  EXPECT_EQ(std::string(bytes, 10), std::string(10, '\0'));
  EXPECT_FALSE(Exists(root));
  EXPECT_EQ(ReadFile("outside"), "keep me");
  EXPECT_EQ(ReadFile("linked"), "keep me too");
}

// Only the folder the run has just made is held: another folder of the
// user's put under its name before the hold (one with files in it, one
// others may read) is not taken, so it is never emptied at the end.
TEST(PrivateFolderTest, OnlyAFreshPrivateFolderIsHeld) {
  CurrentTempFolder folder;
  mw::Text<mw::kTextMax> made;
  ASSERT_TRUE(mw::CreatePrivateFolder("./", "mailwax-mm.", made));
  mw::HeldFolder held;
  EXPECT_TRUE(mw::HoldFolder(mw::View(made), held));
  mw::ReleaseFolder(held);
  std::filesystem::create_directory("work");
  WriteFile("work/letter", "the packet's letter");
  // Made private, so that the letter inside is the only reason left to refuse it.
  chmod("work", 0700);
  EXPECT_FALSE(mw::HoldFolder("work", held));
  std::filesystem::create_directory("open");
  // This folder is empty, so its mode alone must get it refused. The mode is set outright because
  // the umask could have narrowed the one it was created with.
  chmod("open", 0755);
  EXPECT_FALSE(mw::HoldFolder("open", held));
  EXPECT_EQ(ReadFile("work/letter"), "the packet's letter");
}

TEST(ReplaceWipingOldTest, TheOldBytesAreOverwrittenOnceTheNewFileStands) {
  CurrentTempFolder folder;
  WriteFile("letter", "plain reply");
  WriteFile("new", "-----BEGIN PGP MESSAGE-----\n");
  // Opened before the replacement: the descriptor stays with the old file after the name "letter"
  // has passed to the new one.
  int held = open("letter", O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(mw::ReplaceWipingOld("new", "letter"), mw::Wipe::kWiped);
  char bytes[11] = {};
  EXPECT_EQ(pread(held, bytes, sizeof bytes, 0), 11);
  close(held);
  EXPECT_EQ(std::string(bytes, 11), std::string(11, '\0'));
  EXPECT_EQ(ReadFile("letter"), "-----BEGIN PGP MESSAGE-----\n");
  EXPECT_FALSE(Exists("new"));
}

// Runs `act` in a child as a user who may not write a file of mode 0444
// (nobody, where the tests run as root), in the current folder given to
// them; gives the child's exit code.
int AsUserBoundByModes(int (*act)()) {
  const bool root = geteuid() == 0;
  // The child needs to create, rename and remove files here, which takes write permission on the
  // folder itself.
  if (root && chown(".", 65534, 65534) != 0) return -1;
  pid_t child = fork();
  if (child == 0) {
    // Groups go first and the user id last, because once the process has given up root it may no
    // longer change its groups.
    if (root && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                 setresuid(65534, 65534, 65534) != 0)) {
      // Apart from the codes the acts return, so a failed change of user is not taken for an
      // outcome.
      _exit(100);
    }
    // Ends the child at once, without running the exit handlers or flushing the output buffers it
    // inherited from the test program.
    _exit(act());
  }
  int status = 0;
  // A child that could not be started, or that a signal ended, gives -1, which no exit code can
  // equal.
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// An old copy that cannot be opened to be overwritten (mode 0444 for a user
// bound by modes) is still replaced or removed, and that is said: never
// "wiped". What is not replaced stays.
TEST(WipeOutcomeTest, WhatCouldNotBeOverwrittenIsSaidApart) {
  struct Case {
    const char* what;
    int (*act)();
    mw::Wipe want;
  };
  const Case cases[] = {
      {"a letter that cannot be opened for writing is replaced, not wiped",
       [] {
         WriteFile("letter", "plain reply");
         WriteFile("new", "armored");
         // Mode 0444 denies even the owner an open for writing, while giving the name to another
         // file only needs write permission on the folder.
         chmod("letter", 0444);
         const mw::Wipe got = mw::ReplaceWipingOld("new", "letter");
         // Adding 10 makes the code miss the wanted one when the outcome is right but the letter's
         // bytes are not.
         return static_cast<int>(got) + (ReadFile("letter") == "armored" ? 0 : 10);
       },
       mw::Wipe::kNotWiped},
      {"a missing new file replaces nothing",
       [] {
         WriteFile("letter", "plain reply");
         const mw::Wipe got = mw::ReplaceWipingOld("missing", "letter");
         return static_cast<int>(got) + (ReadFile("letter") == "plain reply" ? 0 : 10);
       },
       mw::Wipe::kFailed},
      {"a private folder with a copy that cannot be opened for writing is removed, not wiped",
       [] {
         mw::Text<mw::kTextMax> made;
         if (!mw::CreatePrivateFolder("./", "mailwax-mm.", made)) return 20;
         std::string root(mw::View(made));
         if (!mw::CreateOwnFolder(root + "reply")) return 21;
         WriteFile(root + "reply/letter", "plain text");
         // This copy can be overwritten. One file that cannot is enough to make the outcome for
         // the whole folder "not wiped".
         WriteFile(root + "given", "plain text");
         chmod((root + "reply/letter").c_str(), 0444);
         const mw::Wipe got = mw::RemovePrivateFolder(root);
         return static_cast<int>(got) + (Exists(root) ? 10 : 0);
       },
       mw::Wipe::kNotWiped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CurrentTempFolder folder;
    EXPECT_EQ(AsUserBoundByModes(c.act), static_cast<int>(c.want));
  }
}

TEST(MarkModifiedAfterTest, MovesTheTimeIntoALaterSecond) {
  CurrentTempFolder folder;
  WriteFile("letter", "x");
  mw::FileStamp before = mw::StampFile("letter");
  ASSERT_TRUE(before.exists);
  WriteFile("letter", "y");
  ASSERT_TRUE(mw::MarkModifiedAfter("letter", before));
  // Compares whole seconds: both writes may well fall within the same one, where a watcher that
  // reads only seconds would see no change.
  EXPECT_GT(mw::StampFile("letter").modified_seconds, before.modified_seconds);
  EXPECT_FALSE(mw::MarkModifiedAfter("missing", before));
}

TEST(MarkModifiedAfterTest, LeavesATimeAlreadyLaterAndSetsOnlyTheNamedFile) {
  CurrentTempFolder folder;
  WriteFile("letter", "x");
  mw::FileStamp before = mw::StampFile("letter");
  // Five seconds ahead, so that a call which always set the stamp's second plus one would be
  // caught moving the time back.
  ASSERT_TRUE(mw::SetModifiedSeconds("letter", before.modified_seconds + 5));
  ASSERT_TRUE(mw::MarkModifiedAfter("letter", before));
  EXPECT_EQ(mw::StampFile("letter").modified_seconds, before.modified_seconds + 5);
  EXPECT_EQ(mw::StampFile("letter").modified_fraction, 0);

  // A link's time is its own: what it points to keeps its time.
  ASSERT_EQ(symlink("letter", "link"), 0);
  ASSERT_TRUE(mw::SetModifiedSeconds("link", before.modified_seconds + 9));
  // The letter keeps +5 while the link has +9, so the time was set on the link, and StampFile
  // reads the link's own time as well.
  EXPECT_EQ(mw::StampFile("letter").modified_seconds, before.modified_seconds + 5);
  EXPECT_EQ(mw::StampFile("link").modified_seconds, before.modified_seconds + 9);
  EXPECT_FALSE(mw::SetModifiedSeconds("missing", before.modified_seconds));
}

TEST(ChooseCopyNameTest, KeepsTheLettersNameWhereItCanStand) {
  struct Check {
    const char* name;
    const char* chosen;
  };
  // "tmp00001.txt" stays but "tmp.fil" does not, so beginning with "tmp" is not enough to be
  // refused. A blank, a colon, a leading "-" or "." and an empty name all give "letter.txt".
  const Check checks[] = {
      {"tmp00001.txt", "tmp00001.txt"}, {"MSG.001", "MSG.001"},    {"work.tmp", "letter.txt"},
      {"WORK", "letter.txt"},           {"tmp.fil", "letter.txt"}, {"mailwax.$$$", "letter.txt"},
      {"my letter", "letter.txt"},      {"-sta", "letter.txt"},    {"", "letter.txt"},
      {".hidden", "letter.txt"},        {"a:b", "letter.txt"},
  };
  for (const Check& check : checks) {
    EXPECT_EQ(mw::mm::ChooseCopyName(check.name), check.chosen) << check.name;
  }
}

}  // namespace
