// mailwax's start-up, menu screen and command loop, run for real in a
// pseudo-terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/support/screen_texts.h"
#include "tests/support/shell_folder.h"

namespace e2e {
namespace {

// The IDs from kMenuUserIds run on an 80 by 25 terminal. One extra case runs at 100 by 30, to show
// that the menu keeps its size and place when there is room to spare.
TEST(MenuScreen, MatchesTheLayoutCellByCell) {
  struct Case {
    const char* name;
    std::string user_id;
    int columns = 80;
    int rows = 25;
  };
  std::vector<Case> cases;
  for (const MenuUserId& id : kMenuUserIds) cases.push_back({id.name, id.user_id});
  cases.push_back({"on a larger terminal", "Test User", 100, 30});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShellFolder folder;
    folder.config.user_id = c.user_id;
    // mailwax takes the user ID from its configuration file, so the changed ID must be on disk
    // before Start.
    folder.WriteConfig();
    Terminal terminal;
    RunOptions options = folder.Options();
    options.columns = c.columns;
    options.rows = c.rows;
    ASSERT_TRUE(terminal.Start(options));
    ExpectMenu(terminal, c.user_id);
    if (c.columns > 80) {
      // Beyond the 80 x 25 screen nothing is drawn.
      for (int row = 1; row <= c.rows; ++row) {
        for (int column = 81; column <= c.columns; ++column) {
          EXPECT_EQ(terminal.CellAt(column, row).ch, U' ') << column << "," << row;
        }
      }
      // Row 26 is the first one below the screen. The loop above looked only at columns 81 and up,
      // so this one covers the row from column 1.
      for (int column = 1; column <= c.columns; ++column) {
        EXPECT_EQ(terminal.CellAt(column, 26).ch, U' ') << column;
      }
    }
  }
}

TEST(MenuScreen, UsesBoldForBrightColoursOnTheLinuxConsole) {
  ShellFolder folder;
  Terminal terminal;
  RunOptions options = folder.Options();
  // The terminal type decides how bright colours are expected: here as the bold attribute, which
  // is what Brights::kBold makes ExpectMenu look for.
  options.term = "linux";
  ASSERT_TRUE(terminal.Start(options));
  ExpectMenu(terminal, folder.config.user_id, Brights::kBold);
}

TEST(MenuScreen, ComesOutRightOnOtherTerminals) {
  for (const char* term :
       {"xterm", "screen", "screen-256color", "tmux-256color", "rxvt-unicode-256color"}) {
    SCOPED_TRACE(term);
    ShellFolder folder;
    Terminal terminal;
    RunOptions options = folder.Options();
    options.term = term;
    ASSERT_TRUE(terminal.Start(options));
    // How a bright colour is sent may differ between these terminal types, so either form is
    // accepted. Quitting afterwards shows that the keyboard works under each type too.
    ExpectMenu(terminal, folder.config.user_id, Brights::kEither);
    terminal.Send("q");
    ASSERT_TRUE(terminal.WaitForExit());
    EXPECT_EQ(terminal.ExitCode(), 0);
  }
}

TEST(MenuKeys, QuitAndAbortEndAtOnceLeavingTheMessageAlone) {
  for (const char* key : {"q", "Q", "a", "A"}) {
    SCOPED_TRACE(key);
    ShellFolder folder;
    // Bytes a text reader might trip on, so "unchanged" means every byte.
    std::string message = "line one\r\n\tlone LF\nlone CR\rno end";
    // The zero byte is added as a char. In a string literal it would end the text, and nothing
    // would be appended.
    message += '\0';
    // The blank after \x1a also ends the hex escape. Without it the "a" of "after" would be read
    // as another hex digit.
    message += "\x1a after ^Z";
    WriteFile(folder.message(), message);
    Terminal terminal;
    ASSERT_TRUE(terminal.Start(folder.Options()));
    ExpectMenu(terminal, folder.config.user_id);
    terminal.Send(key);
    ASSERT_TRUE(terminal.WaitForExit());
    EXPECT_EQ(terminal.ExitCode(), 0);
    // The comparison covers the whole string, including what follows the zero byte and the ^Z, so
    // a file cut at either one fails.
    EXPECT_EQ(ReadFile(folder.message()), message);
    // The menu has been cleared away, in light green on the terminal's own
    // background.
    for (int row = 1; row <= 25; ++row) {
      EXPECT_EQ(terminal.RowText(row), std::string(80, ' ')) << row;
      for (int column = 1; column <= 80; ++column) {
        // ASSERT stops at the first wrong cell, where EXPECT could report up to 2000 of them.
        ASSERT_EQ(terminal.CellAt(column, row).bg, kDefaultColour) << column << "," << row;
      }
    }
    EXPECT_EQ(terminal.Cursor(), std::make_pair(1, 1));
    // An empty log means that neither key started one of the fake programs on the way out.
    EXPECT_TRUE(ReadFakeLog(folder.log()).empty());
  }
}

TEST(MenuKeys, AKeyThatNamesNoCommandBringsTheMenuBack) {
  for (const char* key : {"x", "z", "1", " ", "\r", "\t", "?", "\x7f", "\u00FC", "\u20AC"}) {
    SCOPED_TRACE(static_cast<int>(key[0]));
    ShellFolder folder;
    Terminal terminal;
    ASSERT_TRUE(terminal.Start(folder.Options()));
    ExpectMenu(terminal, folder.config.user_id);
    ExpectMenuAgainAfter(terminal, folder, [&] { terminal.Send(key); });
    terminal.Send("q");
    ASSERT_TRUE(terminal.WaitForExit());
    EXPECT_EQ(terminal.ExitCode(), 0);
  }
}

// The escape byte also starts the sequences of the extended keys, so mailwax must settle that
// nothing follows it and still bring the menu back, not wait for the rest.
TEST(MenuKeys, AnEscapeAloneBringsTheMenuBack) {
  ShellFolder folder;
  Terminal terminal;
  ASSERT_TRUE(terminal.Start(folder.Options()));
  ExpectMenu(terminal, folder.config.user_id);
  ExpectMenuAgainAfter(terminal, folder, [&] { terminal.SendKey(Key::kEscape); });
  terminal.Send("q");
  ASSERT_TRUE(terminal.WaitForExit());
  EXPECT_EQ(terminal.ExitCode(), 0);
}

// The scan codes of these keys are the codes of command letters too:
// Up 72 'H', Home 71 'G', PgDn 81 'Q', Ins 82 'R', Del 83 'S', Down 80 'P',
// F7 65 'A', F9 67 'C', F10 68 'D'. None of them may select anything.
TEST(MenuKeys, ExtendedKeysSelectNothing) {
  struct Case {
    const char* name;
    Key key;
  };
  const Case cases[] = {
      {"Up", Key::kUp},     {"Down", Key::kDown}, {"Left", Key::kLeft},   {"Right", Key::kRight},
      {"Home", Key::kHome}, {"End", Key::kEnd},   {"PgUp", Key::kPageUp}, {"PgDn", Key::kPageDown},
      {"Ins", Key::kIns},   {"Del", Key::kDel},   {"F1", Key::kF1},       {"F5", Key::kF5},
      {"F7", Key::kF7},     {"F9", Key::kF9},     {"F10", Key::kF10},     {"F11", Key::kF11},
      {"F12", Key::kF12},
  };
  // Each key gets its own folder and its own run, so a key that does select something cannot spoil
  // the log or the message file for the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShellFolder folder;
    // Any PGP run would be logged by the fake.
    LinkFake("fake_pgp", folder.config.pgp_dir + "pgp");
    Terminal terminal;
    ASSERT_TRUE(terminal.Start(folder.Options()));
    ExpectMenu(terminal, folder.config.user_id);
    ExpectMenuAgainAfter(terminal, folder, [&] { terminal.SendKey(c.key); });
    // Nothing of the key is left over for the next one.
    ExpectMenuAgainAfter(terminal, folder, [&] { terminal.Send("x"); });
    terminal.Send("q");
    ASSERT_TRUE(terminal.WaitForExit());
    EXPECT_EQ(terminal.ExitCode(), 0);
    EXPECT_EQ(ReadFile(folder.message()), ShellFolder::kMessageText);
  }
}

