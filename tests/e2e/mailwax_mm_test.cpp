// mailwax-mm as MultiMail runs it, with the recording fakes behind mailwax:
// the copy mailwax is given, what comes back into MultiMail's letter and
// when, and that nothing of the private folder outlives any way out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/support/expected_screen.h"
#include "tests/support/fakes.h"
#include "tests/support/files.h"
#include "tests/support/second_user.h"
#include "tests/support/shell_folder.h"
#include "tests/support/test_locale.h"

namespace e2e {
namespace {

using namespace testing_support;

// MultiMail's side: a work folder with the letter in it, and a HOME whose
// ~/.mailwax/mailwax.cfg names the fake editor and the fake PGP.
class MultiMailSide {
 public:
  // Makes the folders first, then the linked fake and the configuration inside them. The letter
  // itself is not made here: a test that never calls WriteLetter starts with none, as for a new
  // letter.
  MultiMailSide() {
    std::filesystem::create_directories(home() + "/.mailwax");
    std::filesystem::create_directories(work());
    LinkFake("fake_pgp", dir_.path() + "/pgp/pgp");
    // Four CR LF lines: editor, bluewave folder, user ID, PGP folder. The last names the folder
    // with a closing slash, and the fake is linked in it under the name `pgp`.
    WriteFile(home() + "/.mailwax/mailwax.cfg", FakePath("fake_editor") + "\r\nC:\\BW\\\r\n" +
                                                    user_id + "\r\n" + dir_.path() + "/pgp/\r\n");
  }

  std::string home() const { return dir_.path() + "/home"; }
  std::string work() const { return dir_.path() + "/mmail/work1234"; }
  std::string letter() const { return work() + "/tmp00001.txt"; }
  std::string log() const { return dir_.path() + "/fake.log"; }
  std::string path() const { return dir_.path(); }

  // The letter as MultiMail writes it: LF line ends, an old time.
  void WriteLetter(const std::string& text) {
    WriteFile(letter(), text);
    // Access and modification time both get the value of kOldSeconds. The two must stay equal,
    // since the tests tell a rewritten letter from an untouched one by comparing with that
    // constant.
    struct timespec old_times[2] = {{1577836800, 0}, {1577836800, 0}};
    utimensat(AT_FDCWD, letter().c_str(), old_times, 0);
  }

  RunOptions Options() const {
    RunOptions options;
    options.program = MAILWAX_MM_BIN;
    options.args = {letter()};
    options.cwd = work();
    options.env = InTestLocale({{"HOME", home()}, {"FAKE_LOG", log()}});
    return options;
  }

