// The DOS build in DOSBox: the same screens, files and words as on the other
// hosts, read from the DOS screen's own cells. Where DOS differs, the test
// says so.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/dosbox_support.h"
#include "tests/support/fakes.h"
#include "tests/support/pgp_folder.h"
#include "tests/support/screen_texts.h"

namespace e2e {
namespace {

// The menu as every host lays it out, the whole table in one DOSBox: each
// run has its own mailwax.cfg.
TEST(DosMenu, MatchesTheLayoutCellByCell) {
  SKIP_WITHOUT_DOSBOX();
  DosSession session;
  std::vector<int> screens;
  std::vector<int> runs;
  for (size_t i = 0; i < kMenuUserIds.size(); ++i) {
    session.config.user_id = kMenuUserIds[i].user_id;
    session.WriteConfig();
    std::string name = "cfg" + std::to_string(i) + ".cfg";
    std::filesystem::rename(session.path() + "/mailwax.cfg", session.path() + "/" + name);
    session.Line("copy c:\\" + name + " c:\\mailwax.cfg > nul");
    screens.push_back(session.DumpScreen());
    session.Type("q");
    runs.push_back(session.RunMailwax());
  }
  ASSERT_TRUE(session.Run());
  EXPECT_FALSE(session.KeysRanOut());
  for (size_t i = 0; i < kMenuUserIds.size(); ++i) {
    SCOPED_TRACE(kMenuUserIds[i].name);
    DosScreen screen = session.Screen(screens[i]);
    EXPECT_TRUE(DosScreenMatches(screen, MenuScreen(kMenuUserIds[i].user_id)));
    EXPECT_EQ(std::make_pair(screen.column, screen.row), MenuCursor());
    EXPECT_EQ(session.ExitCode(runs[i]), 0);
  }
}

TEST(DosMenu, QuitAndAbortEndAtOnceLeavingTheMessageAlone) {
  SKIP_WITHOUT_DOSBOX();
  // Bytes a text reader might trip on, so "unchanged" means every byte.
  std::string message = "line one\r\n\tlone LF\nlone CR\rno end";
  message += '\0';
  message += "\x1a after ^Z";
  const char* const keys[] = {"q", "Q", "a", "A"};
  std::vector<DosSession> sessions(4);
  std::vector<DosSession*> all;
  std::vector<int> screens;
  for (size_t i = 0; i < 4; ++i) {
    DosSession& session = sessions[i];
    WriteFile(session.message(), message);
    session.Type(keys[i]);
    session.RunMailwax();
    screens.push_back(session.DumpScreenAfter());
    all.push_back(&session);
  }
  ASSERT_TRUE(RunSessions(all));
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(keys[i]);
    const DosSession& session = sessions[i];
    EXPECT_FALSE(session.KeysRanOut());
    EXPECT_EQ(session.ExitCode(0), 0);
    EXPECT_EQ(ReadFile(session.message()), message);
    // The menu has been cleared away, in light green on DOS's own background.
    DosScreen screen = session.Screen(screens[i]);
    ASSERT_TRUE(screen.present);
    for (int row = 1; row <= 25; ++row) {
      EXPECT_EQ(screen.RowText(row), std::string(80, ' ')) << row;
      for (int column = 1; column <= 80; ++column) {
        ASSERT_EQ(screen.At(column, row).attribute, 0x0A) << column << "," << row;
      }
    }
    EXPECT_EQ(screen.column, 1);
    EXPECT_EQ(screen.row, 1);
    EXPECT_TRUE(session.Log().empty());
  }
}

// Ctrl-Break ends the run with "^C" and 255 wherever a key or a line is
// read; Ctrl-C typed as a key is the same.
TEST(DosCtrlBreak, EndsWith255AfterCaretCWhereverItIsPressed) {
  SKIP_WITHOUT_DOSBOX();
  struct Case {
    const char* name;
    std::string before;  // keys typed first
    std::uint16_t press;
  };
  const Case cases[] = {
      {"at the menu", "", kDosCtrlBreak},
      {"Ctrl-C at the menu", "", kDosCtrlC},
      {"at the user ID prompt", "c", kDosCtrlBreak},
      {"in a line typed at the recipient prompt", "eFri", kDosCtrlBreak},
  };
  std::vector<DosSession> sessions(std::size(cases));
  std::vector<DosSession*> all;
  for (size_t i = 0; i < std::size(cases); ++i) {
    sessions[i].Type(cases[i].before);
    sessions[i].Key(cases[i].press);
    sessions[i].RunMailwax();
    sessions[i].DumpScreenAfter();
    all.push_back(&sessions[i]);
  }
  ASSERT_TRUE(RunSessions(all));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const DosSession& session = sessions[i];
    EXPECT_FALSE(session.KeysRanOut());
    EXPECT_EQ(session.ExitCode(0), 255);
    DosScreen screen = session.Screen(0);
    ASSERT_TRUE(screen.present);
    // "^C" where the cursor stood, then the line ended.
    ASSERT_GT(screen.row, 1);
    std::string above = screen.RowText(screen.row - 1);
    EXPECT_NE(above.find("^C"), std::string::npos) << screen.Text();
    EXPECT_EQ(screen.column, 1);
    EXPECT_EQ(ReadFile(session.message()), ShellFolder::kMessageText);
  }
}

TEST(DosCtrlBreak, WhileTheEditorRunsBelongsToTheEditor) {
  SKIP_WITHOUT_DOSBOX();
  DosSession session;
  session.Set("FAKE_ASK", "Say something: ");
  session.Type("r");
  session.Key(kDosCtrlBreak);
  int menu = session.DumpScreen();
  session.Type("q");
  session.RunMailwax();
  ASSERT_TRUE(session.Run());
  EXPECT_FALSE(session.KeysRanOut());
  EXPECT_EQ(session.ExitCode(0), 0);
  EXPECT_TRUE(DosScreenMatches(session.Screen(menu), MenuScreen(session.config.user_id)));
}