// Letters inside these sequences (A, D, P, S, ...) are command keys when
// read on their own.
TEST(MenuKeys, EscapeSequencesOfEveryTerminalSelectNothing) {
  ShellFolder folder;
  LinkFake("fake_pgp", folder.config.pgp_dir + "pgp");
  Terminal terminal;
  ASSERT_TRUE(terminal.Start(folder.Options()));
  ExpectMenu(terminal, folder.config.user_id);
  for (const char* sequence : kKeySequences) {
    // The first byte of a sequence is the escape itself. It is skipped and written as "ESC", so
    // that the trace can be read and does not act on the terminal showing it.
    SCOPED_TRACE(std::string("ESC") + (sequence + 1));
    ExpectMenuAgainAfter(terminal, folder, [&] { terminal.Send(sequence); });
    // Once mailwax has ended or a program has been run, the remaining sequences could only repeat
    // the same failure.
    if (terminal.Exited() || !ReadFakeLog(folder.log()).empty()) break;
  }
  // And all of them back to back, as key repeat delivers them.
  std::string burst;
  // With no pause between them, the end of one sequence can be told only from its own bytes. A
  // reader that stops too early would take the leftover letters as commands.
  for (const char* sequence : kKeySequences) burst += sequence;
  ExpectMenuAgainAfter(terminal, folder, [&] { terminal.Send(burst); });
  terminal.Send("q");
  ASSERT_TRUE(terminal.WaitForExit());
  EXPECT_EQ(terminal.ExitCode(), 0);
  EXPECT_EQ(ReadFile(folder.message()), ShellFolder::kMessageText);
}

