// The PGP commands where things go wrong: no armored file, a read-only
// message, a missing reply folder, a full disk, PGP writing garbage, bad
// message files and working files left from before. The message must come
// through byte for byte and no working file may be left behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/support/pgp_folder.h"
#include "tests/support/shell_folder.h"

namespace e2e {
namespace {

const std::string kNoArmored = "PGP left no ABCD.asc: the message is unchanged. Press any key.";
const std::string kReadOnly =
    "The message file is read-only: the message is unchanged. Press any key.";
const std::string kNotWritten =
    "The new message could not be written: the message is unchanged. Press any key.";
const std::string kNoStaging =
    "Cannot make the working files in the reply folder: mailwax ends. Press any key.";

// The staging's failure is shown until a key, and then the run ends with 1.
void ExpectStagingFailure(Terminal& terminal) {
  ASSERT_TRUE(terminal.WaitForText(kNoStaging)) << terminal.ScreenText();
  terminal.Settle(300);
  ASSERT_FALSE(terminal.Exited()) << "did not wait for a key";
  terminal.Send(" ");
  ASSERT_TRUE(terminal.WaitForExit());
  EXPECT_EQ(terminal.ExitCode(), 1);
}

// A literal's bytes, NULs included.
template <size_t N>
std::string Bytes(const char (&literal)[N]) {
  return std::string(literal, N - 1);
}

// Root writes into read-only folders and enters any; where the tests run as
// root, mailwax runs as nobody, owning the test's folder.
void RunAsNobody(const ShellFolder& folder, RunOptions& options) {
  if (geteuid() != 0) return;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
    ASSERT_EQ(lchown(entry.path().c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(chown(folder.path().c_str(), 65534, 65534), 0);
  options.args.insert(options.args.begin(),
                      {"--reuid=65534", "--regid=65534", "--clear-groups", options.program});
  options.program = "/usr/bin/setpriv";
}

void Press(Terminal& terminal, char key, const std::string& typed = "Friend\r") {
  terminal.Send(std::string(1, key));
  if (key == 'e') {
    ASSERT_TRUE(terminal.WaitForText("Enter the recipients ID: ")) << terminal.ScreenText();
    terminal.Send(typed);
  }
}

TEST(NoArmoredFile, TheMessageStaysAndALineSaysSoBeforeTheMenu) {
  for (const char* mode : {"none", "exit"}) {
    for (char key : {'s', 'e', 'p'}) {
      SCOPED_TRACE(std::string(mode) + " " + key);
      PgpFolder folder;
      RunOptions options = folder.Options();
      options.env.push_back({"FAKE_PGP_MODE", mode});
      Terminal terminal;
      ASSERT_TRUE(terminal.Start(options));
      ExpectMenu(terminal, folder.config.user_id);
      Press(terminal, key);
      ASSERT_TRUE(WaitForRuns(terminal, folder.log(), 1));
      ExpectLineThenWait(terminal, kNoArmored, folder.config.user_id);
      QuitShell(terminal);
      EXPECT_EQ(ReadFile(folder.message()), ShellFolder::kMessageText);
      EXPECT_EQ(Entries(folder.reply_dir()), std::set<std::string>{"ABCD.001"});
    }
  }
}

TEST(NoArmoredFile, TheLineIsInTheConsolesColour) {
  PgpFolder folder;
  RunOptions options = folder.Options();
  options.env.push_back({"FAKE_PGP_MODE", "none"});
  Terminal terminal;
  ASSERT_TRUE(terminal.Start(options));
  ExpectMenu(terminal, folder.config.user_id);
  terminal.Send("s");
  ASSERT_TRUE(terminal.WaitFor([&] { return terminal.RowText(1).rfind(kNoArmored, 0) == 0; }))
      << terminal.ScreenText();
  for (size_t column = 1; column <= kNoArmored.size(); ++column) {
    if (kNoArmored[column - 1] == ' ') continue;
    EXPECT_EQ(terminal.CellAt(static_cast<int>(column), 1).fg, AnsiColour(10)) << column;
    EXPECT_EQ(terminal.CellAt(static_cast<int>(column), 1).bg, kDefaultColour) << column;
  }
  terminal.Send("\r");
  ExpectMenu(terminal, folder.config.user_id);
  QuitShell(terminal);
}

// PGP that writes nothing or cannot be found: each command says what
// happened on one line and waits; Decrypt opens no editor on nothing.
TEST(NoPgpOutput, TheIncomingCommandsSaySoAndLeaveNothing) {
  const std::string no_block =
      "No PGP block was found once each line lost its five-character quote prefix";
  struct Case {
    const char* name;
    const char* mode;  // of the fake; empty: no PGP where mailwax looks
  };
  const Case cases[] = {{"writes nothing", "none"}, {"exits at once", "exit"}, {"missing", ""}};
  for (const auto& c : cases) {
    for (char key : {'d', 'v', 'g'}) {
      SCOPED_TRACE(std::string(c.name) + " " + key);
      PgpFolder folder;
      RunOptions options = folder.Options();
      bool missing = *c.mode == '\0';
      if (!missing) {
        options.env.push_back({"FAKE_PGP_MODE", c.mode});
      } else {
        folder.config.pgp_dir = folder.path() + "/nowhere/";
        folder.WriteConfig();
      }
      Terminal terminal;
      ASSERT_TRUE(terminal.Start(options));
      ExpectMenu(terminal, folder.config.user_id);
      terminal.Send(std::string(1, key));
      if (missing) {
        ExpectLineThenWait(terminal,
                           "Cannot start PGP: there is no pgp.exe in the PGP folder " +
                               folder.path() + "/nowhere/. Press any key.",
                           folder.config.user_id, key == 'g' ? "\r" : " ");
      } else {
        ASSERT_TRUE(WaitForRuns(terminal, folder.log(), 1)) << terminal.ScreenText();
        // The message holds no block, and the line says so in its terms.
        ASSERT_TRUE(terminal.WaitForText(no_block)) << terminal.ScreenText();
        if (key == 'd') {
          ExpectLineThenWait(
              terminal, "PGP left no decrypted text, so there is nothing to read. Press any key.",
              folder.config.user_id);
        } else {
          ASSERT_NO_FATAL_FAILURE(AnswerCommandWait(terminal, key));
          ExpectMenu(terminal, folder.config.user_id);
        }
      }
      QuitShell(terminal);
      EXPECT_TRUE(EditorRuns(folder.log()).empty());
      EXPECT_EQ(PgpRuns(folder.log()).size(), missing ? 0u : 1u);
      EXPECT_EQ(ReadFile(folder.message()), ShellFolder::kMessageText);
      EXPECT_EQ(Entries(folder.reply_dir()), std::set<std::string>{"ABCD.001"});
    }
  }
}

TEST(ReadOnlyMessage, IsNeverReplacedAndTheArmoredFileStays) {
  // Encrypt is left out: its -w has PGP itself remove the plain text.
  for (char key : {'s', 'p'}) {
    SCOPED_TRACE(std::string(1, key));
    PgpFolder folder;
    ASSERT_EQ(chmod(folder.message().c_str(), 0444), 0);
    RunOptions options = folder.Options();
    folder.GiveOutput(options, "armored\r\n");
    Terminal terminal;
    ASSERT_TRUE(terminal.Start(options));
    ExpectMenu(terminal, folder.config.user_id);
    Press(terminal, key);
    ExpectLineThenWait(terminal, kReadOnly, folder.config.user_id);
    QuitShell(terminal);
    EXPECT_EQ(ReadFile(folder.message()), ShellFolder::kMessageText);
    EXPECT_EQ(ReadFile(folder.armored()), "armored\r\n");
    struct stat info {};
    ASSERT_EQ(stat(folder.message().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0444u);
    EXPECT_EQ(Entries(folder.reply_dir()), (std::set<std::string>{"ABCD.001", "ABCD.asc"}));
  }
}

enum class Unusable { kMissing, kAFile, kNotEnterable };

// Every command on a reply folder that cannot be entered: one line, a key,
// and no PGP run nor working file anywhere.
void ExpectNothingDoneWithReplyFolder(Unusable kind) {
  for (char key : {'s', 'e', 'p', 'd', 'v', 'g'}) {
    SCOPED_TRACE(std::string(1, key));
    PgpFolder folder;
    // The message lies outside, since its folder is the one that is gone.
    const std::string message = folder.path() + "/MSG.001";
    WriteFile(message, ShellFolder::kMessageText);
    std::filesystem::remove_all(folder.reply_dir());
    RunOptions options = folder.Options();
    options.args = {message};
    if (kind == Unusable::kAFile) WriteFile(folder.reply_dir(), "not a folder\r\n");
    if (kind == Unusable::kNotEnterable) {
      std::filesystem::create_directory(folder.reply_dir());
      RunAsNobody(folder, options);
      ASSERT_EQ(chmod(folder.reply_dir().c_str(), 0600), 0);
    }
    Terminal terminal;
    ASSERT_TRUE(terminal.Start(options));
    ExpectMenu(terminal, folder.config.user_id);
    Press(terminal, key);
    ExpectLineThenWait(terminal,
                       "Cannot enter the reply folder " + folder.reply_dir() +
                           ": nothing was done. Press any key.",
                       folder.config.user_id);
    QuitShell(terminal);
    EXPECT_TRUE(ReadFakeLog(folder.log()).empty());
    EXPECT_EQ(ReadFile(message), ShellFolder::kMessageText);
    ExpectNoWorkingFiles(folder.path());
    ExpectNoWorkingFiles(folder.base_dir());
    EXPECT_FALSE(Exists(folder.path() + "/MSG.asc"));
    chmod(folder.reply_dir().c_str(), 0755);
    if (kind == Unusable::kNotEnterable) {
      EXPECT_TRUE(Entries(folder.reply_dir()).empty());
    }
  }
}

TEST(MissingReplyFolder, EveryCommandSaysSoAndRunsNothing) {
  ExpectNothingDoneWithReplyFolder(Unusable::kMissing);
}

TEST(MissingReplyFolder, AFileOfThatNameIsNoReplyFolder) {
  ExpectNothingDoneWithReplyFolder(Unusable::kAFile);
}

// A folder without search permission exists but cannot be entered; the
// outgoing commands must find that out before PGP runs, since Encrypt's
// PGP wipes the message it was given.
TEST(MissingReplyFolder, AFolderThatCannotBeEnteredRunsNoPgp) {
  ExpectNothingDoneWithReplyFolder(Unusable::kNotEnterable);
}

TEST(MessageIsTheArmoredFile, LosesNothing) {
  PgpFolder folder;
  const std::string message = folder.reply_dir() + "/ABCD.asc";
  WriteFile(message, ShellFolder::kMessageText);
  std::filesystem::remove(folder.message());
  const std::string armored = "-----BEGIN PGP SIGNED MESSAGE-----\r\nsigned\r\n";
  RunOptions options = folder.Options();
  options.args = {message};
  folder.GiveOutput(options, armored);
  Terminal terminal;
  ASSERT_TRUE(terminal.Start(options));
  ExpectMenu(terminal, folder.config.user_id);
  terminal.Send("s");
  WaitForRunsThenMenu(terminal, folder.log(), 1, folder.config.user_id);
  QuitShell(terminal);
  // PGP read the message before it wrote its output over it.
  EXPECT_EQ(ReadFile(folder.seen()), ShellFolder::kMessageText);
  EXPECT_EQ(ReadFile(message), RewrittenMessage(armored));
  EXPECT_EQ(Entries(folder.reply_dir()), std::set<std::string>{"ABCD.asc"});
}

TEST(Garbage, FromPgpGivesNoCrashAndNoHang) {
  for (char key : {'s', 'e', 'p', 'd', 'v', 'g'}) {
    SCOPED_TRACE(std::string(1, key));
    PgpFolder folder;
    RunOptions options = folder.Options();
    options.env.push_back({"FAKE_PGP_MODE", "garbage"});
    Terminal terminal;
    ASSERT_TRUE(terminal.Start(options));
    ExpectMenu(terminal, folder.config.user_id);
    Press(terminal, key);
    ASSERT_NO_FATAL_FAILURE(RunsThenAnswer(terminal, folder.log(), key));
    ExpectMenu(terminal, folder.config.user_id);
    QuitShell(terminal);
    if (key == 's' || key == 'e' || key == 'p') {
      // The fake's garbage starts with a NUL, CR LF and a Ctrl-Z, which ends
      // the text: one line holding the NUL.
      EXPECT_EQ(ReadFile(folder.message()), RewrittenMessage(Bytes("\0\r\n")));
    } else {
      EXPECT_EQ(ReadFile(folder.message()), ShellFolder::kMessageText);
    }
    EXPECT_EQ(Entries(folder.reply_dir()), std::set<std::string>{"ABCD.001"});
  }
}

TEST(FullDisk, ARewriteThatDoesNotFitLeavesTheMessageAndTheArmoredFile) {
  PgpFolder folder;
  SmallDisk disk(folder.base_dir(), "64k");
  if (!disk.mounted()) {
    GTEST_SKIP() << "cannot mount a tmpfs for the full disk (" << disk.error()
                 << "); this test needs root and mount rights";
  }
  std::filesystem::create_directories(folder.reply_dir());
  // 4 KiB of message fits; PGP's 36 KB output fits beside it; a second copy
  // of that output, the new message, does not.
  std::string message;
  while (message.size() < 4000) message += "> a line of the reply that fills the disk a bit\r\n";
  WriteFile(folder.message(), message);
  std::string armored;
  while (armored.size() < 36000)
    armored += "Zm9vYmFyYmF6cXV4Zm9vYmFyYmF6cXV4Zm9vYmFyYmF6cXV4Zm9v\r\n";
  ASSERT_EQ(chmod(folder.message().c_str(), 0640), 0);
  for (char key : {'s', 'p'}) {
    SCOPED_TRACE(std::string(1, key));
    std::filesystem::remove(folder.armored());
    std::filesystem::remove(folder.log());
    RunOptions options = folder.Options();
    folder.GiveOutput(options, armored);
    Terminal terminal;
    ASSERT_TRUE(terminal.Start(options));
    ExpectMenu(terminal, folder.config.user_id);
    Press(terminal, key);
    ASSERT_TRUE(WaitForRuns(terminal, folder.log(), 1));
    ExpectLineThenWait(terminal, kNotWritten, folder.config.user_id);
    QuitShell(terminal);
    // The test's own premise: PGP's output did fit.
    ASSERT_EQ(ReadFile(folder.armored()), armored);
    EXPECT_EQ(ReadFile(folder.message()), message);
    struct stat info {};
    ASSERT_EQ(stat(folder.message().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(Entries(folder.reply_dir()), (std::set<std::string>{"ABCD.001", "ABCD.asc"}));
  }
}

TEST(FullDisk, StagingThatDoesNotFitEndsMailwaxAndLeavesNothing) {
  PgpFolder folder;
  SmallDisk disk(folder.base_dir(), "64k");
  if (!disk.mounted()) {
    GTEST_SKIP() << "cannot mount a tmpfs for the full disk (" << disk.error()
                 << "); this test needs root and mount rights";
  }
  std::filesystem::create_directories(folder.reply_dir());
  // 36 KB of message fits; it and its two working copies do not.
  std::string message;
  while (message.size() < 36000) message += "> -----a quoted line of a PGP block, quoted-----\r\n";
  WriteFile(folder.message(), message);
  for (char key : {'d', 'v', 'g'}) {
    SCOPED_TRACE(std::string(1, key));
    Terminal terminal;
    ASSERT_TRUE(terminal.Start(folder.Options()));
    ExpectMenu(terminal, folder.config.user_id);
    terminal.Send(std::string(1, key));
    ASSERT_NO_FATAL_FAILURE(ExpectStagingFailure(terminal));
    EXPECT_TRUE(ReadFakeLog(folder.log()).empty());
    EXPECT_EQ(ReadFile(folder.message()), message);
    EXPECT_EQ(Entries(folder.reply_dir()), std::set<std::string>{"ABCD.001"});
  }
}

TEST(ReadOnlyReplyFolder, NeitherRewriteNorStagingHarmsTheMessage) {
  for (char key : {'s', 'p', 'd', 'v', 'g'}) {
    SCOPED_TRACE(std::string(1, key));
    PgpFolder folder;
    // Left from before; it cannot be moved aside, so PGP is not run.
    WriteFile(folder.armored(), "armored\r\n");
    RunOptions options = folder.Options();
    options.env.push_back({"FAKE_PGP_MODE", "none"});
    RunAsNobody(folder, options);
    ASSERT_EQ(chmod(folder.reply_dir().c_str(), 0555), 0);
    Terminal terminal;
    ASSERT_TRUE(terminal.Start(options));
    ExpectMenu(terminal, folder.config.user_id);
    terminal.Send(std::string(1, key));
    if (key == 's' || key == 'p') {
      ExpectLineThenWait(terminal,
                         "An older " + folder.reply_dir() +
                             "/ABCD.asc cannot be moved aside: nothing was done. Press any key.",
                         folder.config.user_id);
      QuitShell(terminal);
    } else {
      ASSERT_NO_FATAL_FAILURE(ExpectStagingFailure(terminal));
    }
    EXPECT_TRUE(PgpRuns(folder.log()).empty());
    chmod(folder.reply_dir().c_str(), 0755);
    EXPECT_EQ(ReadFile(folder.message()), ShellFolder::kMessageText);
    EXPECT_EQ(ReadFile(folder.armored()), "armored\r\n");
    EXPECT_EQ(Entries(folder.reply_dir()), (std::set<std::string>{"ABCD.001", "ABCD.asc"}));
  }
}

TEST(BadMessage, OfTwoGigabytesIsStagedAsOneLongLine) {
  PgpFolder folder;
  const std::string message = folder.message();
  // One line of NUL bytes with no line end, sparse, so it costs no disk.
  const off_t size = off_t{1} << 31;
  std::filesystem::remove(message);
  WriteFile(message, "");
  ASSERT_EQ(truncate(message.c_str(), size), 0);
  const std::string space = folder.reply_dir();
  if (std::filesystem::space(space).available < (std::uintmax_t{5} << 30)) {
    GTEST_SKIP() << "the staging of 2 GiB needs 4 GiB free beside the message";
  }
  struct stat before {};
  ASSERT_EQ(stat(message.c_str(), &before), 0);
  // A PGP that reads nothing: the fake would only read the 2 GiB again.
  folder.config.pgp_dir = folder.path() + "/none/";
  std::filesystem::create_directories(folder.config.pgp_dir);
  std::filesystem::create_symlink("/bin/true", folder.config.pgp_dir + "pgp");
  folder.WriteConfig();
  Terminal terminal;
  ASSERT_TRUE(terminal.Start(folder.Options()));
  ExpectMenu(terminal, folder.config.user_id);
  terminal.Send("v");
  ASSERT_TRUE(terminal.WaitForText("Press Any Key To Continue:", 90000)) << terminal.ScreenText();
  struct stat staged {};
  ASSERT_EQ(stat((folder.reply_dir() + "/work.tmp").c_str(), &staged), 0);
  EXPECT_EQ(staged.st_size, size - 5 + 2);
  EXPECT_FALSE(Exists(folder.reply_dir() + "/tmp.fil"));
  terminal.Send(" ");
  ExpectMenu(terminal, folder.config.user_id);
  QuitShell(terminal);
  struct stat after {};
  ASSERT_EQ(stat(message.c_str(), &after), 0);
  // Never written: the same size, time and (sparse) blocks.
  EXPECT_EQ(after.st_size, before.st_size);
  EXPECT_EQ(after.st_blocks, before.st_blocks);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(Entries(folder.reply_dir()), std::set<std::string>{"ABCD.001"});
}

TEST(EndingInAWait, LeavesNoWorkingFileAndTheMessageWhole) {
  struct Case {
    const char* name;
    char key;
    const char* shown;  // the wait has begun once this is on the screen
  };
  const Case cases[] = {
      {"Verify's key", 'v', "Press Any Key To Continue:"},
      {"Get's Enter", 'g', "PGP took the key"},
      {"Encrypt's recipient", 'e', "Enter the recipients ID: "},
  };
  for (const auto& c : cases) {
    for (bool hangup : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (hangup ? ", hangup" : ", Ctrl-C"));
      PgpFolder folder;
      RunOptions options = folder.Options();
      options.env.push_back({"FAKE_PGP_SAY", "PGP took the key"});
      Terminal terminal;
      ASSERT_TRUE(terminal.Start(options));
      ExpectMenu(terminal, folder.config.user_id);
      terminal.Send(std::string(1, c.key));
      ASSERT_TRUE(terminal.WaitForText(c.shown)) << terminal.ScreenText();
      if (c.key != 'e') {
        ASSERT_TRUE(WaitForRuns(terminal, folder.log(), 1));
      }
      if (hangup) {
        terminal.Hangup();
      } else {
        // Get shows nothing once it waits, and a Ctrl-C typed while the
        // shell still waits on PGP is ignored, as system(3) does: repeat it
        // until it lands.
        for (int tries = 0; tries < 50 && !terminal.Exited(); ++tries) {
          terminal.Send("\x03");
          terminal.WaitForExit(100);
        }
      }
      ASSERT_TRUE(terminal.WaitForExit());
      if (!hangup) {
        EXPECT_EQ(terminal.ExitCode(), 255);
      }
      EXPECT_EQ(PgpRuns(folder.log()).size(), c.key == 'e' ? 0u : 1u);
      EXPECT_EQ(ReadFile(folder.message()), ShellFolder::kMessageText);
      // A hangup ends the program by its signal, where no clean-up runs; the
      // working files are private and the next staging replaces them.
      if (!hangup) {
        EXPECT_EQ(Entries(folder.reply_dir()), std::set<std::string>{"ABCD.001"});
      }
    }
  }
}

TEST(RelativeMessagePath, WhoseFolderIsMissingBelowTheReplyFolderIsNotWritten) {
  PgpFolder folder;
  std::filesystem::create_directories(folder.path() + "/sub");
  WriteFile(folder.path() + "/sub/ABCD.001", ShellFolder::kMessageText);
  // Left from before in the reply folder: moved aside, never taken for PGP's output.
  WriteFile(folder.armored(), "armored\r\n");
  RunOptions options = folder.Options();
  options.args = {"sub\\ABCD.001"};
  options.env.push_back({"FAKE_PGP_MODE", "none"});
  Terminal terminal;
  ASSERT_TRUE(terminal.Start(options));
  ExpectMenu(terminal, folder.config.user_id);
  terminal.Send("s");
  ASSERT_TRUE(terminal.WaitForText("An older ABCD.asc is now ABCD.o01")) << terminal.ScreenText();
  ASSERT_TRUE(terminal.WaitForText("Press any key to go on.")) << terminal.ScreenText();
  terminal.Send(" ");
  ASSERT_TRUE(WaitForRuns(terminal, folder.log(), 1));
  ExpectLineThenWait(terminal, kNoArmored, folder.config.user_id);
  QuitShell(terminal);
  EXPECT_EQ(PgpRuns(folder.log())[0].cwd, folder.path());
  EXPECT_EQ(ReadFile(folder.path() + "/sub/ABCD.001"), ShellFolder::kMessageText);
  EXPECT_EQ(ReadFile(folder.reply_dir() + "/ABCD.o01"), "armored\r\n");
  EXPECT_EQ(Entries(folder.reply_dir()), (std::set<std::string>{"ABCD.001", "ABCD.o01"}));
  EXPECT_FALSE(Exists(folder.reply_dir() + "/sub"));
}

// Message files the incoming commands must read without harm; the expected
// work.tmp is every line without its first five bytes, ended by CR LF.
TEST(BadMessage, IsStagedWholeAndLeftUnchanged) {
  const std::string megabyte(1 << 20, 'm');
  const std::string line300(300, 'l');
  struct Case {
    const char* name;
    std::string message;
    std::string staged;
  };
  const Case cases[] = {
      {"0 bytes", "", ""},
      {"NUL bytes", Bytes("12345a\0b\r\n\0\0\0\0\0\0z\r\n"), Bytes("a\0b\r\n\0z\r\n")},
      {"a Ctrl-Z ends it", "12345one\r\n12345tw\x1ao\r\n12345three\r\n", "one\r\ntw\r\n"},
      {"a Ctrl-Z at a line start",
       "12345one\r\n\x1a"
       "12345two\r\n",
       "one\r\n"},
      {"a Ctrl-Z first",
       "\x1a"
       "12345two\r\n",
       ""},
      {"lone CRs", "12345one\r12345two\r", "one\r\ntwo\r\n"},
      {"lone LFs", "12345one\n12345two\n", "one\r\ntwo\r\n"},
      {"CR CR LF", "12345a\r\r\n", "a\r\n\r\n"},
      {"mixed line ends", "12345a\r\n12345b\n12345c\r12345d", "a\r\nb\r\nc\r\nd\r\n"},
      {"a last line without a line end", "12345one\r\n12345two", "one\r\ntwo\r\n"},
      {"a 300-character line", "12345" + line300 + "\r\n", line300 + "\r\n"},
      {"a megabyte line", "> > " + megabyte + "\r\n12345end\r\n",
       megabyte.substr(1) + "\r\nend\r\n"},
      {"a megabyte line without a line end", "12345" + megabyte, megabyte + "\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (char key : {'d', 'v', 'g'}) {
      SCOPED_TRACE(std::string(1, key));
      PgpFolder folder;
      WriteFile(folder.message(), c.message);
      Terminal terminal;
      ASSERT_TRUE(terminal.Start(folder.Options()));
      ExpectMenu(terminal, folder.config.user_id);
      terminal.Send(std::string(1, key));
      ASSERT_NO_FATAL_FAILURE(RunsThenAnswer(terminal, folder.log(), key));
      ExpectMenu(terminal, folder.config.user_id);
      QuitShell(terminal);
      std::vector<FakeRun> runs = PgpRuns(folder.log());
      ASSERT_EQ(runs.size(), 1u);
      EXPECT_EQ(runs[0].facts["input_found"], "yes");
      std::string seen = ReadFile(folder.seen());
      EXPECT_TRUE(seen == c.staged) << "work.tmp of " << seen.size() << " bytes, want "
                                    << c.staged.size() << ": " << seen.substr(0, 60);
      EXPECT_TRUE(ReadFile(folder.message()) == c.message);
      EXPECT_EQ(Entries(folder.reply_dir()), std::set<std::string>{"ABCD.001"});
    }
  }
}

TEST(LeftFromBefore, WorkingFilesAreOverwrittenAndThenGone) {
  const std::string old = std::string(5000, 'o') + "\r\nold contents\r\n";
  // Upper-case names as files copied from DOS arrive: the same files. An old
  // work is PGP's output name: Decrypt and Verify keep it aside as work.o01.
  for (const std::string name : {"tmp.fil", "work.tmp", "work", "TMP.FIL", "WORK.TMP", "WORK"}) {
    for (char key : {'d', 'v', 'g'}) {
      SCOPED_TRACE(name + " " + key);
      PgpFolder folder;
      WriteFile(folder.reply_dir() + "/" + name, old);
      Terminal terminal;
      ASSERT_TRUE(terminal.Start(folder.Options()));
      ExpectMenu(terminal, folder.config.user_id);
      terminal.Send(std::string(1, key));
      bool output_name = name == "work" || name == "WORK";
      bool aside = output_name && key != 'g';
      if (aside) {
        ASSERT_TRUE(terminal.WaitForText(
            "An older work is now work.o01: only what PGP writes in this run is taken."))
            << terminal.ScreenText();
        ASSERT_TRUE(terminal.WaitForText("Press any key to go on.")) << terminal.ScreenText();
        EXPECT_TRUE(PgpRuns(folder.log()).empty());
        terminal.Send(" ");
      }
      ASSERT_NO_FATAL_FAILURE(RunsThenAnswer(terminal, folder.log(), key));
      ExpectMenu(terminal, folder.config.user_id);
      QuitShell(terminal);
      // PGP finds work.tmp under the name its words give, holding the staged
      // block of this run, not the old bytes.
      std::vector<FakeRun> runs = PgpRuns(folder.log());
      ASSERT_EQ(runs.size(), 1u);
      EXPECT_EQ(runs[0].facts["input_found"], "yes");
      EXPECT_EQ(ReadFile(folder.seen()), " there,\r\nis the reply.\r\n");
      EXPECT_EQ(ReadFile(folder.message()), ShellFolder::kMessageText);
      std::set<std::string> left = {"ABCD.001"};
      // Get makes no work file, so one of the user's own stays.
      if (key == 'g' && output_name) left.insert(name);
      if (aside) left.insert("work.o01");
      EXPECT_EQ(Entries(folder.reply_dir()), left);
      if (key == 'g' && output_name) {
        EXPECT_EQ(ReadFile(folder.reply_dir() + "/" + name), old);
      }
      if (aside) {
        EXPECT_EQ(ReadFile(folder.reply_dir() + "/work.o01"), old);
      }
    }
  }
}

TEST(LeftFromBefore, WorkingFileNamesHeldByFolders) {
  struct Case {
    const char* name;
    std::string folder_name;
    bool ends;  // the staging cannot be made: mailwax ends
  };
  const Case cases[] = {
      {"tmp.fil", "tmp.fil", true},
      {"work.tmp", "work.tmp", true},
      {"work", "work", false},
  };
  for (const auto& c : cases) {
    for (char key : {'d', 'v', 'g'}) {
      SCOPED_TRACE(std::string(c.name) + " " + key);
      PgpFolder folder;
      std::filesystem::create_directory(folder.reply_dir() + "/" + c.folder_name);
      WriteFile(folder.reply_dir() + "/" + c.folder_name + "/inside", "kept\r\n");
      Terminal terminal;
      ASSERT_TRUE(terminal.Start(folder.Options()));
      ExpectMenu(terminal, folder.config.user_id);
      terminal.Send(std::string(1, key));
      if (c.ends) {
        ASSERT_NO_FATAL_FAILURE(ExpectStagingFailure(terminal));
        EXPECT_TRUE(ReadFakeLog(folder.log()).empty());
      } else {
        // Moved aside, folder and all, where PGP would write work.
        if (key != 'g') {
          ASSERT_TRUE(terminal.WaitForText("Press any key to go on.")) << terminal.ScreenText();
          terminal.Send(" ");
        }
        ASSERT_NO_FATAL_FAILURE(RunsThenAnswer(terminal, folder.log(), key));
        ExpectMenu(terminal, folder.config.user_id);
        QuitShell(terminal);
      }
      std::string kept_as = !c.ends && key != 'g' ? "work.o01" : c.folder_name;
      EXPECT_EQ(ReadFile(folder.message()), ShellFolder::kMessageText);
      EXPECT_EQ(Entries(folder.reply_dir()), (std::set<std::string>{"ABCD.001", kept_as}));
      EXPECT_EQ(ReadFile(folder.reply_dir() + "/" + kept_as + "/inside"), "kept\r\n");
    }
  }
}

}  // namespace
}  // namespace e2e
