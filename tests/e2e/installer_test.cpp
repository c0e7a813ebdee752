// The installation dialogue, run for real in an empty folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/support/screen_texts.h"
#include "tests/support/shell_folder.h"
#include "tests/support/test_locale.h"

namespace e2e {
namespace {

// References to the shared screen texts, so a wording changed there is followed here without an
// edit.
const std::string& kTitle = kInstallTitle;
const auto& kPrompts = kInstallPrompts;
const std::string& kConfirm = kInstallConfirm;

// One run of the installer in a terminal of its own, with a temporary folder as its working
// directory. A test goes through Answer(), which waits for each prompt before typing, then
// ConfirmAndEnd(), and then reads config_path(). The helpers that use ASSERT return only from
// themselves on failure: the calling test goes on unless it checks for that.
class Installer {
 public:
  explicit Installer(const std::string& term = "xterm-256color", int columns = 80, int rows = 25,
                     bool start = true) {
    options.program = INSTALL_BIN;
    // dir_ is declared last, yet it is already built here, since members are initialised before
    // the constructor's body runs.
    options.cwd = dir_.path();
    options.env = InTestLocale();
    options.term = term;
    options.columns = columns;
    options.rows = rows;
    // With start false the test can still change options or put files in place, and must then call
    // terminal.Start(options) itself. EXPECT is used because ASSERT cannot stand in a constructor.
    if (start) {
      EXPECT_TRUE(terminal.Start(options));
    }
  }

  // Public so that a test which passed start=false can set the arguments, environment or program
  // before the start; a change after it comes too late for that run.
  RunOptions options;

  std::string config_path() const { return dir_.path() + "/mailwax.cfg"; }
  const std::string& path() const { return dir_.path(); }

  // Waits until `text` begins a row and the cursor stands right after it.
  bool WaitForPrompt(const std::string& text) {
    // Columns count from 1, so a prompt of 46 characters leaves the cursor in column 47. size()
    // counts bytes, so the text must have one byte to a character.
    int column = static_cast<int>(text.size()) + 1;
    return terminal.WaitFor([&] {
      auto [x, y] = terminal.Cursor();
      // Any row will do, as long as the cursor is on it: a prompt answered earlier no longer
      // matches, and one pushed down by a long answer still does. rfind with position 0 accepts
      // the text only at the very start of the row.
      return x == column && terminal.RowText(y).rfind(text, 0) == 0;
    });
  }

  // A pass that starts afresh: the screen was cleared and the first
  // question waits with nothing typed after it.
  void ExpectFreshPass() {
    ASSERT_TRUE(WaitForPrompt(kPrompts[0])) << terminal.ScreenText();
    EXPECT_EQ(terminal.RowText(1), Padded(kTitle));
    EXPECT_EQ(terminal.RowText(4), Padded(kPrompts[0]));
    EXPECT_EQ(terminal.Cursor(), std::make_pair(static_cast<int>(kPrompts[0].size()) + 1, 4));
    // Rows that the pass before had written on must be blank again, such as 6, where the second
    // question stands after a short answer, and 12, where the confirmation stood.
    for (int row : {2, 3, 5, 6, 8, 10, 12}) EXPECT_EQ(terminal.RowText(row), Padded("")) << row;
  }

  // Answers the questions from `first` on and waits for the confirmation prompt.
  void Answer(const std::vector<std::string>& answers, size_t first = 0) {
    // The answers go in the order of the prompts: editor, Blue Wave, PGP, user id. With first = 1,
    // answers[0] goes to the second prompt. The vector must hold at least 4 - first entries, as
    // the index is not checked.
    for (size_t i = first; i < 4; ++i) {
      ASSERT_TRUE(WaitForPrompt(kPrompts[i])) << i << "\n" << terminal.ScreenText();
      terminal.Send(answers[i - first]);
      terminal.Send("\r");
    }
    ASSERT_TRUE(WaitForPrompt(kConfirm)) << terminal.ScreenText();
  }

  // Confirms with `key` and expects the program to end without a word more.
  void ConfirmAndEnd(const std::string& key) {
    // Taken before the key is sent, so that an echo of the key, a message or a moved cursor shows
    // up as a difference once the program has ended. Call this only with the confirmation prompt
    // up, as Answer() leaves it.
    std::string screen = terminal.ScreenText();
    auto cursor = terminal.Cursor();
    terminal.Send(key);
    ASSERT_TRUE(terminal.WaitForExit());
    EXPECT_EQ(terminal.ExitCode(), 0);
    EXPECT_EQ(terminal.ScreenText(), screen);
    EXPECT_EQ(terminal.Cursor(), cursor);
  }