TEST(MenuKeys, AKeyThatNamesNoCommandDoesNotRepeatTheLastCommand) {
  ShellFolder folder;
  Terminal terminal;
  ASSERT_TRUE(terminal.Start(folder.Options()));
  ExpectMenu(terminal, folder.config.user_id);
  RunFakeFromMenu(terminal, folder, "r", folder.config.user_id);
  // This is the starting count for the checks below: one editor run, which the 1 passed to
  // ExpectMenuAgainAfter stands for. A repeated "r" would make it two.
  ASSERT_EQ(ReadFakeLog(folder.log()).size(), 1u);
  // The selection still says "r"; the key must not run the editor again.
  ExpectMenuAgainAfter(
      terminal, folder, [&] { terminal.Send("x"); }, 1);
  ExpectMenuAgainAfter(
      terminal, folder, [&] { terminal.SendKey(Key::kUp); }, 1);

  // Likewise after Change Default User_ID: no second dialogue.
  terminal.Send("c");
  // The prompt must be up before the new ID is typed, so that the letters go to the dialogue.
  ASSERT_TRUE(terminal.WaitForText("Enter new user_id:"));
  terminal.Send("Other\r");
  // The helpers are handed the folder, so its copy of the user ID has to follow the change made in
  // the dialogue.
  folder.config.user_id = "Other";
  ExpectMenu(terminal, "Other");
  ExpectMenuAgainAfter(
      terminal, folder, [&] { terminal.Send("x"); }, 1);
  terminal.Send("q");
  ASSERT_TRUE(terminal.WaitForExit());
}

// What a terminal shows before mailwax starts, so a clear screen is seen;
// `sgr` is left set, as a shell prompt in colour might leave it.
RunOptions AfterMarker(RunOptions options, const std::string& sgr = "") {
  // In sh -c the first argument after the script becomes $0 and the rest "$@", so the script
  // starts the program with its own arguments. exec puts mailwax in the shell's place, which makes
  // the exit code seen by the test mailwax's own. The printf has no line end, so the cursor is
  // left at column 7 of row 1. `sgr` becomes part of the printf format, so its escapes must be in
  // a form that printf understands.
  std::vector<std::string> args = {"-c", "printf 'MARKER" + sgr + "'; exec \"$0\" \"$@\"",
                                   options.program};
  for (const auto& a : options.args) args.push_back(a);
  // The real program name and arguments are already in `args` by now; replacing these fields any
  // earlier would lose them.
  options.program = "/bin/sh";
  options.args = args;
  return options;
}