// DOS shares the current drive and folders with the batch file that ran
// mailwax: whatever ends the run, its next line is where it was before, on
// the start drive and on the reply folder's drive alike.
TEST(DosStartPlace, EveryEndLeavesTheCallerWhereItWas) {
  SKIP_WITHOUT_DOSBOX();
  struct Case {
    const char* name;
    std::vector<std::uint16_t> keys;
    int exit_code;
    bool start_on_e = false;  // started in E:\START, the reply folder on C:
    bool without_config = false;
    bool work_tmp_folder = false;  // the staging cannot make work.tmp
  };
  auto typed = [](const std::string& text) {
    std::vector<std::uint16_t> keys;
    for (char c : text) keys.push_back(static_cast<unsigned char>(c));
    return keys;
  };
  std::vector<std::uint16_t> verify_then_break = typed("v ");
  verify_then_break.push_back(kDosCtrlBreak);
  const Case cases[] = {
      {"Quit after Verify", typed("v q"), 0},
      {"Abort after Decrypt", typed("d a"), 0},
      {"Quit after Sign", typed("s q"), 0},
      {"Ctrl-Break after Verify", verify_then_break, 255},
      {"no mailwax.cfg", {}, 0, false, true},
      {"Verify cannot make its working files", typed("v "), 1, false, false, true},
      {"from another drive, Quit after Verify", typed("v q"), 0, true},
  };
  std::vector<DosSession> sessions(std::size(cases));
  std::vector<DosSession*> all;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    DosSession& session = sessions[i];
    const std::string start = session.path() + (c.start_on_e ? "/e/start" : "/start");
    std::filesystem::create_directories(start);
    std::filesystem::copy(session.path() + "/bwave200.cfg", start);
    if (!c.without_config) std::filesystem::copy(session.path() + "/mailwax.cfg", start);
    if (c.work_tmp_folder) std::filesystem::create_directories(session.reply_dir() + "/WORK.TMP");
    session.Set("FAKE_LOG", "C:\\FAKE.LOG");
    if (c.start_on_e) {
      session.Line("mount e \"" + session.path() + "/e\" > nul");
      session.Line("e:");
    }
    session.Line("cd \\start");
    for (std::uint16_t key : c.keys) session.Key(key);
    session.RunMailwax();
    session.Line("cd > c:\\here.txt");
    // DOSBox's CD names no other drive's folder: C: is entered for it.
    session.Line("c:");
    session.Line("cd > c:\\c.txt");
    all.push_back(&session);
  }
  ASSERT_TRUE(RunSessions(all));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const DosSession& session = sessions[i];
    EXPECT_FALSE(session.KeysRanOut());
    EXPECT_EQ(session.ExitCode(0), c.exit_code);
    EXPECT_EQ(ReadFile(session.file("here.txt")), c.start_on_e ? "E:\\START\r\n" : "C:\\START\r\n");
    EXPECT_EQ(ReadFile(session.file("c.txt")), c.start_on_e ? "C:\\\r\n" : "C:\\START\r\n");
  }
  // The commands did run in the reply folder, and the run that could not
  // stage said so.
  EXPECT_EQ(ReadFakeLog(sessions[0].file("fake.log")).at(0).cwd, "C:\\BW\\REPLY");
  EXPECT_TRUE(ReadFakeLog(sessions[5].file("fake.log")).empty());
}

// Programs named without a folder are found as COMMAND.COM finds them: in
// the current folder, then in each folder of PATH, with .COM or .EXE added.
TEST(DosPath, TheEditorAndPgpNamedWithoutAFolderAreFoundOnPath) {
  SKIP_WITHOUT_DOSBOX();
  DosSession session;
  session.config.editor = "editor";
  session.config.pgp_dir = "";
  session.WriteConfig();
  WriteFile(session.path() + "/armored",
            "-----BEGIN PGP MESSAGE-----\r\nAAAA\r\n-----END PGP MESSAGE-----\r\n");
  session.Set("FAKE_LOG", "C:\\FAKE.LOG");
  session.Set("FAKE_PGP_OUTPUT", "C:\\ARMORED");
  session.Set("PATH", "Z:\\;D:\\NONE;D:\\PGP;D:\\");
  session.Type("rsq");
  int found = session.RunMailwax();
  int check = session.Command("d:\\mailwax.exe --check > c:\\check.txt");
  // Off PATH, the editor is named as not found and nothing runs.
  session.Set("PATH", "Z:\\");
  session.Type("r q");
  int missing = session.RunMailwax();
  ASSERT_TRUE(session.Run());
  EXPECT_FALSE(session.KeysRanOut());
  EXPECT_EQ(session.ExitCode(found), 0);
  EXPECT_EQ(session.ExitCode(missing), 0);
  std::vector<FakeRun> runs = ReadFakeLog(session.file("fake.log"));
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(EditorRuns(session.file("fake.log")).size(), 1u);
  std::vector<FakeRun> pgp = PgpRuns(session.file("fake.log"));
  ASSERT_EQ(pgp.size(), 1u);
  EXPECT_EQ(Words(pgp[0]),
            (std::vector<std::string>{"-sta", "C:\\BW\\REPLY\\ABCD.001", "-u", "Test", "User"}));
  std::string checked = ReadFile(session.file("check.txt"));
  EXPECT_EQ(session.ExitCode(check), 0) << checked;
  EXPECT_NE(checked.find("editor \"editor\" is D:\\editor.EXE"), std::string::npos) << checked;
  EXPECT_NE(checked.find("PGP \"pgp.exe\" in \"\" is D:\\PGP\\pgp.exe"), std::string::npos)
      << checked;
}

// The words the editor is given: the message path as mailwax was started
// with it, a relative one made whole from the start folder. A DOS command
// line ends a word at a blank, so no path holds one; the tail EXEC hands
// over is the path alone, with no blank before it.
TEST(DosRunEditor, HandsTheEditorTheMessagePathAsItsWords) {
  SKIP_WITHOUT_DOSBOX();
  struct Case {
    const char* given;
    const char* handed;
  };
  const Case cases[] = {
      {"C:\\BW\\REPLY\\ABCD.001", "C:\\BW\\REPLY\\ABCD.001"},
      {"BW\\REPLY\\ABCD.001", "C:\\BW\\REPLY\\ABCD.001"},
      {"c:bw\\reply\\abcd.001", "C:\\bw\\reply\\abcd.001"},
      {"c:\\bw\\reply\\abcd.001", "c:\\bw\\reply\\abcd.001"},
      {"D:\\ELSE\\X.001", "D:\\ELSE\\X.001"},
  };
  DosSession session;
  session.Set("FAKE_LOG", "C:\\FAKE.LOG");
  std::vector<int> runs;
  bool upper = false;
  for (const Case& c : cases) {
    session.Type(upper ? "R" : "r");
    upper = !upper;
    session.Type("q");
    runs.push_back(session.RunMailwax(c.given));
  }
  // Relative to another drive's current folder: refused at once.
  int other_drive = session.RunMailwax("d:bw\\reply\\abcd.001");
  ASSERT_TRUE(session.Run());
  EXPECT_FALSE(session.KeysRanOut());
  std::vector<FakeRun> logged = ReadFakeLog(session.file("fake.log"));
  ASSERT_EQ(logged.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].given);
    EXPECT_EQ(session.ExitCode(runs[i]), 0);
    EXPECT_EQ(Words(logged[i]), std::vector<std::string>{cases[i].handed});
    EXPECT_EQ(logged[i].facts["tail"], cases[i].handed);
    EXPECT_EQ(logged[i].cwd, "C:\\");
  }
  EXPECT_EQ(session.ExitCode(other_drive), 1);
  EXPECT_EQ(ReadFile(session.message()), ShellFolder::kMessageText);
}

TEST(DosRunEditor, TheEditorSeesTheMessageAndItsChangesStay) {
  SKIP_WITHOUT_DOSBOX();
  DosSession session;
  session.Set("FAKE_LOG", "C:\\FAKE.LOG");
  session.Set("FAKE_EDITOR_COPY", "C:\\SEEN");
  session.Set("FAKE_EDITOR_APPEND", "Added by the editor");
  session.Type("rRq");
  session.RunMailwax();
  ASSERT_TRUE(session.Run());
  EXPECT_EQ(session.ExitCode(0), 0);
  EXPECT_EQ(ReadFakeLog(session.file("fake.log")).size(), 2u);
  // The second run saw the first run's change.
  EXPECT_EQ(ReadFile(session.file("seen")),
            std::string(ShellFolder::kMessageText) + "Added by the editor\r\n");
  EXPECT_EQ(ReadFile(session.message()), std::string(ShellFolder::kMessageText) +
                                             "Added by the editor\r\nAdded by the editor\r\n");
}