  // Only the letter, or nothing, may stand in MultiMail's folder afterwards.
  std::vector<std::string> WorkFolderNames() const {
    // Directory order is not defined, so comparing this list with an expected one works only while
    // at most one name is expected.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(work())) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  // The private folder mailwax-mm made beside the letter; empty before.
  std::string PrivateFolder() const {
    for (const std::string& name : WorkFolderNames()) {
      if (name.rfind("mailwax-mm.", 0) == 0) return work() + "/" + name;
    }
    return "";
  }
  long long LetterSeconds() const {
    struct stat info {};
    return stat(letter().c_str(), &info) == 0 ? info.st_mtim.tv_sec : -1;
  }

  // The constructor has already written this into the configuration, so changing it later would
  // alter only what the tests expect of the menu.
  std::string user_id = "Bob Example";

 private:
  TempFolder dir_;
};

// Must match the time set in WriteLetter. A rewritten letter gets the current time, which is
// greater.
constexpr long long kOldSeconds = 1577836800;

// Quoted lines begin with a blank before the initials, and the blank line within the block has no
// prefix at all. Plain text stands before and after the block, so a change outside it shows as
// well.
const std::string kLetter =
    "Alice wrote to Bob:\n"
    "\n"
    " ABE> -----BEGIN PGP MESSAGE-----\n"
    "\n"
    " ABE> hF4DeW6C6co4fdMS\n"
    " ABE> =NAqf\n"
    " ABE> -----END PGP MESSAGE-----\n"
    "\n"
    "My answer.\n";
// The same with the prefix mailwax strips.
const std::string kReshaped =
    "Alice wrote to Bob:\n"
    "\n"
    "ABE> -----BEGIN PGP MESSAGE-----\n"
    "\n"
    "ABE> hF4DeW6C6co4fdMS\n"
    "ABE> =NAqf\n"
    "ABE> -----END PGP MESSAGE-----\n"
    "\n"
    "My answer.\n";

// mailwax-mm's report rows start under "mailwax-mm: ".
constexpr char kReportIndent[] = "            ";

std::string TrimmedRow(const Terminal& terminal, int row) {
  std::string text = terminal.RowText(row);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The screen's rows as one text, each report row after the first joined to
// the one above at the blank it was broken at (the tests' words all fit a
// row, so none is cut).
std::string WrappedText(const Terminal& terminal) {
  std::string text;
  for (int row = 1; row <= 25; ++row) {
    std::string shown = TrimmedRow(terminal, row);
    if (row > 1 && shown.rfind(kReportIndent, 0) == 0) {
      shown.erase(0, sizeof kReportIndent - 1);
      text += ' ';
    } else if (row > 1) {
      text += '\n';
    }
    text += shown;
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// A failed ASSERT here returns from this helper only; the calling test goes on and fails at a
// later check.
void StartAtMenu(Terminal& terminal, const MultiMailSide& side, RunOptions options) {
  ASSERT_TRUE(terminal.Start(options));
  ExpectMenu(terminal, side.user_id);
}

// The menu awaited is the one drawn after the child: a key typed while the
// child still runs is dropped.
void RunFake(Terminal& terminal, const MultiMailSide& side, const std::string& key) {
  RunFakeFromMenu(terminal, side.log(), key, side.user_id);
}

TEST(MailwaxMm, TheEditorGetsTheReshapedCopyAndItsChangeComesBackWithLfEnds) {
  MultiMailSide side;
  side.WriteLetter(kLetter);
  chmod(side.letter().c_str(), 0640);
  RunOptions options = side.Options();
  options.env.push_back({"FAKE_EDITOR_COPY", side.path() + "/seen"});
  options.env.push_back({"FAKE_EDITOR_APPEND", "Added in the editor"});
  Terminal terminal;
  StartAtMenu(terminal, side, options);
  RunFake(terminal, side, "r");
  QuitShell(terminal);

  EXPECT_EQ(ReadFile(side.path() + "/seen"), kReshaped);
  std::vector<FakeRun> runs = ReadFakeLog(side.log());
  ASSERT_EQ(runs.size(), 1u);
  // The copy lies in the private folder's reply folder, under the letter's
  // name; on a UTF-8 terminal the editor has a UTF-8 copy of it beside it.
  ASSERT_EQ(runs[0].argv.size(), 2u);
  EXPECT_EQ(runs[0].argv[1].rfind("../reply/tmp00001.txt-", 0), 0u) << runs[0].argv[1];
  EXPECT_EQ(std::filesystem::path(runs[0].cwd).filename(), "start");
  EXPECT_EQ(std::filesystem::path(runs[0].cwd).parent_path().parent_path(), side.work());
  EXPECT_EQ(ReadFile(side.letter()), kReshaped + "Added in the editor\n");
  EXPECT_GT(side.LetterSeconds(), kOldSeconds);
  EXPECT_EQ(PermissionsOf(side.letter()), 0640u);
  EXPECT_EQ(side.WorkFolderNames(), std::vector<std::string>{"tmp00001.txt"});
}

// The letter's text is in its packet's set; the editor shows it, and takes
// what is typed, in the terminal's. Here no packet is open, so the set is
// MultiMail's console set, CP437 by ~/.mmailrc.
TEST(MailwaxMm, TheEditorSeesAndWritesTheTerminalsSetAndTheLetterKeepsThePackets) {
  struct Case {
    const char* what;
    const char* locale;
    std::string seen;      // the editor's copy, up to what it appends
    std::string appended;  // what it appends
    std::string back;      // what the letter holds afterwards
    const char* said;      // the line said before mailwax is back, if any
  };
  const Case cases[] = {
      {"UTF-8: converted both ways", "C.UTF-8", "Gr\u00fc\u00dfe \u250c\u2500\u2510\n",
       "Typed: \u00e9 \u20ac",
       "Gr\x81\xe1"
       "e \xda\xc4\xbf\nTyped: \x82 ?\n",
       "mailwax-mm: characters that CP437 lacks became ?"},
      {"another set: the file as it is", "C",
       "Gr\x81\xe1"
       "e \xda\xc4\xbf\n",
       "Typed: \x82",
       "Gr\x81\xe1"
       "e \xda\xc4\xbf\nTyped: \x82\n",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MultiMailSide side;
    WriteFile(side.home() + "/.mmailrc", "Charset: CP437\n");
    side.WriteLetter(
        "Gr\x81\xe1"
        "e \xda\xc4\xbf\n");
    RunOptions options = side.Options();
    options.env = {{"LC_ALL", c.locale},
                   {"HOME", side.home()},
                   {"FAKE_LOG", side.log()},
                   {"FAKE_EDITOR_COPY", side.path() + "/seen"},
                   {"FAKE_EDITOR_APPEND", c.appended}};
    Terminal terminal;
    StartAtMenu(terminal, side, options);
    if (c.said != nullptr) {
      terminal.Send("r");
      ASSERT_TRUE(terminal.WaitForText("Press any key to go back to mailwax."))
          << terminal.ScreenText();
      EXPECT_EQ(terminal.RowText(1).rfind(c.said, 0), 0u) << terminal.ScreenText();
      terminal.Send(" ");
      WaitForRunsThenMenu(terminal, side.log(), 1, side.user_id);
    } else {
      RunFake(terminal, side, "r");
    }
    QuitShell(terminal);
    EXPECT_EQ(ReadFile(side.path() + "/seen"), c.seen);
    EXPECT_EQ(ReadFile(side.letter()), c.back);
    EXPECT_EQ(side.WorkFolderNames(), std::vector<std::string>{"tmp00001.txt"});
  }
}

// A QWK packet's reply writer splits a line of 80 characters or more at its
// last blank (MultiMail 0.52, qwk.cc): Sign says so first and lets the user
// choose. Blue Wave's writer splits nothing.
TEST(MailwaxMm, SignSaysWhichLinesThePacketWouldSplitAndLetsTheUserChoose) {
  const std::string words79 = std::string(70, 'a') + " " + std::string(8, 'b');
  const std::string signed_reply =
      "-----BEGIN PGP SIGNED MESSAGE-----\nHash: SHA256\n\n- -" + std::string(66, 'd') +
      " eeeeeeeee\n-----BEGIN PGP SIGNATURE-----\n\niHUEARYIAB0WIQSZvFTIN4F+rnRd12haq1q1pjPqmwUC\n"
      "=1bjm\n-----END PGP SIGNATURE-----\n\n~~~ Mailwax 1.2\n";
  struct Case {
    const char* what;
    const char* packet_file;  // in MultiMail's work folder, besides a QWK's CONTROL.DAT
    std::string letter;
    const char* said;  // the first line, or none when PGP runs at once
    const char* key;   // the answer
    const char* ran;   // what names the fake that ran, or nothing when none did
  };
  const Case cases[] = {
      {"79 characters pass", "MESSAGES.DAT", words79 + "\n", nullptr, "", "/pgp"},
      {"80 with a blank are split", "MESSAGES.DAT", words79 + "c\nshort\n" + words79 + "cc\n",
       "2 lines of 80 characters or more: the packet splits them, the signature fails.", "s",
       "/pgp"},
      {"one that gpg's dash-escape makes 80", "MESSAGES.DAT", "-" + std::string(77, 'd') + " e\n",
       "1 line of 80 characters or more: the packet splits it, the signature fails.", "r",
       "fake_editor"},
      // A reply signed already is signed afresh from its text: a line
      // escaped already keeps its 79 characters; the old armor goes.
      {"a signed reply's escaped line", "MESSAGES.DAT", signed_reply, nullptr, "", "/pgp"},
      {"the same with text before it, signed as it stands", "MESSAGES.DAT",
       "Note.\n" + signed_reply,
       "1 line of 80 characters or more: the packet splits it, the signature fails.", "s", "/pgp"},
      {"any other key goes back to the menu", "MESSAGES.DAT", words79 + "cc\n",
       "1 line of 80 characters or more: the packet splits it, the signature fails.", "x", ""},
      {"without a blank nothing is split", "MESSAGES.DAT", std::string(100, 'f') + "\n", nullptr,
       "", "/pgp"},
      {"Blue Wave splits nothing", "MWBW.INF", words79 + "cc\n", nullptr, "", "/pgp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MultiMailSide side;
    std::filesystem::create_directories(side.work() + "/work");
    if (std::string(c.packet_file) == "MESSAGES.DAT")
      WriteFile(side.work() + "/work/CONTROL.DAT", "");
    WriteFile(side.work() + "/work/" + c.packet_file, "");
    side.WriteLetter(c.letter);
    Terminal terminal;
    StartAtMenu(terminal, side, side.Options());
    if (c.said != nullptr) {
      terminal.Send("s");
      ASSERT_TRUE(terminal.WaitForText("S signs anyway, R runs the editor"))
          << terminal.ScreenText();
      EXPECT_EQ(terminal.RowText(2).substr(0, std::string(c.said).size()), c.said)
          << terminal.ScreenText();
      EXPECT_TRUE(ReadFakeLog(side.log()).empty());
    }
    if (std::string(c.ran).empty()) {
      terminal.Send(c.key);
      ExpectMenu(terminal, side.user_id);
      EXPECT_TRUE(ReadFakeLog(side.log()).empty());
    } else {
      RunFake(terminal, side, c.said != nullptr ? c.key : "s");
      std::vector<FakeRun> runs = ReadFakeLog(side.log());
      ASSERT_EQ(runs.size(), 1u);
      EXPECT_NE(runs[0].argv[0].find(c.ran), std::string::npos) << runs[0].argv[0];
    }
    QuitShell(terminal);
  }
}

TEST(MailwaxMm, AnUnchangedCopyLeavesTheLetterAndItsTime) {
  MultiMailSide side;
  side.WriteLetter(kLetter);
  Terminal terminal;
  StartAtMenu(terminal, side, side.Options());
  QuitShell(terminal);
  // The letter must still equal kLetter with its leading blanks, not kReshaped: reshaping alone
  // does not count as a change.
  EXPECT_EQ(ReadFile(side.letter()), kLetter);
  // MultiMail then asks "Cancel this letter?", as after any editor left alone.
  EXPECT_EQ(side.LetterSeconds(), kOldSeconds);
  EXPECT_EQ(side.WorkFolderNames(), std::vector<std::string>{"tmp00001.txt"});
}

TEST(MailwaxMm, SignEncryptAndPostComeBackAsPgpLeftThem) {
  struct Case {
    const char* what;
    // Keys are sent in one go, so "efriend\r" picks encryption and also answers the question for
    // the recipient.
    std::string keys;   // from the menu, up to the fake's run
    std::string start;  // how the letter now begins
  };
  const Case cases[] = {
      {"sign", "s", "-----BEGIN PGP SIGNED MESSAGE-----\n\nAlice wrote to Bob:\n"},
      {"encrypt", "efriend\r",
       "-----BEGIN PGP MESSAGE-----\nFAKE ENCRYPTED FOR friend BY Bob Example\n"},
      {"post", "p", "-----BEGIN PGP PUBLIC KEY BLOCK-----\nFAKE KEY OF Bob Example\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MultiMailSide side;
    side.WriteLetter(kLetter);
    Terminal terminal;
    StartAtMenu(terminal, side, side.Options());
    RunFake(terminal, side, c.keys);
    QuitShell(terminal);
    std::string letter = ReadFile(side.letter());
    // rfind from position 0 tests only the beginning; the closing line is checked separately
    // below.
    EXPECT_EQ(letter.rfind(c.start, 0), 0u) << letter;
    EXPECT_TRUE(letter.ends_with("\n\n~~~ Mailwax 1.2\n")) << letter;
    // PGP is handed CR LF text, as the next test shows, so a CR left in the letter would mean the
    // line ends were not turned back.
    EXPECT_EQ(letter.find('\r'), std::string::npos);
    EXPECT_GT(side.LetterSeconds(), kOldSeconds);
    EXPECT_EQ(side.WorkFolderNames(), std::vector<std::string>{"tmp00001.txt"});
  }
}

TEST(MailwaxMm, PgpIsHandedTheArmorOfEveryQuoting) {
  // What PGP must receive from all three quotings. "> you wrote" keeps its mark because it belongs
  // to the signed text; in the third case ">> you wrote" loses one level and becomes "> you
  // wrote".
  const std::string armor =
      "-----BEGIN PGP SIGNED MESSAGE-----\r\nHash: SHA512\r\n\r\nHi Bob,\r\n> you wrote\r\n"
      "-----BEGIN PGP SIGNATURE-----\r\n\r\niHUEARYKAB0WIQ\r\n-----END PGP SIGNATURE-----\r\n";
  struct Case {
    const char* what;
    std::string letter;
  };
  const Case cases[] = {
      {"two initials",
       " AE> -----BEGIN PGP SIGNED MESSAGE-----\n AE> Hash: SHA512\n\n AE> Hi Bob,\n > you wrote\n"
       " AE> -----BEGIN PGP SIGNATURE-----\n\n AE> iHUEARYKAB0WIQ\n AE> -----END PGP "
       "SIGNATURE-----\n"},
      {"three initials",
       " ABE> -----BEGIN PGP SIGNED MESSAGE-----\n ABE> Hash: SHA512\n\n ABE> Hi Bob,\n > you "
       "wrote\n"
       " ABE> -----BEGIN PGP SIGNATURE-----\n\n ABE> iHUEARYKAB0WIQ\n ABE> -----END PGP "
       "SIGNATURE-----\n"},
      {"an internet area",
       "> -----BEGIN PGP SIGNED MESSAGE-----\n> Hash: SHA512\n>\n> Hi Bob,\n>> you wrote\n"
       "> -----BEGIN PGP SIGNATURE-----\n>\n> iHUEARYKAB0WIQ\n> -----END PGP SIGNATURE-----\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MultiMailSide side;
    side.WriteLetter("Alice wrote:\n\n" + c.letter);
    RunOptions options = side.Options();
    options.env.push_back({"FAKE_PGP_INPUT_COPY", side.path() + "/staged"});
    Terminal terminal;
    StartAtMenu(terminal, side, options);
    // RunFake waits for the menu, but this command stops at a pause first, so the pause is awaited
    // and answered by hand.
    terminal.Send("v");
    ASSERT_TRUE(terminal.WaitForText("Press Any Key To Continue")) << terminal.ScreenText();
    terminal.Send(" ");
    ExpectMenu(terminal, side.user_id);
    QuitShell(terminal);
    std::string staged = ReadFile(side.path() + "/staged");
    // The two lines before the block lose their first five bytes too.
    EXPECT_EQ(staged, " wrote:\r\n\r\n" + armor);
    // Looking at a signature changes nothing, so the letter must not be written back.
    EXPECT_EQ(side.LetterSeconds(), kOldSeconds);
  }
}

TEST(MailwaxMm, ANewLetterIsMadeOnlyWhenSomethingWasWritten) {
  {
    // This run has its own scope, so its folder and terminal are gone before the second run
    // starts.
    MultiMailSide side;
    Terminal terminal;
    StartAtMenu(terminal, side, side.Options());
    QuitShell(terminal);
    EXPECT_FALSE(Exists(side.letter()));
    EXPECT_TRUE(side.WorkFolderNames().empty());
  }
  MultiMailSide side;
  RunOptions options = side.Options();
  options.env.push_back({"FAKE_EDITOR_APPEND", "A new letter"});
  Terminal terminal;
  StartAtMenu(terminal, side, options);
  RunFake(terminal, side, "r");
  QuitShell(terminal);
  // The new letter holds just the added line, with an LF end.
  EXPECT_EQ(ReadFile(side.letter()), "A new letter\n");
  EXPECT_EQ(side.WorkFolderNames(), std::vector<std::string>{"tmp00001.txt"});
}

constexpr char kBackToMultiMail[] = "Press any key to go back to MultiMail.";

// The line stays on a cleared screen until a key: MultiMail pauses only two
// seconds after a failed editor, then asks "Cancel this letter?".
TEST(MailwaxMm, ItsOwnFailuresSayOneLineAndWaitForAKey) {
  struct Case {
    const char* what;
    std::function<void(MultiMailSide&)> arrange;
    std::string line;            // its start: the private folder's name ends it
    std::size_t size_limit = 0;  // ulimit -f, in bytes, where not 0
  };
  const Case cases[] = {
      {"no mailwax.cfg",
       [](MultiMailSide& side) { std::filesystem::remove(side.home() + "/.mailwax/mailwax.cfg"); },
       "mailwax-mm: no @/home/.mailwax/mailwax.cfg: write it with mailwax-install --multimail"},
      {"the letter is a link",
       [](MultiMailSide& side) {
         WriteFile(side.path() + "/elsewhere", "not MultiMail's\n");
         std::filesystem::create_symlink(side.path() + "/elsewhere", side.letter());
       },
       "mailwax-mm: the letter @/mmail/work1234/tmp00001.txt is not a plain file: nothing was "
       "done"},
      {"the letter is a FIFO, not waited on",
       [](MultiMailSide& side) { mkfifo(side.letter().c_str(), 0600); },
       "mailwax-mm: the letter @/mmail/work1234/tmp00001.txt is not a plain file: nothing was "
       "done"},
      {"the letter's folder is gone",
       [](MultiMailSide& side) { std::filesystem::remove_all(side.work()); },
       "mailwax-mm: cannot make a private folder in @/mmail/work1234/"},
      // What another user could change under the run is refused.
      {"the letter's folder writable by all",
       [](MultiMailSide& side) { chmod(side.work().c_str(), 0777); },
       "mailwax-mm: the letter's folder @/mmail/work1234/ can be written by other users (mode "
       "0777): nothing was done. Mend it: chmod go-w '@/mmail/work1234/'"},
      {"mailwax.cfg writable by the group",
       [](MultiMailSide& side) { chmod((side.home() + "/.mailwax/mailwax.cfg").c_str(), 0664); },
       "mailwax-mm: the settings @/home/.mailwax/mailwax.cfg can be written by other users (mode "
       "0664): nothing was done. Mend it: chmod go-w '@/home/.mailwax/mailwax.cfg'"},
      // The copy past the limit fails as a write, and the folder is wiped as ever.
      {"a letter larger than ulimit -f allows",
       [](MultiMailSide& side) { side.WriteLetter(std::string(200000, 'x') + "\n"); },
       "mailwax-mm: could not copy the letter into @/mmail/work1234/mailwax-mm.", 65536},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MultiMailSide side;
    c.arrange(side);
    std::string line = c.line;
    for (std::size_t at; (at = line.find('@')) != std::string::npos;)
      line.replace(at, 1, side.path());
    RunOptions options = side.Options();
    options.cwd = side.path();
    if (c.size_limit > 0) {
      options.args.insert(options.args.begin(),
                          {"--fsize=" + std::to_string(c.size_limit), options.program});
      options.program = "/usr/bin/prlimit";
    }
    Terminal terminal;
    ASSERT_TRUE(terminal.Start(options));
    ASSERT_TRUE(terminal.WaitForText(kBackToMultiMail)) << terminal.ScreenText();
    // The line from the top in rows broken at a word within 79 columns; the
    // prompt on the row below it.
    const std::string shown = WrappedText(terminal);
    EXPECT_EQ(shown.rfind(line, 0), 0u) << terminal.ScreenText();
    EXPECT_EQ(shown.find('\n'), shown.find(std::string("\n") + kBackToMultiMail))
        << terminal.ScreenText();
    for (int row = 1; row <= 25; ++row) {
      EXPECT_LE(TrimmedRow(terminal, row).size(), 79u) << terminal.ScreenText();
    }
    EXPECT_FALSE(terminal.WaitForExit(300)) << "ended before the key";
    terminal.Send(" ");
    ASSERT_TRUE(terminal.WaitForExit()) << terminal.ScreenText();
    EXPECT_EQ(terminal.ExitCode(), 1);
    if (!Exists(side.work())) continue;
    for (const std::string& name : side.WorkFolderNames()) {
      EXPECT_EQ(name.rfind("mailwax-mm.", 0), std::string::npos) << name;
    }
    if (std::string(c.what).find("link") != std::string::npos) {
      EXPECT_EQ(ReadFile(side.path() + "/elsewhere"), "not MultiMail's\n");
    }
  }
}

// A letter's path from outside is shown with its control codes as escapes:
// a line end in it does not break the line, an Esc starts nothing.
TEST(MailwaxMm, ControlCodesInTheLettersPathAreShownEscaped) {
  MultiMailSide side;
  const std::string letter = side.work() + "/a\x1b[2J\nb.txt";
  ASSERT_EQ(mkfifo(letter.c_str(), 0600), 0);
  RunOptions options = side.Options();
  options.args = {letter};
  Terminal terminal;
  ASSERT_TRUE(terminal.Start(options));
  ASSERT_TRUE(terminal.WaitForText(kBackToMultiMail)) << terminal.ScreenText();
  const std::string line = "mailwax-mm: the letter " + side.work() +
                           "/a\\x1b[2J\\x0ab.txt is not a plain file: nothing was done";
  EXPECT_EQ(WrappedText(terminal).rfind(line, 0), 0u) << terminal.ScreenText();
  terminal.Send(" ");
  ASSERT_TRUE(terminal.WaitForExit()) << terminal.ScreenText();
  EXPECT_EQ(terminal.ExitCode(), 1);
}

// The reply mailwax made is not thrown away with the private folder when it
// cannot go back in place of the letter (here a folder now stands there).
TEST(MailwaxMm, AReplyThatCannotGoBackIsKeptAndItsPlaceNamed) {
  MultiMailSide side;
  side.WriteLetter(kLetter);
  RunOptions options = side.Options();
  options.env.push_back({"FAKE_EDITOR_APPEND", "Added in the editor"});
  Terminal terminal;
  StartAtMenu(terminal, side, options);
  RunFake(terminal, side, "r");
  std::filesystem::remove(side.letter());
  std::filesystem::create_directory(side.letter());
  terminal.Send("q");
  ASSERT_TRUE(terminal.WaitForText(kBackToMultiMail)) << terminal.ScreenText();
  const std::string screen = WrappedText(terminal);
  terminal.Send(" ");
  ASSERT_TRUE(terminal.WaitForExit()) << terminal.ScreenText();
  EXPECT_EQ(terminal.ExitCode(), 1);

  std::vector<std::string> kept;
  for (const std::string& name : side.WorkFolderNames()) {
    if (name.rfind("mailwax-mm.", 0) == 0) kept.push_back(side.work() + "/" + name);
  }
  ASSERT_EQ(kept.size(), 1u);
  std::string copy = kept[0] + "/reply/tmp00001.txt";
  std::string line =
      "mailwax-mm: could not put the reply back into " + side.letter() + ": it is kept in " + copy;
  EXPECT_NE(screen.find(line), std::string::npos) << screen;
  std::string reply = ReadFile(copy);
  EXPECT_EQ(reply.rfind(kReshaped, 0), 0u) << reply;
  EXPECT_NE(reply.find("Added in the editor"), std::string::npos) << reply;
  EXPECT_EQ(PermissionsOf(kept[0]), 0700u);
}

// The letter that goes back is on the disk before it takes the old one's
// place, and its new name before the old bytes are overwritten: in the order
// strace sees mailwax-mm's own calls, the new letter synced, renamed over
// the old, the folder synced, the old bytes overwritten and synced.
TEST(MailwaxMm, ThePutBackIsDurableBeforeTheOldLetterIsWiped) {
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is needed to see the order";
  MultiMailSide side;
  side.WriteLetter(kLetter);
  RunOptions options = side.Options();
  options.env.push_back({"FAKE_EDITOR_APPEND", "Added in the editor"});
  const std::string trace = side.path() + "/trace";
  options.args.insert(options.args.begin(), {"-qq", "-y", "-e", "signal=none", "-e",
                                             "trace=write,pwrite64,fsync,rename,renameat,renameat2",
                                             "-o", trace, options.program});
  options.program = "/usr/bin/strace";
  Terminal terminal;
  StartAtMenu(terminal, side, options);
  RunFake(terminal, side, "r");
  terminal.Send("q");
  ASSERT_TRUE(terminal.WaitForExit()) << terminal.ScreenText();
  EXPECT_NE(ReadFile(side.letter()).find("Added in the editor"), std::string::npos);
  const std::vector<std::string> lines = LinesOf(ReadFile(trace));
  const std::vector<std::vector<std::string>> steps = {
      {"fsync(", "/back>"},
      {"rename", "back\"", "\"" + side.letter() + "\""},
      {"fsync(", "<" + side.work() + ">"},
      {"write", "tmp00001.txt>(deleted)"},
      {"fsync(", "tmp00001.txt>(deleted)"}};
  std::size_t at = 0;
  for (const std::vector<std::string>& parts : steps) {
    at = FindLine(lines, at, parts);
    ASSERT_LT(at, lines.size()) << "not in order: " << parts.back() << "\n" << ReadFile(trace);
  }
}

// The letter's side given to the victim (nobody), who runs mailwax-mm:
// bound by modes, where root is not.
void RunAsVictim(const MultiMailSide& side, RunOptions& options) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(side.path())) {
    ASSERT_EQ(lchown(entry.path().c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(chown(side.path().c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(side.path().c_str(), 0755), 0);
  RunAsUser(options, 65534);
}

// The victim's mailwax-mm at the menu after an R whose editor added a line;
// `root` is its private folder.
void EditAsVictim(const MultiMailSide& side, Terminal& terminal, std::string& root) {
  RunOptions options = side.Options();
  options.env.push_back({"FAKE_EDITOR_APPEND", "Added in the editor"});
  ASSERT_NO_FATAL_FAILURE(RunAsVictim(side, options));
  StartAtMenu(terminal, side, options);
  RunFake(terminal, side, "r");
  root = side.PrivateFolder();
  ASSERT_FALSE(root.empty());
}

// A second user who can write the letter's folder once the menu is up (it
// turned 0777, no sticky bit) moves the private folder aside and puts one
// of their own under its name: nothing of theirs goes into the letter, and
// the real copies are wiped where they were moved.
TEST(MailwaxMm, APrivateFolderSwappedWhileMailwaxRunsIsNotTaken) {
  SKIP_WITHOUT_SECOND_USER(MAILWAX_MM_BIN);
  MultiMailSide side;
  side.WriteLetter(kLetter);
  Terminal terminal;
  std::string root;
  ASSERT_NO_FATAL_FAILURE(EditAsVictim(side, terminal, root));
  ASSERT_EQ(chmod(side.work().c_str(), 0777), 0);
  const std::string swap = "mv " + root + " " + root + ".moved && mkdir -p " + root +
                           "/reply && printf \"MALLORY WROTE THIS\\n\" > " + root +
                           "/reply/tmp00001.txt";
  ASSERT_EQ(ShellAsUser(65533, swap), 0);
  terminal.Send("q");
  ASSERT_TRUE(terminal.WaitForText(kBackToMultiMail)) << terminal.ScreenText();
  const std::string line = "mailwax-mm: the private folder " + root +
                           "/ was moved or replaced while mailwax ran: "
                           "nothing was put back";
  EXPECT_NE(WrappedText(terminal).find(line), std::string::npos) << terminal.ScreenText();
  terminal.Send(" ");
  ASSERT_TRUE(terminal.WaitForExit()) << terminal.ScreenText();
  EXPECT_EQ(terminal.ExitCode(), 1);
  EXPECT_EQ(ReadFile(side.letter()), kLetter) << "the letter is as MultiMail left it";
  // The real copies, where they were moved, are gone: no plain text of the
  // letter is left there.
  EXPECT_TRUE(std::filesystem::is_empty(root + ".moved"));
}

// The same swap in the moment before mailwax starts: mailwax-mm's start of
// it is held back 2.5 s (strace), and once the copies are made the second
// user moves the private folder aside and puts one of their own, with
// their own settings, under its name. mailwax starts all the same in the
// real folder, which mailwax-mm entered through its hold: its menu comes
// up, and the editor runs on the real copy, where it was moved.
TEST(MailwaxMm, APrivateFolderSwappedAsMailwaxStartsIsNotRunIn) {
  SKIP_WITHOUT_SECOND_USER(MAILWAX_MM_BIN);
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace holds mailwax's start back";
  MultiMailSide side;
  side.WriteLetter(kLetter);
  RunOptions options = side.Options();
  ASSERT_NO_FATAL_FAILURE(RunAsVictim(side, options));
  options.args.insert(options.args.begin(),
                      {"-qq", "-e", "signal=none", "-o", "/dev/null", "-e",
                       "inject=clone,clone3,fork,vfork:delay_enter=2500000", options.program});
  options.program = "/usr/bin/strace";
  Terminal terminal;
  ASSERT_TRUE(terminal.Start(options));
  std::string root;
  ASSERT_TRUE(terminal.WaitFor([&] {
    root = side.PrivateFolder();
    return !root.empty() && std::filesystem::exists(root + "/reply/tmp00001.txt");
  })) << terminal.ScreenText();
  ASSERT_EQ(chmod(side.work().c_str(), 0777), 0);
  const std::string swap = "mv " + root + " " + root + ".moved && mkdir -p " + root + "/start " +
                           root + "/reply && printf \"/bin/true\\r\\n\" > " + root +
                           "/start/mailwax.cfg && printf \"MALLORY WROTE THIS\\n\" > " + root +
                           "/reply/tmp00001.txt";
  ASSERT_EQ(ShellAsUser(65533, swap), 0);
  ASSERT_TRUE(terminal.WaitForText(side.user_id, 15000)) << terminal.ScreenText();
  ExpectMenu(terminal, side.user_id);
  RunFake(terminal, side, "r");
  terminal.Send("q");
  ASSERT_TRUE(terminal.WaitForText(kBackToMultiMail)) << terminal.ScreenText();
  terminal.Send(" ");
  ASSERT_TRUE(terminal.WaitForExit()) << terminal.ScreenText();
  const std::vector<FakeRun> runs = ReadFakeLog(side.log());
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].cwd, root + ".moved/start") << "mailwax ran in another folder";
  EXPECT_EQ(ReadFile(side.letter()), kLetter) << "the letter is as MultiMail left it";
  EXPECT_TRUE(std::filesystem::is_empty(root + ".moved"));
}

// An old letter or a copy that cannot be opened to be overwritten (mode
// 0444, for a user bound by modes) still goes, and one line says that its
// bytes may stay on the disk; the reply is in the letter all the same.
TEST(MailwaxMm, AWipeThatFailsIsSaid) {
  SKIP_WITHOUT_SECOND_USER(MAILWAX_MM_BIN);
  struct Case {
    const char* what;
    bool letter_read_only;  // else a copy in the private folder turns read-only
    std::string line;       // @ for the letter's path, # for the private folder's
  };
  const Case cases[] = {
      {"the old letter", true,
       "mailwax-mm: the reply is in @, but the old letter's bytes could not be overwritten: "
       "they may stay on the disk"},
      {"a copy in the private folder", false,
       "mailwax-mm: the private folder #/ is removed, but not every copy in it could be "
       "overwritten: what they held may stay on the disk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MultiMailSide side;
    side.WriteLetter(kLetter);
    if (c.letter_read_only) {
      ASSERT_EQ(chmod(side.letter().c_str(), 0444), 0);
    }
    Terminal terminal;
    std::string root;
    ASSERT_NO_FATAL_FAILURE(EditAsVictim(side, terminal, root));
    if (!c.letter_read_only) {
      ASSERT_EQ(chmod((root + "/given").c_str(), 0444), 0);
    }
    terminal.Send("q");
    ASSERT_TRUE(terminal.WaitForText(kBackToMultiMail)) << terminal.ScreenText();
    std::string line = c.line;
    line.replace(line.find(c.letter_read_only ? '@' : '#'), 1,
                 c.letter_read_only ? side.letter() : root);
    EXPECT_NE(WrappedText(terminal).find(line), std::string::npos) << "want: " << line << "\n"
                                                                   << terminal.ScreenText();
    terminal.Send(" ");
    ASSERT_TRUE(terminal.WaitForExit()) << terminal.ScreenText();
    EXPECT_EQ(terminal.ExitCode(), 0);
    EXPECT_NE(ReadFile(side.letter()).find("Added in the editor"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(root));
  }
}

TEST(MailwaxMm, EveryWayOutRemovesThePrivateFolder) {
  struct Case {
    const char* what;
    // Called with the menu on screen and no child running.
    std::function<void(Terminal&)> end;
    int exit_code;  // -1: ended by `signal`
    int signal = 0;
  };
  const Case cases[] = {
      {"Ctrl-C at the menu", [](Terminal& t) { t.Send("\x03"); }, 255},
      {"Abort", [](Terminal& t) { t.Send("a"); }, 0},
      {"SIGTERM to mailwax-mm", [](Terminal& t) { t.Kill(SIGTERM); }, -1, SIGTERM},
      {"the terminal hung up", [](Terminal& t) { t.Hangup(); }, -1, SIGHUP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MultiMailSide side;
    side.WriteLetter(kLetter);
    Terminal terminal;
    StartAtMenu(terminal, side, side.Options());
    c.end(terminal);
    ASSERT_TRUE(terminal.WaitForExit()) << terminal.ScreenText();
    if (c.exit_code >= 0) {
      EXPECT_EQ(terminal.ExitCode(), c.exit_code);
    } else {
      // For the last two cases the parent must see a death by the signal, not an exit code,
      // although the folder is still removed first.
      EXPECT_EQ(terminal.ExitSignal(), c.signal);
    }
    // Only the letter may remain. A private folder left behind would add a second name and fail
    // the comparison.
    EXPECT_EQ(side.WorkFolderNames(), std::vector<std::string>{"tmp00001.txt"});
    EXPECT_EQ(ReadFile(side.letter()), kLetter);
  }
}

}  // namespace
}  // namespace e2e