TEST(MenuKeys, KeysTypedAheadAreNotLost) {
  struct Case {
    const char* name;
    std::string keys;
    int code;
  };
  // All keys of a case go out in a single Send. In "xq" the x brings the menu back and the q must
  // still be there to end the run. In "\x1b[Aq" the Up key must take exactly three bytes and leave
  // the q. In the third case the dialogue must stop reading at the Enter. A lost last key leaves
  // mailwax waiting, and WaitForExit fails.
  const Case cases[] = {
      {"no command, then Quit", "xq", 0},
      {"Up, then Quit", "\x1b[Aq", 0},
      {"a new user ID, then Quit", "cTyped Ahead\rq", 0},
      {"no command, then Ctrl-C", "z\x03", 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShellFolder folder;
    Terminal terminal;
    ASSERT_TRUE(terminal.Start(folder.Options()));
    ExpectMenu(terminal, folder.config.user_id);
    terminal.Send(c.keys);
    ASSERT_TRUE(terminal.WaitForExit()) << terminal.ScreenText();
    EXPECT_EQ(terminal.ExitCode(), c.code);
  }
}

// Keys typed while a child runs were meant for it (a pass phrase that PGP
// did not ask for, say): none of them may reach the menu.
TEST(MenuKeys, KeysTypedWhileAChildRunsNeverReachTheMenu) {
  ShellFolder folder;
  RunOptions options = folder.Options();
  // The fake editor reads nothing; it sleeps while the keys come.
  options.env.push_back({"FAKE_EDITOR_SLEEP_MS", "500"});
  Terminal terminal;
  ASSERT_TRUE(terminal.Start(options));
  ExpectMenu(terminal, folder.config.user_id);
  terminal.Send("r");
  // The wait of 100 against the editor's sleep of 500 is there to let the editor start first and
  // still have the keys arrive while it sleeps.
  terminal.Settle(100);
  // The text holds command letters on purpose: q would quit, c would open the user ID dialogue,
  // and an r would run the editor again, which the count of one run at the end would show.
  terminal.Send("qcorrect horse\r");
  WaitForRunsThenMenu(terminal, folder.log(), 1, folder.config.user_id);
  // Keys are taken in order: a q that reached the menu would end the run
  // before the c typed now is answered.
  ExpectMenuStillAnswers(terminal, folder.config.user_id);
  EXPECT_FALSE(terminal.Exited()) << "a key typed during the editor reached the menu";
  QuitShell(terminal);
  EXPECT_EQ(ReadFakeLog(folder.log()).size(), 1u);
}

TEST(StartUp, WithoutBwave200CfgEndsSilently) {
  // Both cases must look the same. With both files gone there is still no report about
  // mailwax.cfg, so the missing bwave200.cfg has to be noticed first.
  for (bool with_config : {true, false}) {
    SCOPED_TRACE(with_config ? "mailwax.cfg present" : "mailwax.cfg missing");
    ShellFolder folder;
    std::filesystem::remove(folder.path() + "/bwave200.cfg");
    if (!with_config) std::filesystem::remove(folder.path() + "/mailwax.cfg");
    Terminal terminal;
    ASSERT_TRUE(terminal.Start(AfterMarker(folder.Options())));
    ASSERT_TRUE(terminal.WaitForExit());
    EXPECT_EQ(terminal.ExitCode(), 0);
    // MARKER is six characters and 74 blanks fill the row to 80. Together with the cursor still at
    // column 7, this shows that the screen was neither cleared nor written to.
    EXPECT_EQ(terminal.RowText(1), "MARKER" + std::string(74, ' '));
    for (int row = 2; row <= 25; ++row) EXPECT_EQ(terminal.RowText(row), std::string(80, ' '));
    EXPECT_EQ(terminal.Cursor(), std::make_pair(7, 1));
    EXPECT_EQ(terminal.CellAt(1, 1).fg, kDefaultColour);
  }
}

TEST(StartUp, WithoutMailwaxCfgReportsInLightRed) {
  ShellFolder folder;
  std::filesystem::remove(folder.path() + "/mailwax.cfg");
  Terminal terminal;
  ASSERT_TRUE(terminal.Start(AfterMarker(folder.Options())));
  ASSERT_TRUE(terminal.WaitForExit());
  EXPECT_EQ(terminal.ExitCode(), 0);
  for (int row = 1; row <= 25; ++row) {
    // Rows 1 to 8 take entries 0 to 7 of the expected text and the later rows are blank. Row 1 no
    // longer shows MARKER, so the screen was cleared first. An expected row must not be longer
    // than 80, or the count of blanks below would wrap round.
    std::string want = row <= 8 ? kMissingConfigRows[static_cast<size_t>(row - 1)] : "";
    EXPECT_EQ(terminal.RowText(row), want + std::string(80 - want.size(), ' ')) << row;
    for (int column = 1; column <= static_cast<int>(want.size()); ++column) {
      Cell cell = terminal.CellAt(column, row);
      // A blank shows no foreground colour, so only cells with a character are looked at.
      if (cell.ch == U' ') continue;
      EXPECT_EQ(cell.fg, AnsiColour(12)) << column << "," << row;
      EXPECT_EQ(cell.bg, kDefaultColour) << column << "," << row;
      // The brightness must come from colour 12 itself, not from bold added to the darker red.
      EXPECT_FALSE(cell.bold) << column << "," << row;
    }
  }
  // The cursor ends at the start of row 9, just below the eight rows of the report.
  EXPECT_EQ(terminal.Cursor(), std::make_pair(1, 9));
}

TEST(StartUp, ColourLeftSetBeforeTheStartIsNotTheConsolesColour) {
  // The console's colour at start is the terminal's own default, whatever
  // attributes the program before it left switched on.
  ShellFolder folder;
  std::filesystem::remove(folder.path() + "/mailwax.cfg");
  Terminal terminal;
  // The sequence sets bold, yellow on blue. The doubled backslash keeps \033 as text in C++, and
  // the shell's printf turns it into the escape byte.
  ASSERT_TRUE(terminal.Start(AfterMarker(folder.Options(), "\\033[1;33;44m")));
  ASSERT_TRUE(terminal.WaitForExit());
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      Cell cell = terminal.CellAt(column, row);
      // The background is checked on blank cells too, because clearing a screen can fill it with
      // whatever background is set at that moment.
      ASSERT_EQ(cell.bg, kDefaultColour) << column << "," << row;
      if (cell.ch != U' ') {
        ASSERT_EQ(cell.fg, AnsiColour(12)) << column << "," << row;
        ASSERT_FALSE(cell.bold) << column << "," << row;
      }
    }
  }

  // The first folder has lost its mailwax.cfg, so a second one is needed to see the menu start
  // under the same leftover colours.
  ShellFolder with_config;
  Terminal menu;
  ASSERT_TRUE(menu.Start(AfterMarker(with_config.Options(), "\\033[1;33;44m")));
  ExpectMenu(menu, with_config.config.user_id);
  menu.Send("q");
  ASSERT_TRUE(menu.WaitForExit());
}