TEST(DosChangeUserId, EditsTheLineAsTyped) {
  SKIP_WITHOUT_DOSBOX();
  const std::string prompt = " Enter new user_id: ";
  struct Step {
    std::vector<std::uint16_t> keys;
    std::string shown;  // the echo after the step
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  auto typed = [](const std::string& text) {
    std::vector<std::uint16_t> keys;
    for (char c : text) keys.push_back(static_cast<unsigned char>(c));
    return keys;
  };
  const Case cases[] = {
      {"plain", {{typed("New Id"), "New Id"}}},
      {"Enter alone", {}},
      {"blanks kept", {{typed("  Jo  Blo  "), "  Jo  Blo  "}}},
      {"Backspace", {{typed("abc"), "abc"}, {{kDosBackspace}, "ab"}, {typed("d"), "abd"}}},
      {"Backspace on nothing", {{{kDosBackspace}, ""}, {typed("z"), "z"}}},
      {"Esc clears", {{typed("abc"), "abc"}, {{kDosEscape}, ""}, {typed("xy"), "xy"}}},
      {"cursor key ignored", {{typed("ab"), "ab"}, {{kDosUp}, "ab"}, {typed("c"), "abc"}}},
      {"function key ignored", {{typed("ab"), "ab"}, {{kDosF1}, "ab"}, {typed("c"), "abc"}}},
      {"Del key ignored", {{typed("ab"), "ab"}, {{kDosDelete}, "ab"}, {typed("c"), "abc"}}},
      {"126 kept of 130", {{typed(std::string(130, 'k')), std::string(126, 'k')}}},
  };
  std::vector<DosSession> sessions(std::size(cases));
  std::vector<DosSession*> all;
  std::vector<std::vector<int>> shots(std::size(cases));
  std::vector<int> menus;
  for (size_t i = 0; i < std::size(cases); ++i) {
    DosSession& session = sessions[i];
    session.Type("c");
    for (const Step& step : cases[i].steps) {
      for (std::uint16_t key : step.keys) session.Key(key);
      shots[i].push_back(session.DumpScreen());
    }
    session.Key(kDosEnter);
    menus.push_back(session.DumpScreen());
    session.Type("q");
    session.RunMailwax();
    all.push_back(&session);
  }
  ASSERT_TRUE(RunSessions(all));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const DosSession& session = sessions[i];
    std::string shown;
    for (size_t step = 0; step < cases[i].steps.size(); ++step) {
      SCOPED_TRACE(step);
      DosScreen screen = session.Screen(shots[i][step]);
      shown = cases[i].steps[step].shown;
      // A line past column 80 goes on in the rows below.
      std::string want = prompt + shown;
      std::string got;
      for (int row = 5; row <= 7; ++row) got += screen.RowText(row);
      EXPECT_EQ(got.substr(0, want.size()), want);
      EXPECT_EQ(got.find_first_not_of(' ', want.size()), std::string::npos);
      int position = static_cast<int>(want.size());
      EXPECT_EQ(screen.column, position % 80 + 1);
      EXPECT_EQ(screen.row, 5 + position / 80);
    }
    EXPECT_TRUE(DosScreenMatches(session.Screen(menus[i]), MenuScreen(shown)));
    EXPECT_EQ(session.ExitCode(0), 0);
    EXPECT_FALSE(session.KeysRanOut());
  }
}

// The six commands from the menu with the DOS fake PGP: the words and the
// tail it is given, the folder it runs in, the message as the outgoing
// commands rewrite it, and no working file left.
TEST(DosPgp, EachCommandHandsPgpItsWordsInTheRightFolder) {
  SKIP_WITHOUT_DOSBOX();
  const std::string armored =
      "-----BEGIN PGP MESSAGE-----\r\nAAAA\r\n-----END PGP MESSAGE-----\r\n";
  const std::string message = "C:\\BW\\REPLY\\ABCD.001";
  struct Case {
    const char* name;
    char key;
    std::string user_id;
    std::string tail;        // "$" stands for the message path
    std::string typed = {};  // at the recipient prompt, before Enter
  };
  const Case cases[] = {
      {"sign", 's', "Sender", " -sta $ -u Sender"},
      {"sign, upper-case key", 'S', "Sender", " -sta $ -u Sender"},
      {"encrypt", 'e', "Sender", " -seaw $ Friend -u Sender", "Friend"},
      {"encrypt, empty recipient", 'e', "Sender", " -seaw $  -u Sender", ""},
      {"encrypt, recipient with blanks", 'e', "Sender", " -seaw $ Dear Old  Friend -u Sender",
       "Dear Old  Friend"},
      {"post", 'p', "Sender", " -kxa Sender $"},
      {"sign, empty ID", 's', "", " -sta $ -u "},
      {"post, ID with blanks", 'p', "Ann Smith <a@b>", " -kxa Ann Smith <a@b> $"},
      {"decrypt", 'd', "Sender", " work.tmp"},
      {"verify", 'v', "Sender", " work.tmp"},
      {"get", 'g', "Sender", " -ka C:\\BW\\reply\\work.tmp"},
  };
  std::vector<DosSession> sessions(std::size(cases));
  std::vector<DosSession*> all;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    DosSession& session = sessions[i];
    session.config.user_id = c.user_id;
    session.WriteConfig();
    WriteFile(session.path() + "/armored", armored);
    session.Set("FAKE_LOG", "C:\\FAKE.LOG");
    session.Set("FAKE_PGP_OUTPUT", "C:\\ARMORED");
    session.Key(static_cast<unsigned char>(c.key));
    if (c.key == 'e') {
      session.Type(c.typed);
      session.Key(kDosEnter);
    }
    // Decrypt's key before the editor, Verify's key and Get's Enter.
    if (c.key == 'd' || c.key == 'v') session.Type(" ");
    if (c.key == 'g') session.Key(kDosEnter);
    session.Type("q");
    session.RunMailwax(message);
    all.push_back(&session);
  }
  ASSERT_TRUE(RunSessions(all));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const DosSession& session = sessions[i];
    EXPECT_FALSE(session.KeysRanOut());
    EXPECT_EQ(session.ExitCode(0), 0);
    std::vector<FakeRun> runs = PgpRuns(session.file("fake.log"));
    ASSERT_EQ(runs.size(), 1u);
    std::string tail = c.tail;
    if (size_t at = tail.find('$'); at != std::string::npos) tail.replace(at, 1, message);
    EXPECT_EQ(runs[0].facts["tail"], tail);
    std::vector<std::string> words;
    std::istringstream split(tail);
    for (std::string word; split >> word;) words.push_back(word);
    EXPECT_EQ(Words(runs[0]), words);
    bool outgoing = c.key == 's' || c.key == 'S' || c.key == 'e' || c.key == 'p';
    // The outgoing commands run PGP where the shell was started; the
    // incoming ones in the reply folder, which they enter first.
    EXPECT_EQ(runs[0].cwd, outgoing ? "C:\\" : "C:\\BW\\REPLY");
    if (outgoing) {
      EXPECT_EQ(ReadFile(session.message()), RewrittenMessage(armored));
    } else {
      EXPECT_EQ(ReadFile(session.message()), ShellFolder::kMessageText);
    }
    // Decrypt shows PGP's output in the editor, on the file PGP wrote.
    std::vector<FakeRun> editor = EditorRuns(session.file("fake.log"));
    EXPECT_EQ(editor.size(), c.key == 'd' ? 1u : 0u);
    if (!editor.empty()) {
      EXPECT_EQ(Words(editor[0]), std::vector<std::string>{"work"});
    }
    std::set<std::string> left;
    for (const std::string& name : Entries(session.reply_dir())) {
      std::string upper = name;
      for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      left.insert(upper);
    }
    EXPECT_EQ(left, std::set<std::string>{"ABCD.001"});
    for (const char* name : {"tmp.fil", "work.tmp", "work", "mailwax.$$$"}) {
      EXPECT_FALSE(Exists(session.file(name))) << name;
    }
  }
}