  Terminal terminal;

 private:
  TempFolder dir_;
};

// The arguments follow the lines of the file, where the user id comes before PGP; the dialogue
// asks for PGP first. No backslash is added here: a caller passes "bw\\" where "bw" was typed.
std::string FileOf(const std::string& editor, const std::string& bluewave,
                   const std::string& user_id, const std::string& pgp) {
  return ConfigFileOf(editor, bluewave, user_id, pgp);
}

TEST(Installer, ShowsTheDialogueInItsColours) {
  Installer installer;
  installer.Answer(kDialogueAnswers);
  Terminal& terminal = installer.terminal;
  // Rows that the table covers; the loop further down requires the others to be blank, so stray
  // output outside the table fails too.
  std::set<int> described;
  for (const auto& r : kAnsweredDialogue) {
    SCOPED_TRACE(r.row);
    described.insert(r.row);
    EXPECT_EQ(terminal.RowText(r.row), Padded(r.text));
    for (int column = 1; column <= static_cast<int>(r.text.size()); ++column) {
      Cell cell = terminal.CellAt(column, r.row);
      // A blank shows no foreground colour, so only cells with a visible character are compared.
      if (cell.ch == U' ') continue;
      EXPECT_EQ(cell.fg, AnsiColour(r.dos_colour)) << column;
      EXPECT_EQ(cell.bg, kDefaultColour) << column;
      EXPECT_FALSE(cell.bold) << column;
    }
  }
  // 25 is the constructor's default number of rows; the two must change together.
  for (int row = 1; row <= 25; ++row) {
    if (!described.count(row)) {
      EXPECT_EQ(terminal.RowText(row), Padded("")) << row;
    }
  }
  EXPECT_EQ(terminal.Cursor(), std::make_pair(static_cast<int>(kConfirm.size()) + 1, 12));
  installer.ConfirmAndEnd("Y");
  EXPECT_EQ(ReadFile(installer.config_path()), FileOf("ed", "bw\\", "me", "pgp\\"));
}

TEST(Installer, UsesBoldForBrightColoursOnTheLinuxConsole) {
  Installer installer("linux");
  installer.Answer({"ed", "bw", "pgp", "me"});
  Terminal& terminal = installer.terminal;
  struct Probe {
    int column;
    int row;
    int dos_colour;
  };
  // Colours 10, 11 and 14 are in the bright half, 8 to 15. On this terminal the same colour is
  // expected 8 lower with bold on, where the test above expects it as it is with bold off. Column
  // 47 of row 4 is the first letter of the answer, right after the 46 characters of the prompt.
  for (const Probe& p : {Probe{2, 1, 11}, Probe{2, 4, 14}, Probe{47, 4, 14}, Probe{2, 12, 10}}) {
    Cell cell = terminal.CellAt(p.column, p.row);
    EXPECT_NE(cell.ch, U' ');
    EXPECT_EQ(cell.fg, AnsiColour(p.dos_colour) - 8) << p.column << "," << p.row;
    EXPECT_TRUE(cell.bold) << p.column << "," << p.row;
  }
  installer.ConfirmAndEnd("y");
}

TEST(Installer, ALongAnswerPushesTheNextPromptDown) {
  struct Case {
    size_t length;
    // The next prompt comes two rows below the one the cursor ended on. 46 + 33 = 79 stays on row
    // 4, so 6; 46 + 34 = 80 moves to row 5, so 7; 46 + 113 = 159 is still on row 5; 46 + 114 = 160
    // fills two rows and moves to row 6, so 8.
    int next_row;
  };
  // The editor prompt is 46 characters: 34 more fill the row, and the
  // cursor then stands at the start of the next row, as on the DOS screen.
  for (const Case& c : {Case{33, 6}, Case{34, 7}, Case{35, 7}, Case{113, 7}, Case{114, 8}}) {
    SCOPED_TRACE(c.length);
    Installer installer;
    ASSERT_TRUE(installer.WaitForPrompt(kPrompts[0]));
    installer.terminal.Send(std::string(c.length, 'e') + "\r");
    ASSERT_TRUE(installer.WaitForPrompt(kPrompts[1])) << installer.terminal.ScreenText();
    // WaitForPrompt() accepts the prompt on any row, so the row needs a check of its own.
    EXPECT_EQ(installer.terminal.Cursor().second, c.next_row) << installer.terminal.ScreenText();
    installer.Answer({"b", "p", "u"}, 1);
    installer.ConfirmAndEnd("Y");
    EXPECT_EQ(ReadFile(installer.config_path()),
              FileOf(std::string(c.length, 'e'), "b\\", "u", "p\\"));
  }
}

TEST(Installer, ATerminalSmallerThanTheScreenIsRefused) {
  // One column short of the 80 that the other tests use. No key is sent: the program has to end by
  // itself.
  Installer installer("xterm-256color", 79, 25);
  ASSERT_TRUE(installer.terminal.WaitForExit());
  EXPECT_NE(installer.terminal.ExitCode(), 0);
  EXPECT_EQ(installer.terminal.ScreenText().find(kPrompts[0]), std::string::npos);
  EXPECT_FALSE(Exists(installer.config_path()));
}

TEST(Installer, AHangupEndsItWithoutAFile) {
  Installer installer;
  // All four answers are in and only the confirmation is open, so this shows that nothing is
  // written before the user confirms.
  installer.Answer({"ed", "bw", "pgp", "me"});
  installer.terminal.Hangup();
  EXPECT_TRUE(installer.terminal.WaitForExit());
  EXPECT_FALSE(Exists(installer.config_path()));
}

TEST(Installer, WritesTheAnswersWithTheTrailingBackslashRule) {
  for (const auto& c : TrailingBackslashCases()) {
    SCOPED_TRACE(c.name);
    Installer installer;
    // PGP before the user id, as the dialogue asks them; c.file has them the other way round.
    installer.Answer({c.editor, c.bluewave, c.pgp, c.user_id});
    installer.ConfirmAndEnd("y");
    EXPECT_EQ(ReadFile(installer.config_path()), c.file);
  }
}

TEST(Installer, AnyKeyButYStartsANewPass) {
  struct Case {
    const char* name;
    std::string bytes;
    // When set, this key is sent and bytes is ignored.
    std::optional<Key> key;
  };
  const Case cases[] = {
      {"N", "N", {}},
      {"n", "n", {}},
      {"Enter", "", Key::kEnter},
      {"Esc", "", Key::kEscape},
      {"F1", "", Key::kF1},
      {"Up", "", Key::kUp},
      {"F10", "", Key::kF10},
      {"other letter", "x", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Installer installer;
    installer.Answer({"first ed", "first bw", "first pgp", "first me"});
    if (c.key) {
      installer.terminal.SendKey(*c.key);
    } else {
      installer.terminal.Send(c.bytes);
    }
    // Keys such as F1, Up and F10 reach a program as several bytes. Were only the first taken as
    // the reply, the rest would land in the first answer, move the cursor off its place or spoil
    // the file compared below.
    installer.ExpectFreshPass();
    installer.Answer({"ed2", "bw2", "pgp2", "me2"});
    installer.ConfirmAndEnd("Y");
    // Nothing of the key reached the first answer of the new pass.
    EXPECT_EQ(ReadFile(installer.config_path()), FileOf("ed2", "bw2\\", "me2", "pgp2\\"));
  }
}

TEST(Installer, OnlyTheLastPassIsWritten) {
  Installer installer;
  installer.Answer({"one", "one", "one", "one"});
  installer.terminal.Send("n");
  installer.ExpectFreshPass();
  // Checked between two passes, since a file written too early would be replaced by the last pass
  // and go unnoticed.
  EXPECT_FALSE(Exists(installer.config_path()));
  installer.Answer({"two", "two", "two", "two"});
  installer.terminal.Send("N");
  installer.ExpectFreshPass();
  // "pgp3\\" ends in a backslash already and must come out with just that one.
  installer.Answer({"ed3", "", "pgp3\\", "three"});
  installer.ConfirmAndEnd("y");
  EXPECT_EQ(ReadFile(installer.config_path()), FileOf("ed3", "\\", "three", "pgp3\\"));
  // Only the configuration file was made.
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(installer.path())) {
    names.insert(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::set<std::string>{"mailwax.cfg"});
}

TEST(Installer, AnswersAreEditedAsTyped) {
  struct Step {
    std::string bytes;
    std::optional<Key> key;
    // The whole answer as it stands after this step, not just what the step adds.
    std::string shown;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"Backspace", {{"abc", {}, "abc"}, {"", Key::kBackspace, "ab"}, {"d", {}, "abd"}}},
      {"Esc", {{"xyz", {}, "xyz"}, {"", Key::kEscape, ""}, {"ed", {}, "ed"}}},
      {"cursor keys ignored",
       {{"e", {}, "e"}, {"", Key::kLeft, "e"}, {"", Key::kHome, "e"}, {"d", {}, "ed"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Installer installer;
    Terminal& terminal = installer.terminal;
    ASSERT_TRUE(installer.WaitForPrompt(kPrompts[0]));
    std::string typed;
    for (const auto& step : c.steps) {
      if (step.key) {
        terminal.SendKey(*step.key);
      } else {
        terminal.Send(step.bytes);
      }
      std::string want = kPrompts[0] + step.shown;
      // Waiting after each step also keeps the inputs apart: an Esc followed at once by letters
      // could be read as one key sequence. After an ignored key the row is right already, so the
      // proof comes with the next letter: had Home moved the cursor, the "d" would not follow the
      // "e".
      EXPECT_TRUE(terminal.WaitFor([&] { return terminal.RowText(4) == Padded(want); }))
          << terminal.RowText(4);
      typed = step.shown;
    }
    terminal.Send("\r");
    installer.Answer({"b", "p", "u"}, 1);
    installer.ConfirmAndEnd("Y");
    // Only the first line is compared, with its line end: for "abd" the five bytes "abd\r\n".
    // Including the line end makes a longer answer fail.
    EXPECT_EQ(ReadFile(installer.config_path()).substr(0, typed.size() + 2), typed + "\r\n");
  }
}

TEST(Installer, APastedBurstKeeps126Characters) {
  Installer installer;
  ASSERT_TRUE(installer.WaitForPrompt(kPrompts[0]));
  std::string burst;
  // The alphabet repeats, so lost or swapped characters show. The 126th is a "v"; a "w" after it
  // would mean that one too many was kept.
  for (int i = 0; i < 300; ++i) burst += static_cast<char>('a' + i % 26);
  installer.terminal.Send(burst);
  // Return goes out apart from the burst, once the screen has settled, so that it ends the answer
  // and is not one more character of the paste.
  installer.terminal.Settle();
  installer.terminal.Send("\r");
  for (size_t i = 1; i < 4; ++i) {
    ASSERT_TRUE(installer.WaitForPrompt(kPrompts[i])) << installer.terminal.ScreenText();
    installer.terminal.Send("x\r");
  }
  ASSERT_TRUE(installer.WaitForPrompt(kConfirm));
  installer.ConfirmAndEnd("y");
  EXPECT_EQ(ReadFile(installer.config_path()), FileOf(burst.substr(0, 126), "x\\", "x", "x\\"));
}

TEST(Installer, ReplacesAnExistingConfiguration) {
  for (const char* name : {"mailwax.cfg", "MAILWAX.CFG"}) {
    SCOPED_TRACE(name);
    Installer installer;
    // Longer than the new file and with two more lines, so that remains of the old text would show
    // if it were overwritten without being cut off.
    WriteFile(installer.path() + "/" + name,
              "old editor\r\nold bw\\\r\nold id\r\nold pgp\\\r\nfifth\r\nsixth line is longer\r\n");
    installer.Answer({"ed", "bw\\", "pgp\\", "me"});
    installer.ConfirmAndEnd("y");
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(installer.path())) {
      names.insert(entry.path().filename().string());
    }
    // One file, not a second one beside the old name.
    ASSERT_EQ(names.size(), 1u);
    // The name is taken from the folder, as the test leaves open which spelling the file has
    // afterwards.
    EXPECT_EQ(ReadFile(installer.path() + "/" + *names.begin()),
              FileOf("ed", "bw\\", "me", "pgp\\"));
  }
}

// A mailwax.cfg that cannot be made: one line names the file and why, and
// the installer ends with 1, the old file, if any, as it was.
TEST(Installer, AConfigurationThatCannotBeCreatedIsSaidSo) {
  struct Case {
    const char* what;
    const char* why;
  };
  const Case cases[] = {
      {"a read-only mailwax.cfg", "permission denied"},
      {"a folder named mailwax.cfg", "is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Installer installer("xterm-256color", 80, 25, /*start=*/false);
    const std::string old = "keep\r\nthis\\\r\nas\r\nit was\\\r\n";
    // The label decides how the case is set up and checked: one without the word "folder" in it is
    // run as the read-only file.
    const bool folder = std::string(c.what).find("folder") != std::string::npos;
    if (folder) {
      std::filesystem::create_directory(installer.config_path());
    } else {
      WriteFile(installer.config_path(), old);
      chmod(installer.config_path().c_str(), 0444);
      // The folder goes to user 65534 while the file stays root's with mode 0444. The installer
      // could thus create files there, and the refusal comes from the file's own mode.
      if (geteuid() == 0) {
        // Root may write a read-only file; run the installer as nobody instead.
        ASSERT_EQ(chown(installer.path().c_str(), 65534, 65534), 0);
        // The installer's path has to go into the arguments before options.program is replaced by
        // setpriv, which then runs it.
        installer.options.args = {"--reuid=65534", "--regid=65534", "--clear-groups",
                                  installer.options.program};
        installer.options.program = "/usr/bin/setpriv";
      }
    }
    ASSERT_TRUE(installer.terminal.Start(installer.options));
    installer.Answer({"ed", "bw", "pgp", "me"});
    // ConfirmAndEnd() does not fit here, as it expects exit code 0 and an unchanged screen.
    installer.terminal.Send("Y");
    ASSERT_TRUE(installer.terminal.WaitForExit());
    EXPECT_EQ(installer.terminal.ExitCode(), 1);
    EXPECT_NE(installer.terminal.ScreenText().find(
                  std::string(" mailwax.cfg cannot be created here: ") + c.why + "."),
              std::string::npos)
        << installer.terminal.ScreenText();
    if (folder) {
      EXPECT_TRUE(std::filesystem::is_empty(installer.config_path()));
    } else {
      EXPECT_EQ(ReadFile(installer.config_path()), old);
    }
  }
}

TEST(Installer, CtrlCEndsWith255AndWritesNothing) {
  for (bool at_confirmation : {false, true}) {
    SCOPED_TRACE(at_confirmation ? "at the confirmation" : "in an answer");
    Installer installer;
    if (at_confirmation) {
      installer.Answer({"ed", "bw", "pgp", "me"});
    } else {
      ASSERT_TRUE(installer.WaitForPrompt(kPrompts[0]));
      // No Return follows, so Ctrl-C meets an answer that is still being typed.
      installer.terminal.Send("half");
    }
    installer.terminal.Send("\x03");
    ASSERT_TRUE(installer.terminal.WaitForExit());
    EXPECT_EQ(installer.terminal.ExitCode(), 255);
    EXPECT_NE(installer.terminal.ScreenText().find("^C"), std::string::npos);
    EXPECT_FALSE(Exists(installer.config_path()));
  }
}

TEST(Installer, ForMultiMailWritesTheFileInTheUsersOwnFolder) {
  for (bool folder_there : {false, true}) {
    SCOPED_TRACE(folder_there ? "~/.mailwax there" : "no ~/.mailwax yet");
    Installer installer("xterm-256color", 80, 25, false);
    std::string home = installer.path() + "/home";
    // Creates the home folder in both cases, and .mailwax below it only in the second.
    std::filesystem::create_directories(folder_there ? home + "/.mailwax" : home);
    installer.options.args = {"--multimail"};
    installer.options.env.push_back({"HOME", home});
    ASSERT_TRUE(installer.terminal.Start(installer.options));
    // The PGP path has forward slashes and still gets a backslash at its end in the file.
    installer.Answer({"nano", "bw", "/usr/libexec/mailwax", "Bob"});
    installer.ConfirmAndEnd("y");
    EXPECT_EQ(ReadFile(home + "/.mailwax/mailwax.cfg"),
              FileOf("nano", "bw\\", "Bob", "/usr/libexec/mailwax\\"));
    // The working directory, where a run without --multimail writes, must stay without the file.
    EXPECT_FALSE(Exists(installer.config_path()));
    // The mode is checked only where the installer made the folder; one that was there before has
    // the mode the test gave it.
    if (!folder_there) {
      EXPECT_EQ(PermissionsOf(home + "/.mailwax"), 0700u);
    }
  }
  // A last run to which no answer is sent: the program must end by itself with 1 and name HOME as
  // the cause.
  Installer installer("xterm-256color", 80, 25, false);
  installer.options.args = {"--multimail"};
  installer.options.env.push_back({"HOME", ""});
  ASSERT_TRUE(installer.terminal.Start(installer.options));
  ASSERT_TRUE(installer.terminal.WaitForExit());
  EXPECT_EQ(installer.terminal.ExitCode(), 1);
  EXPECT_NE(installer.terminal.ScreenText().find("mailwax-install: HOME names no folder"),
            std::string::npos);
}

}  // namespace
}  // namespace e2e