TEST(StartUp, AMissingMessageFileIsNotMade) {
  for (const char* key : {"q", "a"}) {
    SCOPED_TRACE(key);
    ShellFolder folder;
    // Only the file goes; its path is still handed to mailwax, which must not create it on either
    // way out.
    std::filesystem::remove(folder.message());
    Terminal terminal;
    ASSERT_TRUE(terminal.Start(folder.Options()));
    ExpectMenu(terminal, folder.config.user_id);
    terminal.Send(key);
    ASSERT_TRUE(terminal.WaitForExit());
    EXPECT_EQ(terminal.ExitCode(), 0);
    EXPECT_FALSE(Exists(folder.message()));
  }
}

TEST(StartUp, ReadsTheUserIdFromTheThirdLine) {
  struct Case {
    const char* name;
    std::string config;
    std::string user_id;
  };
  // The third line is the user ID however the lines end. When it is missing, or Ctrl-Z comes
  // before it, the ID is empty and the menu still appears. In the long case 255 u's and "vwxyz"
  // make 260 characters, of which the first 255 stay. A first line of 300 must be used up to its
  // end; otherwise its last 45 characters would count as line two and "bw" would be taken for the
  // ID.
  const Case cases[] = {
      {"CR LF", "ed\r\nbw\r\nJo Blo\r\npgp\\\r\n", "Jo Blo"},
      {"LF alone, as Linux editors write", "ed\nbw\nJo Blo\npgp\\\n", "Jo Blo"},
      {"CR alone", "ed\rbw\rJo Blo\rpgp\\\r", "Jo Blo"},
      {"no end on the last line", "ed\r\nbw\r\nJo", "Jo"},
      {"two lines", "ed\r\nbw\r\n", ""},
      {"empty file", "", ""},
      {"Ctrl-Z ends the file", "ed\r\nbw\r\n\x1aJo\r\npgp\r\n", ""},
      {"blanks kept", "ed\r\nbw\r\n  Jo  \r\npgp\r\n", "  Jo  "},
      {"a long line cut at 255", "ed\r\nbw\r\n" + std::string(255, 'u') + "vwxyz\r\npgp\r\n",
       std::string(255, 'u')},
      {"a long first line does not shift the rest",
       std::string(300, 'e') + "\r\nbw\r\nJo\r\npgp\r\n", "Jo"},
      {"lines after the fourth", "ed\r\nbw\r\nJo\r\npgp\r\nfifth\r\n", "Jo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShellFolder folder;
    // The bytes are written directly, not through WriteConfig, so that the case alone decides the
    // line ends and the number of lines.
    WriteFile(folder.path() + "/mailwax.cfg", c.config);
    Terminal terminal;
    ASSERT_TRUE(terminal.Start(folder.Options()));
    ExpectMenu(terminal, c.user_id);
    terminal.Send("q");
    ASSERT_TRUE(terminal.WaitForExit());
    EXPECT_EQ(terminal.ExitCode(), 0);
  }
}

TEST(StartUp, NoArgumentStillShowsTheMenu) {
  ShellFolder folder;
  RunOptions options = folder.Options();
  // The argument is the path of the message file. Without it the menu must still come up and quit
  // as usual.
  options.args.clear();
  Terminal terminal;
  ASSERT_TRUE(terminal.Start(options));
  ExpectMenu(terminal, folder.config.user_id);
  terminal.Send("q");
  ASSERT_TRUE(terminal.WaitForExit());
  EXPECT_EQ(terminal.ExitCode(), 0);
}

// Cut short, the path could name another file, which a rewrite would replace.
TEST(StartUp, AMessagePathLongerThanATextIsRefused) {
  ShellFolder folder;
  const std::string cut_name = folder.reply_dir() + "/" + std::string(100, 'n');
  // The path grows ten characters at a time and stops as soon as it passes 255. From a shorter
  // start that gives 256 to 265 characters, just over the limit.
  std::string path = cut_name;
  while (path.size() <= 255) path += std::string(10, 'n');
  RunOptions options = folder.Options();
  options.args = {path};
  Terminal terminal;
  ASSERT_TRUE(terminal.Start(options));
  ASSERT_TRUE(terminal.WaitForExit());
  // A refused path ends with 1, unlike a missing configuration file, which ends with 0.
  EXPECT_EQ(terminal.ExitCode(), 1);
  EXPECT_NE(terminal.Output().find("longer than 255 characters"), std::string::npos)
      << terminal.Output();
  EXPECT_EQ(terminal.Output().find(kMenuUserIdCaption), std::string::npos) << "no menu";
}

TEST(StartUp, ConfigurationNamesAreFoundWithoutRegardToCase) {
  ShellFolder folder;
  // On a file system that tells case apart, the lower-case names no longer exist after these
  // renames, so only a search that ignores case can find the files.
  std::filesystem::rename(folder.path() + "/mailwax.cfg", folder.path() + "/MAILWAX.CFG");
  std::filesystem::rename(folder.path() + "/bwave200.cfg", folder.path() + "/BWAVE200.CFG");
  Terminal terminal;
  ASSERT_TRUE(terminal.Start(folder.Options()));
  ExpectMenu(terminal, folder.config.user_id);
  terminal.Send("q");
  ASSERT_TRUE(terminal.WaitForExit());
}

TEST(CtrlBreak, AtTheMenuShowsCaretCAndEndsWith255) {
  struct Case {
    const char* name;
    std::function<void(Terminal&)> press;
  };
  // The same break can come as a typed byte or as a signal sent to the process. Both must give the
  // same screen, the same exit code and an untouched message file.
  const Case cases[] = {
      {"byte 3", [](Terminal& t) { t.Send("\x03"); }},
      {"SIGINT", [](Terminal& t) { t.Kill(SIGINT); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShellFolder folder;
    Terminal terminal;
    ASSERT_TRUE(terminal.Start(folder.Options()));
    ExpectMenu(terminal, folder.config.user_id);
    c.press(terminal);
    ASSERT_TRUE(terminal.WaitForExit());
    EXPECT_EQ(terminal.ExitCode(), 255);
    EXPECT_NE(terminal.ScreenText().find("^C"), std::string::npos) << terminal.ScreenText();
    EXPECT_EQ(ReadFile(folder.message()), ShellFolder::kMessageText);
  }
}

// The words of `stty -a` as a shell prints them after mailwax has ended.
std::set<std::string> SttyWords(const Terminal& terminal) {
  std::istringstream in(terminal.ScreenText());
  std::set<std::string> words;
  std::string word;
  while (in >> word) words.insert(word);
  return words;
}

TEST(TerminalMode, IsGivenBackOnEveryWayOut) {
  struct Case {
    const char* name;
    // The process ID is passed along because terminal.Pid() is the shell here, and a signal has to
    // reach mailwax itself.
    std::function<void(Terminal&, pid_t)> press;
    int code;  // -1: not looked at
  };
  const Case cases[] = {
      {"Quit", [](Terminal& t, pid_t) { t.Send("q"); }, 0},
      {"Abort", [](Terminal& t, pid_t) { t.Send("A"); }, 0},
      {"Ctrl-C", [](Terminal& t, pid_t) { t.Send("\x03"); }, 255},
      {"SIGINT", [](Terminal&, pid_t p) { kill(p, SIGINT); }, 255},
      {"SIGTERM", [](Terminal&, pid_t p) { kill(p, SIGTERM); }, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShellFolder folder;
    RunOptions options = folder.Options();
    // There is no exec this time: the shell must outlive mailwax to print its exit code and then
    // run stty on the same terminal. The semicolons let both happen whatever the code is.
    std::vector<std::string> args = {"-c", "\"$0\" \"$@\"; echo \"rc=$?\"; stty -a",
                                     options.program};
    for (const auto& a : options.args) args.push_back(a);
    options.program = "/bin/sh";
    options.args = args;
    Terminal terminal;
    ASSERT_TRUE(terminal.Start(options));
    ExpectMenu(terminal, folder.config.user_id);
    // mailwax is the shell's one child.
    std::string children = ReadFile("/proc/" + std::to_string(terminal.Pid()) + "/task/" +
                                    std::to_string(terminal.Pid()) + "/children");
    // stol stops at the blank after the first number. An empty list becomes "0", so the check
    // below fails cleanly where stol would have thrown.
    pid_t child = static_cast<pid_t>(std::stol(children.empty() ? "0" : children));
    ASSERT_GT(child, 0);
    c.press(terminal, child);
    ASSERT_TRUE(terminal.WaitForExit());
    if (c.code >= 0) {
      EXPECT_NE(terminal.ScreenText().find("rc=" + std::to_string(c.code)), std::string::npos)
          << terminal.ScreenText();
    }
    std::set<std::string> words = SttyWords(terminal);
    // These flags cover line-wise input, echo, the signal keys, Enter arriving as a line feed, and
    // the handling of line ends on output. A shell left without them would be hard to use.
    for (const char* on : {"icanon", "echo", "isig", "icrnl", "opost", "onlcr"}) {
      EXPECT_TRUE(words.count(on)) << on << "\n" << terminal.ScreenText();
    }
  }
}

TEST(TerminalMode, AHangupEndsTheRun) {
  ShellFolder folder;
  Terminal terminal;
  ASSERT_TRUE(terminal.Start(folder.Options()));
  ExpectMenu(terminal, folder.config.user_id);
  terminal.Hangup();
  // EXPECT lets the test go on, so the message file is compared even if the run did not end. The
  // exit code is not looked at.
  EXPECT_TRUE(terminal.WaitForExit());
  EXPECT_EQ(ReadFile(folder.message()), ShellFolder::kMessageText);
}

}  // namespace
}  // namespace e2e