// DOS hands a child at most 126 bytes of tail. A tail that DOS would cut
// could sign with another key or encrypt for another reader: it is refused
// and PGP is not run, where the other hosts take 255.
TEST(DosPgp, ATailLongerThanDosTakesRunsNothingAndSaysSo) {
  SKIP_WITHOUT_DOSBOX();
  const std::string message = "C:\\BW\\REPLY\\ABCD.001";
  const std::string shortest_tail = " -sta " + message + " -u ";
  std::vector<DosSession> sessions(2);
  std::vector<DosSession*> all;
  std::vector<int> screens;
  for (size_t i = 0; i < 2; ++i) {
    DosSession& session = sessions[i];
    session.config.user_id = std::string(126 + i - shortest_tail.size(), 'L');
    session.WriteConfig();
    session.Set("FAKE_LOG", "C:\\FAKE.LOG");
    session.Type("s");
    screens.push_back(session.DumpScreen());
    session.Type(" q");
    session.RunMailwax(message);
    all.push_back(&session);
  }
  ASSERT_TRUE(RunSessions(all));
  // 126: run, and back at the menu.
  ASSERT_EQ(PgpRuns(sessions[0].file("fake.log")).size(), 1u);
  EXPECT_EQ(PgpRuns(sessions[0].file("fake.log"))[0].facts["tail"].size(), 126u);
  // 127: refused, said, and the message as it was.
  EXPECT_TRUE(PgpRuns(sessions[1].file("fake.log")).empty());
  DosScreen screen = sessions[1].Screen(screens[1]);
  std::string flat = screen.Flat();
  EXPECT_NE(flat.find("The PGP command line would be too long: the message is unchanged."),
            std::string::npos)
      << screen.Text();
  EXPECT_EQ(ReadFile(sessions[1].message()), ShellFolder::kMessageText);
  for (const DosSession& session : sessions) {
    EXPECT_EQ(session.ExitCode(0), 0);
    EXPECT_FALSE(session.KeysRanOut());
  }
}

// A line of 5000 characters in a 64 KiB data segment with 2 KiB file
// buffers: it reaches PGP whole when signed, and whole less its first five
// characters when staged.
TEST(DosLongLine, ALineOf5000CharactersIsSignedAndStagedWhole) {
  SKIP_WITHOUT_DOSBOX();
  std::string line;
  for (int i = 0; i < 5000; ++i) line += static_cast<char>('a' + i % 26);
  const std::string message = "> > short\r\n" + line + "\r\nend\r\n";
  std::vector<DosSession> sessions(2);
  const char keys[] = {'s', 'v'};
  for (size_t i = 0; i < 2; ++i) {
    DosSession& session = sessions[i];
    WriteFile(session.message(), message);
    session.Set("FAKE_LOG", "C:\\FAKE.LOG");
    session.Set("FAKE_PGP_INPUT_COPY", "C:\\SEEN");
    session.Key(static_cast<unsigned char>(keys[i]));
    if (keys[i] == 'v') session.Type(" ");
    session.Type("q");
    session.RunMailwax();
  }
  ASSERT_TRUE(RunSessions({&sessions[0], &sessions[1]}));
  for (const DosSession& session : sessions) {
    EXPECT_EQ(session.ExitCode(0), 0);
    EXPECT_FALSE(session.KeysRanOut());
  }
  EXPECT_EQ(ReadFile(sessions[0].file("seen")), message);
  EXPECT_EQ(ReadFile(sessions[0].message()),
            RewrittenMessage("-----BEGIN PGP SIGNED MESSAGE-----\r\n\r\n" + message +
                             "\r\n-----BEGIN PGP SIGNATURE-----\r\nFAKE SIGNATURE BY Test "
                             "User\r\n-----END PGP SIGNATURE-----\r\n"));
  EXPECT_EQ(ReadFile(sessions[1].file("seen")), "hort\r\n" + line.substr(5) + "\r\n\r\n");
  EXPECT_EQ(ReadFile(sessions[1].message()), message);
}

void AnswerInstaller(DosSession& session, const std::vector<std::string>& answers) {
  for (const std::string& answer : answers) {
    session.Type(answer);
    session.Key(kDosEnter);
  }
}

TEST(DosInstaller, ShowsTheDialogueInItsColoursAndWritesMailwaxCfg) {
  SKIP_WITHOUT_DOSBOX();
  DosSession session;
  std::filesystem::remove(session.path() + "/mailwax.cfg");
  AnswerInstaller(session, kDialogueAnswers);
  int shown = session.DumpScreen();
  session.Type("Y");
  int run = session.Command("d:\\install.exe");
  ASSERT_TRUE(session.Run());
  EXPECT_FALSE(session.KeysRanOut());
  EXPECT_EQ(session.ExitCode(run), 0);
  DosScreen screen = session.Screen(shown);
  ASSERT_TRUE(screen.present);
  std::set<int> described;
  for (const auto& r : kAnsweredDialogue) {
    SCOPED_TRACE(r.row);
    described.insert(r.row);
    EXPECT_EQ(screen.RowText(r.row), Padded(r.text));
    for (int column = 1; column <= static_cast<int>(r.text.size()); ++column) {
      if (screen.At(column, r.row).ch == ' ') continue;
      EXPECT_EQ(screen.At(column, r.row).attribute, r.dos_colour) << column;
    }
  }
  for (int row = 1; row <= 25; ++row) {
    if (!described.count(row)) {
      EXPECT_EQ(screen.RowText(row), Padded("")) << row;
    }
  }
  EXPECT_EQ(screen.column, static_cast<int>(kInstallConfirm.size()) + 1);
  EXPECT_EQ(screen.row, 12);
  EXPECT_EQ(ReadFile(session.file("mailwax.cfg")), "ed\r\nbw\\\r\nme\r\npgp\\\r\n");
}

TEST(DosInstaller, WritesTheAnswersWithTheTrailingBackslashRule) {
  SKIP_WITHOUT_DOSBOX();
  const std::vector<ConfigCase> cases = TrailingBackslashCases();
  DosSession session;
  std::vector<int> runs;
  for (size_t i = 0; i < cases.size(); ++i) {
    const ConfigCase& c = cases[i];
    AnswerInstaller(session, {c.editor, c.bluewave, c.pgp, c.user_id});
    session.Type("y");
    runs.push_back(session.Command("d:\\install.exe"));
    session.Line("copy c:\\mailwax.cfg c:\\cfg" + std::to_string(i) + ".txt > nul");
  }
  ASSERT_TRUE(session.Run());
  EXPECT_FALSE(session.KeysRanOut());
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(session.ExitCode(runs[i]), 0);
    EXPECT_EQ(ReadFile(session.file("cfg" + std::to_string(i) + ".txt")), cases[i].file);
  }
}

