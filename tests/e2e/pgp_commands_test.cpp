// The six PGP commands of the real mailwax with the recording fake PGP and
// editor: the words PGP is given, the folder it runs in, the message as the
// outgoing commands rewrite it, what PGP finds in work.tmp, and the prompts
// and waits around each run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/support/pgp_folder.h"
#include "tests/support/screen_texts.h"
#include "tests/support/shell_folder.h"

namespace e2e {
namespace {

// "@" at the start stands for the test's folder, "$" for the message path.
std::string Expand(const std::string& text, const ShellFolder& folder, const std::string& message) {
  // The "$" counts only as the whole word, and "@" only as the first character, so an ID such as
  // "<a@b>" and a folder such as "C:@\dos\" come back as they are.
  if (text == "$") return message;
  if (!text.empty() && text[0] == '@') return folder.path() + text.substr(1);
  return text;
}

// Takes a command from its key to the menu's return. `typed` goes to the
// recipient prompt of Encrypt.
void RunCommand(Terminal& terminal, const ShellFolder& folder, char key,
                const std::string& typed = "\r") {
  // The log only grows during a test, so the runs already in it are counted before the key goes
  // out. Waiting for one more than that lets a test call this several times in a row.
  size_t before = ReadFakeLog(folder.log()).size();
  terminal.Send(std::string(1, key));
  if (key == 'e' || key == 'E') {
    ASSERT_TRUE(terminal.WaitForText("Enter the recipients ID: ")) << terminal.ScreenText();
    terminal.Send(typed);
  }
  // These three stop for the user after PGP has run, so they need an answer before the menu comes
  // back. The other commands, the editor's among them, add one run to the log and redraw by
  // themselves.
  if (key == 'd' || key == 'v' || key == 'g') {
    // A fatal failure inside a called function leaves only that function. The wrapper makes this
    // one return as well, instead of going on to look for a menu that never came.
    ASSERT_NO_FATAL_FAILURE(RunsThenAnswer(terminal, folder.log(), key, before));
  } else {
    ASSERT_TRUE(WaitForRunsThenRedraw(terminal, folder.log(), before + 1)) << terminal.ScreenText();
  }
  ExpectMenu(terminal, folder.config.user_id);
}

// Each case starts a fresh shell, runs one command and compares the whole word list, so a missing,
// extra or reordered word fails. The same run then shows which folder PGP ran in and what became
// of the message.
TEST(PgpTails, EachCommandHandsPgpItsWordsInTheRightFolder) {
  // What the fake leaves as its output. Since its lines already end in CR LF, the same text serves
  // below as the lines expected in the rewritten message.
  const std::string armored =
      "-----BEGIN PGP MESSAGE-----\r\nAAAA\r\n-----END PGP MESSAGE-----\r\n";
  struct Case {
    const char* name;
    char key;
    std::string user_id;
    std::vector<std::string> words;  // "$" message path, "@" folder
    std::string typed = "\r";        // at the recipient prompt
    std::string pgp_dir = {};        // empty: <folder>/pgp/
    std::string program = {};        // where the fake lies, if not <folder>/pgp/pgp
    int tail_length = 0;             // user ID filled up so the tail is this long
  };
  // Fields are filled by position, so a case that sets a later one must spell out the earlier
  // ones: "\r" and "" there are just the defaults. Runs of blanks in an ID or a recipient vanish
  // in the expected words, as "Dear Old  Friend" gives three words and no empty one.
  const Case cases[] = {
      {"sign", 's', "Sender", {"-sta", "$", "-u", "Sender"}},
      {"sign, upper-case key", 'S', "Sender", {"-sta", "$", "-u", "Sender"}},
      {"encrypt", 'e', "Sender", {"-seaw", "$", "Friend", "-u", "Sender"}, "Friend\r"},
      {"encrypt, empty recipient", 'e', "Sender", {"-seaw", "$", "-u", "Sender"}, "\r"},
      {"encrypt, recipient with blanks",
       'e',
       "Sender",
       {"-seaw", "$", "Dear", "Old", "Friend", "-u", "Sender"},
       "Dear Old  Friend\r"},
      {"post", 'p', "Sender", {"-kxa", "Sender", "$"}},
      {"sign, empty ID", 's', "", {"-sta", "$", "-u"}},
      {"encrypt, empty ID", 'e', "", {"-seaw", "$", "Friend", "-u"}, "Friend\r"},
      {"post, empty ID", 'p', "", {"-kxa", "$"}},
      {"sign, ID with blanks",
       's',
       "Ann  Marie Smith",
       {"-sta", "$", "-u", "Ann", "Marie", "Smith"}},
      {"post, ID with blanks", 'p', "Ann Smith <a@b>", {"-kxa", "Ann", "Smith", "<a@b>", "$"}},
      {"sign, tail of 200", 's', "L", {"-sta", "$", "-u", "L"}, "\r", "", "", 200},
      {"sign, tail of 255", 's', "L", {"-sta", "$", "-u", "L"}, "\r", "", "", 255},
      {"post, tail of 255", 'p', "L", {"-kxa", "L", "$"}, "\r", "", "", 255},
      {"PGP folder without a closing slash",
       's',
       "Sender",
       {"-sta", "$", "-u", "Sender"},
       "\r",
       "@/pgpdir",
       "@/pgpdirpgp"},
      {"PGP folder as DOS names it",
       's',
       "Sender",
       {"-sta", "$", "-u", "Sender"},
       "\r",
       "C:@\\dos\\"},
      {"decrypt", 'd', "Sender", {"work.tmp"}},
      {"verify", 'v', "Sender", {"work.tmp"}},
      {"get", 'g', "Sender", {"-ka", "@/bw/reply\\work.tmp"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PgpFolder folder;
    const std::string message = folder.message();
    folder.config.user_id = c.user_id;
    std::vector<std::string> words;
    for (const auto& w : c.words) words.push_back(Expand(w, folder, message));
    // The message path differs in length from one test folder to the next, so the ID's length has
    // to be worked out here. With a path of 50 bytes, Post's " -kxa L <path>" takes 58; for a tail
    // of 255 the ID grows by 197, from 1 to 198 characters.
    if (c.tail_length > 0) {
      // The tail is every word joined by single blanks, after a blank.
      std::string tail;
      for (const auto& w : words) tail += " " + w;
      int fill = c.tail_length - static_cast<int>(tail.size());
      // A very long test folder could use up the tail alone. Stopping here keeps a negative fill
      // from turning into a huge size in the cast below.
      ASSERT_GT(fill, 0);
      // Blanks inside the ID: each word must still reach PGP whole.
      std::string id = c.user_id + std::string(static_cast<size_t>(fill), 'x');
      // Letters are replaced, not added to, so the length just worked out still holds. An ID of
      // 198 characters gets blanks at 40, 90, 140 and 190, which makes words of 40, 49, 49, 49 and
      // 7.
      for (size_t at = 40; at < id.size(); at += 50) id[at] = ' ';
      folder.config.user_id = id;
      words.clear();
      for (const auto& w : c.words) {
        // The comparison uses the case's own short ID, as it stands in the table. Where it is
        // found, the pieces of the long ID go in at the same place in the list.
        if (w != c.user_id) {
          words.push_back(Expand(w, folder, message));
          continue;
        }
        std::string word;
        // The added blank ends the last word, which would otherwise never be pushed. Two blanks in
        // a row give no empty word, because an empty one is skipped.
        for (char ch : id + " ") {
          if (ch != ' ') {
            word += ch;
          } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
          }
        }
      }
    }
    if (!c.pgp_dir.empty()) {
      std::string dir = Expand(c.pgp_dir, folder, message);
      // Expand leaves this form alone since "@" is not first. Dropping the three characters "C:@"
      // and putting the path after the drive turns it into, say, "C:/t\dos\" for a folder /t.
      if (dir.rfind("C:@", 0) == 0) dir = "C:" + folder.path() + dir.substr(3);
      folder.config.pgp_dir = dir;
      std::string program = c.program.empty() ? "" : Expand(c.program, folder, message);
      // Without a program of its own a case means the DOS-style folder, whose file lies at dos/pgp
      // on the real disk. The case without a closing slash names "@/pgpdirpgp" instead: the
      // program's name is joined straight to the folder as configured.
      if (program.empty()) program = folder.path() + "/dos/pgp";
      LinkFake("fake_pgp", program);
    }
    // The user ID and PGP folder must be final before this, and the shell is started only
    // afterwards.
    folder.WriteConfig();
    RunOptions options = folder.Options();
    folder.GiveOutput(options, armored);
    Terminal terminal;
    ASSERT_TRUE(terminal.Start(options));
    ExpectMenu(terminal, folder.config.user_id);
    RunCommand(terminal, folder, c.key, c.typed);
    std::vector<FakeRun> runs = PgpRuns(folder.log());
    // Fatal, because the lines below read runs[0], which an empty list does not have.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(Words(runs[0]), words);
    bool outgoing = c.key == 's' || c.key == 'S' || c.key == 'e' || c.key == 'p';
    // The outgoing commands run PGP where the shell was started; the
    // incoming ones in the reply folder, which they enter first.
    EXPECT_EQ(runs[0].cwd, outgoing ? folder.path() : folder.reply_dir());
    QuitShell(terminal);
    if (outgoing) {
      // PGP's output has been taken into the message, so the .asc file must be gone too. For the
      // incoming commands the message must be byte for byte what it was.
      EXPECT_EQ(ReadFile(message), RewrittenMessage(armored));
      EXPECT_FALSE(Exists(folder.armored()));
    } else {
      EXPECT_EQ(ReadFile(message), ShellFolder::kMessageText);
    }
    // Both folders are searched, since the outgoing and the incoming commands work in different
    // ones.
    ExpectNoWorkingFiles(folder.reply_dir());
    ExpectNoWorkingFiles(folder.path());
  }
}

// The counterpart of the 255-byte cases above: one byte more and PGP is not started at all. The
// user gets a line and a wait, and neither the message nor an older .asc file is touched.
TEST(PgpTails, ATailLongerThan255RunsNothingAndSaysSo) {
  struct Case {
    const char* name;
    char key;
    // Post has two blanks in a row because the ID goes between them. Only the length is used, so
    // the ID need not be put in its place.
    std::string fixed;  // the tail without the user ID, "$" the message path
    std::string typed = "\r";
  };
  const Case cases[] = {
      {"sign", 's', " -sta $ -u "},
      {"encrypt", 'e', " -seaw $ Friend -u ", "Friend\r"},
      {"post", 'p', " -kxa  $"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PgpFolder folder;
    std::string fixed = c.fixed;
    fixed.replace(fixed.find('$'), 1, folder.message());
    // Makes the tail exactly 256 bytes. For Post with a path of 50 bytes the fixed part is 57, so
    // the ID gets 199 characters. There are no blanks in it, so nothing can shorten it on the way.
    folder.config.user_id = std::string(256 - fixed.size(), 'i');
    folder.WriteConfig();
    // An output file from an earlier run. Finding it whole at the end shows that the refusal comes
    // before any clearing away of old output.
    WriteFile(folder.armored(), "left from before\r\n");
    Terminal terminal;
    ASSERT_TRUE(terminal.Start(folder.Options()));
    ExpectMenu(terminal, folder.config.user_id);
    terminal.Send(std::string(1, c.key));
    if (c.key == 'e') {
      ASSERT_TRUE(terminal.WaitForText("Enter the recipients ID: "));
      terminal.Send(c.typed);
    }
    ExpectLineThenWait(terminal,
                       "The PGP command line would be too long: the message is unchanged. "
                       "Press any key.",
                       folder.config.user_id);
    EXPECT_TRUE(ReadFakeLog(folder.log()).empty());
    QuitShell(terminal);
    EXPECT_EQ(ReadFile(folder.message()), ShellFolder::kMessageText);
    EXPECT_EQ(ReadFile(folder.armored()), "left from before\r\n");
  }
}

// A relative message path is made whole at the start, so the commands find
// the message wherever the one before left the current folder.
TEST(PgpTails, ARelativeMessagePathIsMadeWholeAtTheStart) {
  PgpFolder folder;
  // The start folder gets a file with the message's name. A command that looked for the bare name
  // there would read or rewrite this one, and the last checks would show it.
  const std::string decoy = "the start folder's file of the same name\r\n";
  WriteFile(folder.path() + "/ABCD.001", decoy);
  RunOptions options = folder.Options();
  // Relative to the folder the shell starts in. From the reply folder, where Verify leaves the
  // shell, the same words would name nothing.
  options.args = {"bw/reply/ABCD.001"};
  const std::string armored = "-----BEGIN PGP SIGNED MESSAGE-----\r\nsigned\r\n";
  folder.GiveOutput(options, armored);
  Terminal terminal;
  ASSERT_TRUE(terminal.Start(options));
  ExpectMenu(terminal, folder.config.user_id);
  // Verify enters the reply folder; Sign then still names the message.
  RunCommand(terminal, folder, 'v');
  RunCommand(terminal, folder, 's');
  // This one runs the editor, not PGP. The log holds runs of both fakes, so RunCommand can wait
  // for it in the same way, and the two kinds are told apart below.
  RunCommand(terminal, folder, 'r');
  QuitShell(terminal);
  std::vector<FakeRun> runs = PgpRuns(folder.log());
  ASSERT_EQ(runs.size(), 2u);
  // Sign ran in the reply folder only because Verify had gone there before it. Started first, it
  // would have run in the start folder, as the table of the first test expects.
  EXPECT_EQ(runs[1].cwd, folder.reply_dir());
  EXPECT_EQ(Words(runs[1]),
            (std::vector<std::string>{"-sta", folder.message(), "-u", "Test", "User"}));
  std::vector<FakeRun> editor = EditorRuns(folder.log());
  ASSERT_EQ(editor.size(), 1u);
  EXPECT_EQ(Words(editor[0]), std::vector<std::string>{folder.message()});
  EXPECT_EQ(ReadFile(folder.message()), RewrittenMessage(armored));
  EXPECT_EQ(ReadFile(folder.path() + "/ABCD.001"), decoy);
  ExpectNoWorkingFiles(folder.path());
}

// One that would be over 255 bytes once whole is refused before any screen.
TEST(PgpTails, ARelativeMessagePathTooLongOnceWholeIsRefusedAtOnce) {
  PgpFolder folder;
  RunOptions options = folder.Options();
  // 254 bytes are within the limit by themselves; the test folder's path and a slash in front take
  // the whole path past 255.
  options.args = {std::string(255 - 1, 'x')};
  Terminal terminal;
  ASSERT_TRUE(terminal.Start(options));
  ASSERT_TRUE(terminal.WaitForExit()) << terminal.ScreenText();
  EXPECT_EQ(terminal.ExitCode(), 1);
  // The output is compared in full, not searched, so a menu or any other screen drawn before the
  // refusal would fail the test.
  EXPECT_EQ(terminal.Output(),
            "mailwax: the message file's path cannot be made whole from the current folder: "
            "give its whole path\r\n");
  EXPECT_TRUE(ReadFakeLog(folder.log()).empty());
}

// Encrypt's PGP wipes the message it was given; when its output is not in
// the reply folder, mailwax must not call the message unchanged.
TEST(PgpTails, AnEncryptWhoseOutputLiesElsewhereSaysTheMessageIsGone) {
  PgpFolder folder;
  // A message outside the reply folder: PGP writes its output beside it.
  const std::string message = folder.path() + "/ABCD.001";
  WriteFile(message, "a reply kept outside the reply folder\r\n");
  RunOptions options = folder.Options();
  options.args = {message};
  Terminal terminal;
  ASSERT_TRUE(terminal.Start(options));
  ExpectMenu(terminal, folder.config.user_id);
  terminal.Send("e");
  ASSERT_TRUE(terminal.WaitForText("Enter the recipients ID: "));
  terminal.Send("Friend\r");
  // RunCommand does not fit here: it expects the menu to come back by itself, while this run ends
  // in a line that waits for a key.
  ASSERT_TRUE(WaitForRuns(terminal, folder.log(), 1));
  ExpectLineThenWait(terminal,
                     "PGP left no ABCD.asc here, and the message file is gone. Press any key.",
                     folder.config.user_id);
  QuitShell(terminal);
  EXPECT_FALSE(Exists(message));
  EXPECT_TRUE(Exists(folder.path() + "/ABCD.asc")) << "the reply, encrypted, beside where it was";
}

// The outgoing commands share one rule for the rewrite, so each form of PGP's output is tried with
// all three. Whatever ends the lines in the .asc file, the message must hold them with CR LF, and
// a last line without an end gets one.
TEST(Rewrite, TheMessageBecomesTheArmoredLinesAnEmptyLineAndTheTagline) {
  const std::string line300(300, 'w');
  const std::string megabyte(1 << 20, 'M');
  struct Case {
    const char* name;
    std::string armored;  // as PGP leaves it
    std::string lines;    // its lines, each ended by CR LF
  };
  // Ctrl-Z is the byte 0x1A, the DOS mark for the end of a text file; it and what follows are
  // dropped, but the line begun before it is kept and ended. The NUL case gives its length of 5,
  // since a plain literal would stop at the NUL and leave only "a".
  const Case cases[] = {
      {"CR LF lines", "one\r\ntwo\r\n", "one\r\ntwo\r\n"},
      {"LF lines, as gpg writes", "one\ntwo\n", "one\r\ntwo\r\n"},
      {"lone CRs", "one\rtwo\r", "one\r\ntwo\r\n"},
      {"last line without a line end", "one\r\ntwo", "one\r\ntwo\r\n"},
      {"empty lines kept", "\r\n\r\nthree\r\n\r\n", "\r\n\r\nthree\r\n\r\n"},
      {"empty", "", ""},
      {"Ctrl-Z ends it", "one\r\ntw\x1ao\r\nthree\r\n", "one\r\ntw\r\n"},
      {"Ctrl-Z at a line start", "one\r\n\x1atwo\r\n", "one\r\n"},
      {"a 300-character line whole", "a\r\n" + line300 + "\r\nb\r\n",
       "a\r\n" + line300 + "\r\nb\r\n"},
      {"a megabyte line whole", "a\n" + megabyte + "\nb\n", "a\r\n" + megabyte + "\r\nb\r\n"},
      {"a megabyte line without a line end", megabyte, megabyte + "\r\n"},
      {"NUL bytes kept", std::string("a\0b\r\n", 5), std::string("a\0b\r\n", 5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (char key : {'s', 'e', 'p'}) {
      SCOPED_TRACE(std::string(1, key));
      PgpFolder folder;
      RunOptions options = folder.Options();
      folder.GiveOutput(options, c.armored);
      Terminal terminal;
      ASSERT_TRUE(terminal.Start(options));
      ExpectMenu(terminal, folder.config.user_id);
      // Only Encrypt asks for a recipient; Sign and Post ignore the typed text.
      RunCommand(terminal, folder, key, "Friend\r");
      QuitShell(terminal);
      // Compared inside EXPECT_TRUE so that a failure prints two sizes. EXPECT_EQ would print both
      // texts, which for the megabyte cases would bury the report.
      EXPECT_TRUE(ReadFile(folder.message()) == RewrittenMessage(c.lines))
          << "message of " << ReadFile(folder.message()).size() << " bytes, want "
          << RewrittenMessage(c.lines).size();
      EXPECT_FALSE(Exists(folder.armored()));
      ExpectNoWorkingFiles(folder.reply_dir());
    }
  }
}

TEST(Rewrite, AMessagePathAsDosWritesItGoesToPgpUnchangedAndIsRewritten) {
  PgpFolder folder;
  std::string dos = "C:" + folder.message();
  // A message at /t/ABCD.001 is thus given to the shell as C:\t\ABCD.001.
  for (char& ch : dos) {
    if (ch == '/') ch = '\\';
  }
  RunOptions options = folder.Options();
  options.args = {dos};
  folder.GiveOutput(options, "signed\r\n");
  Terminal terminal;
  ASSERT_TRUE(terminal.Start(options));
  ExpectMenu(terminal, folder.config.user_id);
  RunCommand(terminal, folder, 's');
  QuitShell(terminal);
  std::vector<FakeRun> runs = PgpRuns(folder.log());
  ASSERT_EQ(runs.size(), 1u);
  // PGP must get the path in the form the user gave it, while mailwax itself has to find the same
  // file on the disk. The next check reads it by its real path.
  EXPECT_EQ(Words(runs[0]), (std::vector<std::string>{"-sta", dos, "-u", "Test", "User"}));
  EXPECT_EQ(ReadFile(folder.message()), RewrittenMessage("signed\r\n"));
  // The message is the only entry left: no .asc file, no temporary file, and no stray file with
  // backslashes in its name.
  EXPECT_EQ(Entries(folder.reply_dir()), std::set<std::string>{"ABCD.001"});
}

TEST(Rewrite, ATemporaryNameLeftByAKilledRun) {
  struct Case {
    const char* name;
    bool as_folder;
    bool rewritten;
  };
  const Case cases[] = {
      {"a file: replaced", false, true},
      {"a folder: left alone, since each run writes a new name", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PgpFolder folder;
    const std::string left = folder.reply_dir() + "/mailwax.$$$";
    if (c.as_folder) {
      std::filesystem::create_directory(left);
    } else {
      // A leftover of 9000 bytes, filled with a letter that makes any trace of it in the new
      // message plain to see.
      WriteFile(left, std::string(9000, 'k'));
    }
    RunOptions options = folder.Options();
    folder.GiveOutput(options, "signed\r\n");
    Terminal terminal;
    ASSERT_TRUE(terminal.Start(options));
    ExpectMenu(terminal, folder.config.user_id);
    if (c.rewritten) {
      RunCommand(terminal, folder, 's');
    } else {
      terminal.Send("s");
      ExpectLineThenWait(terminal,
                         "The new message could not be written: the message is unchanged. "
                         "Press any key.",
                         folder.config.user_id);
    }
    QuitShell(terminal);
    if (c.rewritten) {
      EXPECT_EQ(ReadFile(folder.message()), RewrittenMessage("signed\r\n"));
      // The leftover file must have gone after the rewrite, whereas a folder of that name is still
      // there and does not stop the command.
      std::set<std::string> entries = {"ABCD.001"};
      if (c.as_folder) entries.insert("mailwax.$$$");
      EXPECT_EQ(Entries(folder.reply_dir()), entries);
    } else {
      EXPECT_EQ(ReadFile(folder.message()), ShellFolder::kMessageText);
      EXPECT_EQ(Entries(folder.reply_dir()),
                (std::set<std::string>{"ABCD.001", "ABCD.asc", "mailwax.$$$"}));
    }
  }
}

// Writing the new text under another name and putting it in the message's place would give the
// message the new file's mode, so the old mode has to be carried over. The four modes differ in
// what group and others may do.
TEST(Rewrite, TheMessageFileKeepsItsMode) {
  for (auto mode : {0640, 0600, 0664, 0604}) {
    // The trace shows the mode in decimal: 0640 appears as 416.
    SCOPED_TRACE(mode);
    PgpFolder folder;
    ASSERT_EQ(chmod(folder.message().c_str(), static_cast<mode_t>(mode)), 0);
    RunOptions options = folder.Options();
    folder.GiveOutput(options, "signed\r\n");
    Terminal terminal;
    ASSERT_TRUE(terminal.Start(options));
    ExpectMenu(terminal, folder.config.user_id);
    RunCommand(terminal, folder, 's');
    QuitShell(terminal);
    EXPECT_EQ(ReadFile(folder.message()), RewrittenMessage("signed\r\n"));
    struct stat info {};
    ASSERT_EQ(stat(folder.message().c_str(), &info), 0);
    // The mask drops the file-type bits, which st_mode holds together with the permissions.
    EXPECT_EQ(info.st_mode & 07777, static_cast<mode_t>(mode));
  }
}

TEST(Rewrite, EachCommandOfARunRewritesTheMessageAnew) {
  PgpFolder folder;
  Terminal terminal;
  // The fake's own output: the message it was given, signed or encrypted.
  ASSERT_TRUE(terminal.Start(folder.Options()));
  ExpectMenu(terminal, folder.config.user_id);
  RunCommand(terminal, folder, 's');
  std::string signed_once = ReadFile(folder.message());
  EXPECT_NE(signed_once.find("Hello there,\r\nthis is the reply.\r\n"), std::string::npos);
  // The first CR LF ends the last line of PGP's output, the second is the empty line, and the
  // tagline closes the message.
  EXPECT_TRUE(signed_once.ends_with(std::string("\r\n\r\n") + kTagline + "\r\n"));
  RunCommand(terminal, folder, 'e', "Friend\r");
  QuitShell(terminal);
  std::string both = ReadFile(folder.message());
  // The encryption took the signed message, tagline and all, as its input.
  EXPECT_EQ(ReadFile(folder.seen()), signed_once);
  EXPECT_NE(both.find(signed_once), std::string::npos);
  // One tagline came in with the signed text that was encrypted, the other was added after the
  // encrypted block. Each rewrite adds its own and takes none away.
  EXPECT_EQ(Count(both, kTagline), 2u);
  EXPECT_FALSE(Exists(folder.armored()));
}

TEST(Prompts, EncryptAsksForTheRecipientOnRowTwoEachTime) {
  PgpFolder folder;
  RunOptions options = folder.Options();
  // Makes the fake ask a question and wait for a line, which holds the screen still while PGP has
  // it.
  options.env.push_back({"FAKE_ASK", "Pass phrase: "});
  Terminal terminal;
  ASSERT_TRUE(terminal.Start(options));
  ExpectMenu(terminal, folder.config.user_id);
  // The order matters: the empty recipient comes second, so a first one kept from the last time
  // would show up in the prompt or in PGP's words.
  for (const std::string typed : {"Jo Friend", ""}) {
    SCOPED_TRACE(typed);
    terminal.Send("e");
    const std::string prompt = "Enter the recipients ID: ";
    // The prompt is 25 characters long, so the cursor waits in column 26. Positions are column
    // first, then row, both counted from 1.
    ASSERT_TRUE(terminal.WaitFor([&] {
      return terminal.RowText(2).rfind(prompt, 0) == 0 &&
             terminal.Cursor() == std::make_pair(26, 2);
    })) << terminal.ScreenText();
    // Starts from an empty line: the last recipient is not offered.
    EXPECT_EQ(terminal.RowText(2), prompt + std::string(80 - prompt.size(), ' '));
    EXPECT_EQ(terminal.RowText(1), std::string(80, ' '));
    EXPECT_EQ(terminal.CellAt(1, 2).fg, AnsiColour(10));
    terminal.Send(typed);
    // Waits until the echo is complete, so that Enter is sent with the whole ID on the screen: "Jo
    // Friend" has 9 characters and brings the cursor to column 35.
    ASSERT_TRUE(terminal.WaitForCursor(26 + static_cast<int>(typed.size()), 2));
    terminal.Send("\r");
    // PGP gets the screen as Enter left it: its first words on row 3.
    ASSERT_TRUE(terminal.WaitFor([&] {
      return terminal.RowText(3).rfind("Pass phrase: ", 0) == 0;
    })) << terminal.ScreenText();
    EXPECT_EQ(terminal.RowText(2).rfind(prompt + typed, 0), 0u);
    terminal.Send("secret\r");
    ExpectMenu(terminal, folder.config.user_id);
  }
  QuitShell(terminal);
  std::vector<FakeRun> runs = PgpRuns(folder.log());
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].facts["recipient"], "Jo Friend");
  EXPECT_EQ(runs[1].facts["recipient"], "");
  // An empty recipient adds no word at all, not even an empty one, between the path and "-u".
  EXPECT_EQ(Words(runs[1]),
            (std::vector<std::string>{"-seaw", folder.message(), "-u", "Test", "User"}));
}

TEST(Prompts, SignAndPostGoStraightBackToTheMenu) {
  for (char key : {'s', 'p'}) {
    SCOPED_TRACE(std::string(1, key));
    PgpFolder folder;
    RunOptions options = folder.Options();
    // PGP writes to the screen here, and even so the shell must not stop to let the user read it.
    options.env.push_back({"FAKE_PGP_SAY", "PGP at work"});
    Terminal terminal;
    ASSERT_TRUE(terminal.Start(options));
    ExpectMenu(terminal, folder.config.user_id);
    // No key is sent after the command's own: the menu must come back.
    terminal.Send(std::string(1, key));
    WaitForRunsThenMenu(terminal, folder.log(), 1, folder.config.user_id);
    QuitShell(terminal);
  }
}

// A quoted block, so that no line about a missing block comes before the prompts.
const std::string kQuotedBlock = " JD> -----BEGIN PGP SIGNED MESSAGE-----\r\n JD> Hi\r\n";

TEST(Prompts, VerifyShowsItsPromptAfterAnEmptyLineAndWaitsForAKey) {
  for (const auto& c : kVerifyPromptCases) {
    SCOPED_TRACE(c.name);
    PgpFolder folder;
    WriteFile(folder.message(), kQuotedBlock);
    RunOptions options = folder.Options();
    // A null text stands for a PGP that prints nothing. The row the prompt is expected on comes
    // with each case, as PGP's output can push it down.
    if (c.say != nullptr) options.env.push_back({"FAKE_PGP_SAY", c.say});
    Terminal terminal;
    ASSERT_TRUE(terminal.Start(options));
    ExpectMenu(terminal, folder.config.user_id);
    terminal.Send("v");
    const std::string& prompt = kVerifyPrompt;
    ASSERT_TRUE(terminal.WaitFor([&] {
      return terminal.RowText(c.prompt_row).rfind(prompt, 0) == 0 &&
             terminal.Cursor() == std::make_pair(1, c.prompt_row + 1);
    })) << terminal.ScreenText();
    // The row above the prompt is blank, which keeps the prompt apart from what PGP wrote.
    EXPECT_EQ(terminal.RowText(c.prompt_row - 1), std::string(80, ' '));
    if (c.say != nullptr) {
      EXPECT_EQ(terminal.RowText(1).rfind(c.say, 0), 0u);
    }
    // A shell that did not wait would have redrawn the menu within this pause, and the prompt
    // would be gone from its row.
    terminal.Settle(300);
    EXPECT_FALSE(terminal.Exited());
    EXPECT_EQ(terminal.RowText(c.prompt_row).rfind(prompt, 0), 0u) << "did not wait";
    // PGP's output and the staged block stay until the key.
    EXPECT_TRUE(Exists(folder.reply_dir() + "/work.tmp"));
    EXPECT_TRUE(Exists(folder.reply_dir() + "/work"));
    terminal.Send("x");
    ExpectMenu(terminal, folder.config.user_id);
    ExpectNoWorkingFiles(folder.reply_dir());
    QuitShell(terminal);
    // Verify's own run is still the only one, so the key that ended the wait started nothing.
    EXPECT_EQ(ReadFakeLog(folder.log()).size(), 1u);
  }
}

TEST(Prompts, AnExtendedKeyAtVerifyEndsTheWaitAndNeverReachesTheMenu) {
  struct Case {
    const char* name;
    Key key;  // its scan code, read as a key, would name a command
  };
  // On DOS such a key arrives as two codes, a zero and then the scan code. If the wait took only
  // the zero, the menu would read the second as a letter: 80 is the character P, 83 is S and 81 is
  // Q.
  const Case cases[] = {
      {"Down: 80 is P, Post a Public Key", Key::kDown},
      {"Del: 83 is S, Sign Message", Key::kDel},
      {"PgDn: 81 is Q, Quit", Key::kPageDown},
      {"End: 79 is O, no command", Key::kEnd},
      {"Up", Key::kUp},
      {"F1", Key::kF1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PgpFolder folder;
    Terminal terminal;
    ASSERT_TRUE(terminal.Start(folder.Options()));
    ExpectMenu(terminal, folder.config.user_id);
    terminal.Send("v");
    ASSERT_TRUE(terminal.WaitForText("Press Any Key To Continue:"));
    terminal.SendKey(c.key);
    // Gives a leftover second code time to act before the checks. A stray Q would end the shell,
    // while P or S would add a run to the log.
    terminal.Settle(300);
    ExpectMenu(terminal, folder.config.user_id);
    EXPECT_FALSE(terminal.Exited());
    EXPECT_EQ(ReadFakeLog(folder.log()).size(), 1u);
    ExpectMenuStillAnswers(terminal, folder.config.user_id);
    QuitShell(terminal);
    EXPECT_EQ(ReadFakeLog(folder.log()).size(), 1u);
    EXPECT_EQ(ReadFile(folder.message()), ShellFolder::kMessageText);
  }
}

TEST(Prompts, GetSaysItWaitsEchoesWhatIsTypedAndWaitsForEnter) {
  PgpFolder folder;
  WriteFile(folder.message(), kQuotedBlock);
  // A work file of the user's own: Get makes none and leaves this alone.
  WriteFile(folder.reply_dir() + "/work", "the user's own\r\n");
  Terminal terminal;
  ASSERT_TRUE(terminal.Start(folder.Options()));
  ExpectMenu(terminal, folder.config.user_id);
  terminal.Send("g");
  ASSERT_TRUE(WaitForRuns(terminal, folder.log(), 1));
  ASSERT_TRUE(terminal.WaitForText("Press Enter to continue:")) << terminal.ScreenText();
  // Letters that are commands in the menu, chosen so that any that slipped through would start a
  // run or end the shell. The prompt must take them as text and go on waiting for Enter.
  terminal.Send("pqrs");
  ASSERT_TRUE(terminal.WaitFor([&] {
    return terminal.RowText(2).rfind("Press Enter to continue:pqrs", 0) == 0;
  })) << terminal.ScreenText();
  terminal.Settle(300);
  EXPECT_FALSE(terminal.Exited());
  EXPECT_TRUE(Exists(folder.reply_dir() + "/work.tmp"));
  // None of the typed letters was taken as a command.
  EXPECT_EQ(ReadFakeLog(folder.log()).size(), 1u);
  terminal.Send("\r");
  ExpectMenu(terminal, folder.config.user_id);
  QuitShell(terminal);
  EXPECT_EQ(ReadFakeLog(folder.log()).size(), 1u);
  EXPECT_FALSE(Exists(folder.reply_dir() + "/work.tmp"));
  // Get hands PGP work.tmp and removes it afterwards, but its cleaning up must stop short of a
  // file named work that it did not make.
  EXPECT_EQ(ReadFile(folder.reply_dir() + "/work"), "the user's own\r\n");
  EXPECT_EQ(ReadFile(folder.message()), kQuotedBlock);
}

// PGP's report (a signature's verdict, say) stays on the screen until a key;
// only then does the editor open on the decrypted text.
TEST(Prompts, DecryptLeavesPgpsReportReadableThenShowsTheTextInTheEditor) {
  PgpFolder folder;
  WriteFile(folder.message(), kQuotedBlock);
  RunOptions options = folder.Options();
  const std::string plain = "the plain text\r\nof the block\r\n";
  folder.GiveOutput(options, plain);
  options.env.push_back({"FAKE_PGP_SAY", "Good signature from \"Friend\"."});
  const std::string shown = folder.path() + "/shown";
  // The fake editor saves a copy of the text it is given. Without that there would be nothing to
  // compare, as the folder it ran in is removed before the checks.
  options.env.push_back({"FAKE_EDITOR_COPY", shown});
  Terminal terminal;
  ASSERT_TRUE(terminal.Start(options));
  ExpectMenu(terminal, folder.config.user_id);
  terminal.Send("d");
  ASSERT_TRUE(WaitForRuns(terminal, folder.log(), 1)) << terminal.ScreenText();
  ASSERT_TRUE(terminal.WaitForText("Press any key to read the decrypted message."))
      << terminal.ScreenText();
  // Time enough for an editor that did not wait for the key to start and show up in the log.
  terminal.Settle(300);
  EXPECT_EQ(terminal.RowText(1).rfind("Good signature from \"Friend\".", 0), 0u)
      << terminal.ScreenText();
  EXPECT_EQ(ReadFakeLog(folder.log()).size(), 1u) << "the editor ran before the key";
  terminal.Send(" ");
  WaitForRunsThenMenu(terminal, folder.log(), 2, folder.config.user_id);
  QuitShell(terminal);
  // The whole log is read here, not one program's runs, because the order counts: PGP first, then
  // the editor.
  std::vector<FakeRun> runs = ReadFakeLog(folder.log());
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].facts["form"], "decrypt");
  // The editor gets the bare name, so it finds the text only through the folder it is run in,
  // which is checked next.
  EXPECT_EQ(Words(runs[1]), std::vector<std::string>{"work"});
  // In a folder of the run's own in the reply folder, where no one else can
  // put another file under the name work; gone afterwards.
  const std::filesystem::path editor_folder = runs[1].cwd;
  EXPECT_EQ(editor_folder.parent_path(), folder.reply_dir());
  EXPECT_EQ(editor_folder.filename().string().rfind("work-", 0), 0u) << editor_folder;
  EXPECT_FALSE(std::filesystem::exists(editor_folder));
  EXPECT_EQ(ReadFile(shown), plain);
  ExpectNoWorkingFiles(folder.reply_dir());
  EXPECT_EQ(ReadFile(folder.message()), kQuotedBlock);
}

// Exactly five characters go from each line, whatever they are, and no line is dropped. Lines of
// five or fewer become empty, "123456" leaves "6", and the tab counts as one character, so
// "\tbcdefg" leaves "fg".
TEST(Staging, PgpFindsEveryLineWithoutItsFirstFiveCharacters) {
  const std::string message =
      " JD> -----BEGIN PGP SIGNED MESSAGE-----\r\n"
      " JD> \r\n"
      " JD> Hi\r\n"
      "abc\r\n"
      "\r\n"
      "12345\r\n"
      "123456\r\n"
      "\tbcdefg\r\n";
  const std::string staged =
      "-----BEGIN PGP SIGNED MESSAGE-----\r\n"
      "\r\n"
      "Hi\r\n"
      "\r\n"
      "\r\n"
      "\r\n"
      "6\r\n"
      "fg\r\n";
  for (char key : {'d', 'v', 'g'}) {
    SCOPED_TRACE(std::string(1, key));
    PgpFolder folder;
    WriteFile(folder.message(), message);
    Terminal terminal;
    ASSERT_TRUE(terminal.Start(folder.Options()));
    ExpectMenu(terminal, folder.config.user_id);
    RunCommand(terminal, folder, key);
    QuitShell(terminal);
    std::vector<FakeRun> runs = PgpRuns(folder.log());
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].facts["input_found"], "yes");
    // The fake keeps what it found in work.tmp, since that file is removed once the command is
    // over.
    EXPECT_EQ(ReadFile(folder.seen()), staged);
    EXPECT_EQ(ReadFile(folder.message()), message);
    EXPECT_EQ(Entries(folder.reply_dir()), std::set<std::string>{"ABCD.001"});
  }
}

}  // namespace
}  // namespace e2e