// The figures the README gives: how deep the stack went after every command
// had run once, and how much memory DOS gave the editor and PGP.
// A symbol's value in the linked mailwax, as nm gives it; 0 when missing.
size_t DosSymbol(const std::string& name) {
  std::string command = "nm -P " + kDosBuildDir + "/mailwax.elf";
  FILE* listing = popen(command.c_str(), "r");
  if (listing == nullptr) return 0;
  char line[256];
  size_t value = 0;
  while (std::fgets(line, sizeof line, listing) != nullptr) {
    std::istringstream fields(line);
    std::string symbol, kind, hex;
    if (fields >> symbol >> kind >> hex && symbol == name) value = std::stoul(hex, nullptr, 16);
  }
  pclose(listing);
  return value;
}

TEST(DosFigures, StackAndMemoryLeftForChildren) {
  SKIP_WITHOUT_DOSBOX();
  DosSession session;
  session.Set("FAKE_LOG", "C:\\FAKE.LOG");
  session.Type("r");
  session.Type("s");
  session.Type("eFriend");
  session.Key(kDosEnter);
  session.Type("p");
  session.Type("d");
  session.Type("v ");
  session.Type("g");
  session.Key(kDosEnter);
  session.Type("cNew Id");
  session.Key(kDosEnter);
  int stack = session.DumpStack();
  session.Type("q");
  session.RunMailwax();
  // The same stand-in from the DOS prompt, for what mailwax itself holds.
  session.Command("d:\\editor.exe");
  ASSERT_TRUE(session.Run());
  EXPECT_FALSE(session.KeysRanOut());
  EXPECT_EQ(session.ExitCode(0), 0);
  std::string segment = session.Stack(stack);
  ASSERT_EQ(segment.size(), 65536u);
  // The start-up code filled the stack with A5 5A from its bottom; the
  // linker's symbols give its place and size.
  const size_t stack_bytes = DosSymbol("__stack_bytes");
  const size_t bottom = DosSymbol("__stack_bottom");
  const size_t top = DosSymbol("__stack_top");
  ASSERT_EQ(top + 2, bottom + stack_bytes);
  size_t untouched = 0;
  while (bottom + untouched + 1 < top && segment[bottom + untouched] == '\xA5' &&
         segment[bottom + untouched + 1] == '\x5A')
    untouched += 2;
  size_t used = stack_bytes - untouched;
  std::cout << "stack used: " << used << " of " << stack_bytes << " bytes\n";
  // The stack is sized from this need with a margin as large again.
  EXPECT_LE(2 * used, stack_bytes);
  std::vector<FakeRun> runs = ReadFakeLog(session.file("fake.log"));
  ASSERT_GE(runs.size(), 2u);
  auto given = [](const FakeRun& run) {
    return std::stoul(run.facts.at("own_bytes")) + std::stoul(run.facts.at("free_bytes"));
  };
  unsigned long under_mailwax = given(runs.front());
  unsigned long from_prompt = given(runs.back());
  std::cout << "memory DOS gives a child: " << under_mailwax << " bytes under mailwax, "
            << from_prompt << " from the prompt; mailwax holds " << from_prompt - under_mailwax
            << "\n";
  // Every child of the run found the same room.
  for (size_t i = 0; i + 1 < runs.size(); ++i) EXPECT_EQ(given(runs[i]), under_mailwax) << i;
  // PGP wants as much of the 640 KB as it can get: mailwax holds at most
  // 80,000 bytes while it runs.
  EXPECT_LE(from_prompt - under_mailwax, 80000ul);
  EXPECT_GE(under_mailwax, 560000ul);
}

// While a child runs, the text files' room above the stack is the child's;
// a child that stays resident keeps mailwax from taking it back, and the run
// ends there with one line, the reply not yet rewritten, the caller where it
// was.
TEST(DosFigures, AChildThatStaysResidentEndsTheRunWithOneLine) {
  SKIP_WITHOUT_DOSBOX();
  DosSession session;
  session.Set("FAKE_LOG", "C:\\FAKE.LOG");
  session.Set("FAKE_PGP_MODE", "resident");
  session.Type("s");
  int run = session.RunMailwax();
  int after = session.DumpScreenAfter();
  session.Line("cd > c:\\here.txt");
  ASSERT_TRUE(session.Run());
  EXPECT_FALSE(session.KeysRanOut());
  EXPECT_EQ(session.ExitCode(run), 1);
  EXPECT_EQ(PgpRuns(session.file("fake.log")).size(), 1u);
  DosScreen screen = session.Screen(after);
  EXPECT_NE(screen.Flat().find("mailwax: a program that PGP or the editor left resident holds "
                               "mailwax's memory: mailwax ends."),
            std::string::npos)
      << screen.Text();
  EXPECT_EQ(ReadFile(session.message()), ShellFolder::kMessageText);
  EXPECT_EQ(ReadFile(session.file("here.txt")), "C:\\\r\n");
}

// A disk that fills up: a 160 KB floppy image of DOSBox's own FAT drive,
// which, unlike a mounted host folder, runs out of room. The Blue Wave
// folder lies on it as E:\BW\.
class DosFloppy {
 public:
  explicit DosFloppy(DosSession& session) : session_(session) {
    std::string image = session.path() + "/disk.img";
    for (const char* mkfs : {"/usr/sbin/mkfs.fat", "/sbin/mkfs.fat"}) {
      if (access(mkfs, X_OK) != 0) continue;
      std::string command = std::string(mkfs) + " -C " + image + " 160 >/dev/null 2>&1";
      made_ = std::system(command.c_str()) == 0;
      break;
    }
    std::string cfg = "E:\\BW\\";
    cfg += '\0';
    WriteFile(session.path() + "/bwave200.cfg", cfg);
    session.config.bluewave = "E:\\BW\\";
    session.WriteConfig();
    session.Line("imgmount e c:\\disk.img -t floppy > nul");
    session.Line("mkdir e:\\bw");
    session.Line("mkdir e:\\bw\\reply");
  }
  bool made() const { return made_; }
  // The reply folder copied out to C:\OUT after the run, and its listing.
  void CopyOut() {
    session_.Line("mkdir c:\\out");
    session_.Line("copy e:\\bw\\reply\\*.* c:\\out > nul");
  }
  std::set<std::string> Left() const {
    std::set<std::string> names;
    for (const std::string& name : Entries(session_.path() + "/OUT")) {
      std::string upper = name;
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      names.insert(upper);
    }
    return names;
  }
  std::string Read(const std::string& name) const {
    return ReadFile(FindNoCase(session_.path() + "/OUT", name));
  }

 private:
  DosSession& session_;
  bool made_ = false;
};

TEST(DosFullDisk, ARewriteThatDoesNotFitLeavesTheMessageAndTheArmoredFile) {
  SKIP_WITHOUT_DOSBOX();
  // 40 KB of message fits; PGP's 70 KB output fits beside it; a second copy
  // of that output, the new message, does not.
  std::string message;
  while (message.size() < 40000) message += "> a line of the reply that fills the disk a bit\r\n";
  std::string armored;
  while (armored.size() < 70000) {
    armored += "Zm9vYmFyYmF6cXV4Zm9vYmFyYmF6cXV4Zm9vYmFyYmF6cXV4Zm9v\r\n";
  }
  const char keys[] = {'s', 'p'};
  std::vector<DosSession> sessions(2);
  std::vector<std::unique_ptr<DosFloppy>> floppies;
  std::vector<int> screens;
  for (size_t i = 0; i < 2; ++i) {
    DosSession& session = sessions[i];
    floppies.push_back(std::make_unique<DosFloppy>(session));
    if (!floppies.back()->made()) GTEST_SKIP() << "mkfs.fat (Debian package dosfstools) is missing";
    WriteFile(session.path() + "/message", message);
    WriteFile(session.path() + "/armored", armored);
    session.Line("copy c:\\message e:\\bw\\reply\\abcd.001 > nul");
    session.Set("FAKE_LOG", "C:\\FAKE.LOG");
    session.Set("FAKE_PGP_OUTPUT", "C:\\ARMORED");
    session.Key(static_cast<unsigned char>(keys[i]));
    screens.push_back(session.DumpScreen());
    session.Type(" q");
    session.RunMailwax("E:\\BW\\REPLY\\ABCD.001");
    floppies.back()->CopyOut();
  }
  ASSERT_TRUE(RunSessions({&sessions[0], &sessions[1]}));
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(std::string(1, keys[i]));
    const DosSession& session = sessions[i];
    EXPECT_FALSE(session.KeysRanOut());
    EXPECT_EQ(session.ExitCode(0), 0);
    ASSERT_EQ(PgpRuns(session.file("fake.log")).size(), 1u);
    // The test's own premise: PGP's output did fit.
    ASSERT_EQ(floppies[i]->Read("ABCD.ASC"), armored);
    EXPECT_EQ(floppies[i]->Read("ABCD.001"), message);
    EXPECT_EQ(floppies[i]->Left(), (std::set<std::string>{"ABCD.001", "ABCD.ASC"}));
    DosScreen screen = session.Screen(screens[i]);
    std::string flat = screen.Flat();
    EXPECT_NE(flat.find("The new message could not be written: the message is unchanged. Press "
                        "any key."),
              std::string::npos)
        << screen.Text();
  }
}

TEST(DosFullDisk, StagingThatDoesNotFitEndsMailwaxAndLeavesNothing) {
  SKIP_WITHOUT_DOSBOX();
  // 60 KB of message fits; it and its two working copies do not.
  std::string message;
  while (message.size() < 60000) message += "> -----a quoted line of a PGP block, quoted-----\r\n";
  const char keys[] = {'d', 'v', 'g'};
  std::vector<DosSession> sessions(3);
  std::vector<std::unique_ptr<DosFloppy>> floppies;
  std::vector<DosSession*> all;
  for (size_t i = 0; i < 3; ++i) {
    DosSession& session = sessions[i];
    floppies.push_back(std::make_unique<DosFloppy>(session));
    if (!floppies.back()->made()) GTEST_SKIP() << "mkfs.fat (Debian package dosfstools) is missing";
    WriteFile(session.path() + "/message", message);
    session.Line("copy c:\\message e:\\bw\\reply\\abcd.001 > nul");
    session.Set("FAKE_LOG", "C:\\FAKE.LOG");
    session.Key(static_cast<unsigned char>(keys[i]));
    session.DumpScreen();
    // The failure's line waits for a key before mailwax ends.
    session.Type(" ");
    session.RunMailwax("E:\\BW\\REPLY\\ABCD.001");
    floppies.back()->CopyOut();
    all.push_back(&session);
  }
  ASSERT_TRUE(RunSessions(all));
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(std::string(1, keys[i]));
    const DosSession& session = sessions[i];
    EXPECT_FALSE(session.KeysRanOut());
    EXPECT_TRUE(ReadFakeLog(session.file("fake.log")).empty());
    EXPECT_EQ(floppies[i]->Read("ABCD.001"), message);
    EXPECT_EQ(floppies[i]->Left(), std::set<std::string>{"ABCD.001"});
    DosScreen screen = session.Screen(0);
    std::string flat = screen.Flat();
    EXPECT_NE(flat.find("Cannot make the working files in the reply folder: mailwax ends. "
                        "Press any key."),
              std::string::npos)
        << screen.Text();
  }
}

TEST(DosStartUp, WithoutBwave200CfgEndsSilently) {
  SKIP_WITHOUT_DOSBOX();
  std::vector<DosSession> sessions(2);
  for (size_t i = 0; i < 2; ++i) {
    DosSession& session = sessions[i];
    std::filesystem::remove(session.path() + "/bwave200.cfg");
    if (i == 1) std::filesystem::remove(session.path() + "/mailwax.cfg");
    session.DumpScreenAfter();
    session.RunMailwax();
    session.DumpScreenAfter();
  }
  ASSERT_TRUE(RunSessions({&sessions[0], &sessions[1]}));
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i == 0 ? "mailwax.cfg present" : "mailwax.cfg missing");
    const DosSession& session = sessions[i];
    EXPECT_EQ(session.ExitCode(0), 0);
    DosScreen before = session.Screen(0);
    DosScreen after = session.Screen(1);
    ASSERT_TRUE(before.present && after.present);
    EXPECT_EQ(after.Text(), before.Text());
    EXPECT_EQ(std::make_pair(after.column, after.row), std::make_pair(before.column, before.row));
  }
}

TEST(DosStartUp, WithoutMailwaxCfgReportsInLightRed) {
  SKIP_WITHOUT_DOSBOX();
  DosSession session;
  std::filesystem::remove(session.path() + "/mailwax.cfg");
  session.RunMailwax();
  session.DumpScreenAfter();
  ASSERT_TRUE(session.Run());
  EXPECT_EQ(session.ExitCode(0), 0);
  DosScreen screen = session.Screen(0);
  ASSERT_TRUE(screen.present);
  const std::vector<std::string> rows = MissingConfigRows("INSTALL.EXE");
  for (int row = 1; row <= 25; ++row) {
    std::string want = row <= 8 ? rows[static_cast<size_t>(row - 1)] : "";
    EXPECT_EQ(screen.RowText(row), want + std::string(80 - want.size(), ' ')) << row;
    for (int column = 1; column <= static_cast<int>(want.size()); ++column) {
      if (screen.At(column, row).ch == ' ') continue;
      EXPECT_EQ(screen.At(column, row).attribute, 0x0C) << column << "," << row;
    }
  }
  EXPECT_EQ(std::make_pair(screen.column, screen.row), std::make_pair(1, 9));
}

TEST(DosStartUp, NoArgumentStillShowsTheMenu) {
  SKIP_WITHOUT_DOSBOX();
  DosSession session;
  int menu = session.DumpScreen();
  session.Type("q");
  session.Command("d:\\mailwax.exe");
  ASSERT_TRUE(session.Run());
  EXPECT_EQ(session.ExitCode(0), 0);
  EXPECT_TRUE(DosScreenMatches(session.Screen(menu), MenuScreen(session.config.user_id)));
  EXPECT_EQ(ReadFile(session.message()), ShellFolder::kMessageText);
}

// Keys that name no command: a letter, Esc, cursor and function keys. The
// menu stays, nothing runs, and the next key is taken as a command.
TEST(DosMenuKeys, KeysThatNameNoCommandBringTheMenuBack) {
  SKIP_WITHOUT_DOSBOX();
  const std::uint16_t keys[] = {'x', '1', kDosEscape, kDosUp, kDosF1, kDosDelete, kDosEnter};
  DosSession session;
  session.Set("FAKE_LOG", "C:\\FAKE.LOG");
  std::vector<int> menus;
  for (std::uint16_t key : keys) {
    session.Key(key);
    menus.push_back(session.DumpScreen());
  }
  session.Type("q");
  session.RunMailwax();
  ASSERT_TRUE(session.Run());
  EXPECT_FALSE(session.KeysRanOut());
  EXPECT_EQ(session.ExitCode(0), 0);
  for (size_t i = 0; i < std::size(keys); ++i) {
    SCOPED_TRACE(keys[i]);
    DosScreen screen = session.Screen(menus[i]);
    EXPECT_TRUE(DosScreenMatches(screen, MenuScreen(session.config.user_id)));
    EXPECT_EQ(std::make_pair(screen.column, screen.row), MenuCursor());
  }
  EXPECT_TRUE(session.Log().empty());
}

TEST(DosPrompts, EncryptAsksForTheRecipientOnRowTwoAndPgpGoesOnBelow) {
  SKIP_WITHOUT_DOSBOX();
  const std::string prompt = "Enter the recipients ID: ";
  DosSession session;
  session.Set("FAKE_LOG", "C:\\FAKE.LOG");
  session.Set("FAKE_ASK", "Pass phrase: ");
  session.Type("e");
  int asked = session.DumpScreen();
  session.Type("Jo Friend");
  session.Key(kDosEnter);
  int pgp = session.DumpScreen();
  session.Type("secret");
  session.Key(kDosEnter);
  int menu = session.DumpScreen();
  session.Type("q");
  session.RunMailwax();
  ASSERT_TRUE(session.Run());
  EXPECT_FALSE(session.KeysRanOut());
  DosScreen screen = session.Screen(asked);
  EXPECT_EQ(screen.RowText(1), std::string(80, ' '));
  EXPECT_EQ(screen.RowText(2), Padded(prompt));
  EXPECT_EQ(screen.At(1, 2).attribute, 0x0A);
  EXPECT_EQ(std::make_pair(screen.column, screen.row), std::make_pair(26, 2));
  // PGP gets the screen as Enter left it: its first words on row 3.
  screen = session.Screen(pgp);
  EXPECT_EQ(screen.RowText(2), Padded(prompt + "Jo Friend"));
  EXPECT_EQ(screen.RowText(3).rfind("Pass phrase: ", 0), 0u) << screen.Text();
  EXPECT_TRUE(DosScreenMatches(session.Screen(menu), MenuScreen(session.config.user_id)));
  std::vector<FakeRun> runs = PgpRuns(session.file("fake.log"));
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].facts["recipient"], "Jo Friend");
  EXPECT_EQ(runs[0].facts["answer"], "secret");
}

TEST(DosPrompts, VerifyShowsItsPromptAfterAnEmptyLineAndWaitsForAKey) {
  SKIP_WITHOUT_DOSBOX();
  const auto& cases = kVerifyPromptCases;
  const std::string& prompt = kVerifyPrompt;
  std::vector<DosSession> sessions(std::size(cases));
  std::vector<int> waits;
  std::vector<int> menus;
  for (size_t i = 0; i < std::size(cases); ++i) {
    DosSession& session = sessions[i];
    // A quoted block, so that no line about a missing block comes first.
    WriteFile(session.message(), " JD> -----BEGIN PGP SIGNED MESSAGE-----\r\n JD> Hi\r\n");
    session.Set("FAKE_LOG", "C:\\FAKE.LOG");
    if (cases[i].say != nullptr) session.Set("FAKE_PGP_SAY", cases[i].say);
    session.Type("v");
    waits.push_back(session.DumpScreen());
    session.Type("x");
    menus.push_back(session.DumpScreen());
    session.Type("q");
    session.RunMailwax();
  }
  ASSERT_TRUE(RunSessions({&sessions[0], &sessions[1]}));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const VerifyPromptCase& c = cases[i];
    SCOPED_TRACE(c.name);
    const DosSession& session = sessions[i];
    EXPECT_FALSE(session.KeysRanOut());
    DosScreen screen = session.Screen(waits[i]);
    EXPECT_EQ(screen.RowText(c.prompt_row).rfind(prompt, 0), 0u) << screen.Text();
    EXPECT_EQ(std::make_pair(screen.column, screen.row), std::make_pair(1, c.prompt_row + 1));
    EXPECT_EQ(screen.RowText(c.prompt_row - 1), std::string(80, ' '));
    if (c.say != nullptr) {
      EXPECT_EQ(screen.RowText(1).rfind(c.say, 0), 0u);
    }
    EXPECT_TRUE(DosScreenMatches(session.Screen(menus[i]), MenuScreen(session.config.user_id)));
    EXPECT_EQ(PgpRuns(session.file("fake.log")).size(), 1u);
    for (const char* name : {"tmp.fil", "work.tmp", "work"}) {
      EXPECT_FALSE(Exists(session.reply_file(name))) << name;
    }
  }
}

// The colour at start is the cell under the cursor's: here DOSBox's ANSI
// driver has cleared the screen white on blue, and the report keeps the blue.
TEST(DosStartUp, TheColourAtStartIsThatOfTheCellUnderTheCursor) {
  SKIP_WITHOUT_DOSBOX();
  DosSession session;
  std::filesystem::remove(session.path() + "/mailwax.cfg");
  WriteFile(session.path() + "/blue.txt", "\x1b[0;37;44m\x1b[2J");
  session.Line("type c:\\blue.txt");
  session.RunMailwax();
  session.DumpScreenAfter();
  ASSERT_TRUE(session.Run());
  DosScreen screen = session.Screen(0);
  ASSERT_TRUE(screen.present);
  EXPECT_EQ(screen.RowText(3).rfind("  ERROR: MAILWAX.CFG Not Found.", 0), 0u) << screen.Text();
  // Light red on the blue that was there; no cell blinks.
  EXPECT_EQ(screen.At(3, 3).attribute, 0x1C);
  EXPECT_EQ(screen.At(80, 25).attribute, 0x17);
}

TEST(DosStartUp, VersionHelpAndCheckGoToStandardOutput) {
  SKIP_WITHOUT_DOSBOX();
  DosSession session;
  int version = session.Command("d:\\mailwax.exe --version > c:\\version.txt");
  int help = session.Command("d:\\install.exe --help > c:\\help.txt");
  int check = session.Command("d:\\mailwax.exe --check > c:\\check.txt");
  ASSERT_TRUE(session.Run());
  EXPECT_EQ(session.ExitCode(version), 0);
  EXPECT_EQ(session.ExitCode(help), 0);
  // --check finds the DOS stand-ins where mailwax.cfg names them.
  EXPECT_EQ(session.ExitCode(check), 0);
  std::string checked = ReadFile(session.file("check.txt"));
  EXPECT_NE(checked.find("Everything is ok."), std::string::npos) << checked;
  EXPECT_NE(checked.find("is D:\\EDITOR.EXE"), std::string::npos) << checked;
  EXPECT_EQ(ReadFile(session.file("version.txt")),
            "mailwax 1.2\r\n"
            "Copyright (c) 2026-2027 The mailwax developers\r\n"
            "mailwax is free software under the MIT License, with NO WARRANTY.\r\n");
  std::string usage = ReadFile(session.file("help.txt"));
  EXPECT_EQ(usage.rfind("Usage: ", 0), 0u) << usage;
  // DOS text: every line ends in CR LF.
  EXPECT_EQ(Count(usage, "\n"), Count(usage, "\r\n"));
}

// --check on DOS names DOS's own commands and programs in its hints, never a
// POSIX shell's.
TEST(DosStartUp, CheckHintsSpeakDos) {
  SKIP_WITHOUT_DOSBOX();
  struct Case {
    const char* name;
    std::function<void(DosSession&)> spoil;
    std::vector<std::string> hints;
  };
  const Case cases[] = {
      {"no bwave200.cfg",
       [](DosSession& s) { std::filesystem::remove(s.path() + "/bwave200.cfg"); },
       {"FIX   bwave200.cfg is not here", "  COPY F\\BWAVE200.CFG"}},
      {"bwave200.cfg without its field",
       [](DosSession& s) { WriteFile(s.path() + "/bwave200.cfg", std::string(40, 'Z')); },
       {"FIX   bwave200.cfg names no Blue Wave folder", "folder F:  COPY F\\BWAVE200.CFG"}},
      {"no reply folder",
       [](DosSession& s) { std::filesystem::remove_all(s.reply_dir()); },
       {"FIX   reply folder \"C:\\BW\\reply\"", "        MD C:\\BW\\reply\r\n"}},
      {"no mailwax.cfg",
       [](DosSession& s) { std::filesystem::remove(s.path() + "/mailwax.cfg"); },
       {"FIX   mailwax.cfg is not here", "Run INSTALL.EXE here"}},
      {"no editor",
       [](DosSession& s) {
         s.config.editor = "D:\\NONE.EXE";
         s.WriteConfig();
       },
       {"FIX   editor \"D:\\NONE.EXE\" is not found",
        "Run INSTALL.EXE again, e.g. with C:\\DOS\\EDIT.COM."}},
      {"no PGP",
       [](DosSession& s) {
         s.config.pgp_dir = "D:\\";
         s.WriteConfig();
       },
       {"FIX   PGP \"pgp.exe\" is not in \"D:\\\"",
        "Name the folder that holds PGP 2.x's PGP.EXE: run INSTALL.EXE again."}},
  };
  std::vector<DosSession> sessions(std::size(cases));
  std::vector<DosSession*> all;
  for (size_t i = 0; i < std::size(cases); ++i) {
    cases[i].spoil(sessions[i]);
    sessions[i].Command("d:\\mailwax.exe --check > c:\\check.txt");
    all.push_back(&sessions[i]);
  }
  ASSERT_TRUE(RunSessions(all));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(sessions[i].ExitCode(0), 1);
    std::string checked = ReadFile(sessions[i].file("check.txt"));
    for (const std::string& hint : cases[i].hints) {
      EXPECT_NE(checked.find(hint), std::string::npos) << hint << "\n" << checked;
    }
    for (const char* posix :
         {"printf", "mkdir", "chmod", "ln -s", "mailwax-install", "/usr/", "front"}) {
      EXPECT_EQ(checked.find(posix), std::string::npos) << posix << "\n" << checked;
    }
  }
}

// DOS opens a character device under its name in any folder and with any
// extension: a message named CON makes PGP's output CON.ASC, the console.
// No device is taken as a file, so nothing waits to read the keyboard.
TEST(DosReplyFolder, ADeviceIsNoFile) {
  SKIP_WITHOUT_DOSBOX();
  DosSession session;
  session.Set("FAKE_LOG", "C:\\FAKE.LOG");
  session.Type("s");
  int said = session.DumpScreen();
  session.Type(" q");
  session.RunMailwax("C:\\BW\\REPLY\\CON");
  ASSERT_TRUE(session.Run());
  EXPECT_FALSE(session.KeysRanOut());
  EXPECT_EQ(session.ExitCode(0), 0);
  DosScreen screen = session.Screen(said);
  EXPECT_NE(screen.Flat().find("PGP left no CON.asc: the message is unchanged. Press any key."),
            std::string::npos)
      << screen.Text();
  EXPECT_EQ(PgpRuns(session.file("fake.log")).size(), 1u);
  EXPECT_EQ(Entries(session.reply_dir()), std::set<std::string>{"ABCD.001"});
}

// Past row 25 the screen scrolls, and each new row takes the current colour:
// PGP leaves the cursor on the last row (through DOSBox's ANSI driver), and
// Verify's prompt goes on below it.
TEST(DosScreenText, ScrollsPastTheLastRowInTheCurrentColour) {
  SKIP_WITHOUT_DOSBOX();
  DosSession session;
  // A quoted block, so that no line about a missing block comes before the wait.
  WriteFile(session.message(), " JD> -----BEGIN PGP SIGNED MESSAGE-----\r\n JD> Hi\r\n");
  session.Set("FAKE_PGP_SAY", "\x1b[25;1HGood signature.");
  session.Type("v");
  int wait = session.DumpScreen();
  session.Type(" q");
  session.RunMailwax();
  ASSERT_TRUE(session.Run());
  EXPECT_FALSE(session.KeysRanOut());
  DosScreen screen = session.Screen(wait);
  ASSERT_TRUE(screen.present);
  // PGP's line, its line end, the empty line and the prompt: three scrolls.
  EXPECT_EQ(screen.RowText(22).rfind("Good signature.", 0), 0u) << screen.Text();
  EXPECT_EQ(screen.RowText(23), std::string(80, ' '));
  EXPECT_EQ(screen.RowText(24).rfind("Press Any Key To Continue:", 0), 0u) << screen.Text();
  EXPECT_EQ(std::make_pair(screen.column, screen.row), std::make_pair(1, 25));
  for (int column = 1; column <= 80; ++column) {
    EXPECT_EQ(screen.At(column, 25).attribute, 0x0A) << column;
  }
}

// DOS's text rule: a LF with no CR before it is a character of its line, not
// a line end (the other hosts end a line there). The staging drops the first
// five characters of each CR-ended line, and the rewrite keeps the LF as it is.
TEST(DosTextFiles, ALoneLineFeedIsACharacterOfItsLine) {
  SKIP_WITHOUT_DOSBOX();
  std::vector<DosSession> sessions(2);
  DosSession& verify = sessions[0];
  WriteFile(verify.message(), "> > a\nbcdefg\r\nline two\r\n");
  verify.Set("FAKE_PGP_INPUT_COPY", "C:\\SEEN");
  verify.Type("v q");
  verify.RunMailwax();
  DosSession& sign = sessions[1];
  WriteFile(sign.path() + "/armored", "A\nB\r\nC\rD\r\n");
  sign.Set("FAKE_PGP_OUTPUT", "C:\\ARMORED");
  sign.Type("sq");
  sign.RunMailwax();
  ASSERT_TRUE(RunSessions({&verify, &sign}));
  for (const DosSession& session : sessions) {
    EXPECT_FALSE(session.KeysRanOut());
    EXPECT_EQ(session.ExitCode(0), 0);
  }
  EXPECT_EQ(ReadFile(verify.file("seen")), "\nbcdefg\r\ntwo\r\n");
  // A lone CR still ends a line, and is written as CR LF.
  EXPECT_EQ(ReadFile(sign.message()), RewrittenMessage("A\nB\r\nC\r\nD\r\n"));
}

}  // namespace
}  // namespace e2e
