// Run Editor and Change Default User_ID, through the real mailwax and the
// recording fake editor.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/support/pgp_folder.h"
#include "tests/support/shell_folder.h"

namespace e2e {
namespace {

// Splitting happens after a relative path has been joined to the start folder, and only at blanks
// and tabs. Quotes and wildcards reach the editor as plain characters. Every case gets its own
// folder and its own mailwax, so nothing carries over from one to the next.
TEST(RunEditor, HandsTheEditorTheMessagePathAsItsWords) {
  struct Case {
    const char* name;
    std::string argument;  // mailwax's argument; "@" stands for the folder
    std::vector<std::string> words;
  };
  // 180 letters and the 4 of ".001" make a 184-character file name, past 126 even before the
  // folder is put in front.
  const std::string long_name = std::string(180, 'n') + ".001";
  // In the leading blank case " lead" is a relative path, so it becomes folder + "/ lead". The
  // split at the blank then leaves the folder with its slash as one word and "lead" as the next.
  const Case cases[] = {
      {"absolute", "@/bw/reply/ABCD.001", {"@/bw/reply/ABCD.001"}},
      // A relative path is made whole from the start folder first.
      {"relative", "bw/reply/ABCD.001", {"@/bw/reply/ABCD.001"}},
      {"DOS style", "D:\\BW\\REPLY\\ABCD.001", {"D:\\BW\\REPLY\\ABCD.001"}},
      {"a blank splits", "@/bw/reply/my msg.001", {"@/bw/reply/my", "msg.001"}},
      {"blanks and tabs", "@/one  two\tthree", {"@/one", "two", "three"}},
      {"leading blank", " lead", {"@/", "lead"}},
      {"no quoting", "@/\"a b\" c*", {"@/\"a", "b\"", "c*"}},
      {"longer than 126", "@/" + long_name, {"@/" + long_name}},
  };
  // Only an "@" in first place is replaced, so "@/bw" becomes the folder followed by "/bw". Words
  // such as "lead" or "c*" pass through unchanged, and the empty check keeps s[0] off an empty
  // string.
  auto expand = [](std::string s, const std::string& folder) {
    if (!s.empty() && s[0] == '@') s = folder + s.substr(1);
    return s;
  };
  // Counts the cases so that the menu key alternates: the first case presses "r", the second "R",
  // and so on. Both letters are covered without doubling the runs.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShellFolder folder;
    RunOptions options = folder.Options();
    options.args = {expand(c.argument, folder.path())};
    Terminal terminal;
    ASSERT_TRUE(terminal.Start(options));
    ExpectMenu(terminal, folder.config.user_id);
    RunFakeFromMenu(terminal, folder, n++ % 2 == 0 ? "r" : "R", folder.config.user_id);
    std::vector<FakeRun> runs = ReadFakeLog(folder.log());
    ASSERT_EQ(runs.size(), 1u);
    // The editor's own name only fills the first place, so that both lists can drop their first
    // element in the comparison below.
    std::vector<std::string> want = {folder.config.editor};
    for (const auto& w : c.words) want.push_back(expand(w, folder.path()));
    // argv[0] is whatever the program was started as; the words after it count.
    ASSERT_FALSE(runs[0].argv.empty());
    // The check above that argv is not empty has to come first, because begin() + 1 on an empty
    // vector is invalid.
    EXPECT_EQ(std::vector<std::string>(runs[0].argv.begin() + 1, runs[0].argv.end()),
              std::vector<std::string>(want.begin() + 1, want.end()));
    EXPECT_EQ(runs[0].cwd, folder.path());
    QuitShell(terminal);
    // No append was asked of the fake here, so the message must hold the same bytes as before the
    // run.
    EXPECT_EQ(ReadFile(folder.message()), ShellFolder::kMessageText);
  }
}

// Two runs in one session show both directions: the editor reads the real message file, and what
// it writes there is still in place for the next run and after mailwax has quit.
TEST(RunEditor, TheEditorSeesTheMessageAndItsChangesStay) {
  ShellFolder folder;
  RunOptions options = folder.Options();
  std::string copy = folder.path() + "/seen";
  // The copy holds the message as the editor found it, before its own append. That is why the
  // first run's copy equals the untouched text.
  options.env.push_back({"FAKE_EDITOR_COPY", copy});
  options.env.push_back({"FAKE_EDITOR_APPEND", "Added by the editor"});
  Terminal terminal;
  ASSERT_TRUE(terminal.Start(options));
  ExpectMenu(terminal, folder.config.user_id);
  RunFakeFromMenu(terminal, folder, "r", folder.config.user_id);
  EXPECT_EQ(ReadFile(copy), ShellFolder::kMessageText);
  // The copy is replaced, not added to: after this run it must hold the text with one added line,
  // while the message itself already has two.
  RunFakeFromMenu(terminal, folder, "R", folder.config.user_id);
  // The second run saw the first run's change.
  EXPECT_EQ(ReadFile(copy), std::string(ShellFolder::kMessageText) + "Added by the editor\r\n");
  QuitShell(terminal);
  EXPECT_EQ(ReadFile(folder.message()), std::string(ShellFolder::kMessageText) +
                                            "Added by the editor\r\nAdded by the editor\r\n");
}

TEST(RunEditor, FindsTheEditorAsDosNamesIt) {
  const std::string fakes = FakesFolder();
  // Builds the DOS spelling of the same path: a fakes folder of /x/fakes would give
  // C:\x\fakes\fake_editor. The editor must still be found through the drive letter and the
  // backslashes.
  std::string dos = "C:" + fakes + "/fake_editor";
  for (char& ch : dos) {
    if (ch == '/') ch = '\\';
  }
  struct Case {
    const char* name;
    std::string editor;
    // When set, the fakes folder is put on PATH, because a name without a folder can only be found
    // there.
    bool on_path;
  };
  const Case cases[] = {
      {"full path", fakes + "/fake_editor", false},
      {".exe dropped", fakes + "/fake_editor.exe", false},
      {".EXE dropped", fakes + "/fake_editor.EXE", false},
      {"bare name on PATH", "fake_editor", true},
      {"drive and backslashes", dos, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShellFolder folder;
    folder.config.editor = c.editor;
    folder.WriteConfig();
    RunOptions options = folder.Options();
    if (c.on_path) {
      const char* path = std::getenv("PATH");
      // The fakes folder goes first so that the fake wins over another program of the same name.
      // The old PATH stays behind it, with a plain default if none is set, since constructing a
      // std::string from a null pointer is not allowed.
      options.env.push_back({"PATH", fakes + ":" + (path != nullptr ? path : "/usr/bin:/bin")});
    }
    Terminal terminal;
    ASSERT_TRUE(terminal.Start(options));
    ExpectMenu(terminal, folder.config.user_id);
    RunFakeFromMenu(terminal, folder, "r", folder.config.user_id);
    std::vector<FakeRun> runs = ReadFakeLog(folder.log());
    ASSERT_EQ(runs.size(), 1u);
    // Whichever spelling started the editor, it must get the message path as its single word, so
    // argv[0] is left out of the comparison.
    EXPECT_EQ(std::vector<std::string>(runs[0].argv.begin() + 1, runs[0].argv.end()),
              std::vector<std::string>{folder.message()});
    QuitShell(terminal);
  }
}

// An editor that cannot be started is named on one line, with a key to go
// on; one that starts and then fails is its own business.
TEST(RunEditor, AnEditorThatCannotStartIsNamedOnOneLine) {
  struct Case {
    const char* name;
    std::string editor;
    std::string line;  // empty: nothing is said
  };
  // A file without execute permission and a directory both exist, yet they get the same words as a
  // missing program. "nano -w" is looked up as one whole name, blank included, and the PATH is
  // mentioned because that name has no folder in it.
  const Case cases[] = {
      {"missing", "/nonexistent/editor",
       "Cannot start the editor: there is no program /nonexistent/editor. Press any key."},
      {"empty", "", "Cannot start the editor: mailwax.cfg names no program. Press any key."},
      {"not executable", "@/mailwax.cfg",
       "Cannot start the editor: there is no program @/mailwax.cfg. Press any key."},
      {"a directory", "@/bw", "Cannot start the editor: there is no program @/bw. Press any key."},
      {"a name with options", "nano -w",
       "Cannot start the editor: there is no program nano -w on the PATH. Press any key."},
      {"runs and fails", "/bin/false", ""},
      {"dies by a signal", "@/crash", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShellFolder folder;
    // Replaces the first "@" wherever it stands, because the expected message has it in
    // mid-sentence, as in "there is no program @/bw". Text without one comes back unchanged.
    auto expand = [&](const std::string& text) {
      std::string out = text;
      size_t at = out.find('@');
      if (at != std::string::npos) out.replace(at, 1, folder.path());
      return out;
    };
    folder.config.editor = expand(c.editor);
    // The script sends SIGSEGV to its own shell ($$), so this editor starts properly and then dies
    // by a signal. It is written in every case, though only the last one names it as the editor.
    WriteFile(folder.path() + "/crash", "#!/bin/sh\nkill -SEGV $$\n");
    // A freshly written file has no execute permission. Without this step the crash case would
    // turn into one of a program that cannot be started.
    std::filesystem::permissions(folder.path() + "/crash", std::filesystem::perms::owner_all);
    folder.WriteConfig();
    Terminal terminal;
    ASSERT_TRUE(terminal.Start(folder.Options()));
    ExpectMenu(terminal, folder.config.user_id);
    // /bin/false and the crash script write no fake log, so the returned menu is the only sign
    // that these runs are over.
    if (c.line.empty()) {
      // ExpectMenu compares every cell, so no message may be left on the screen.
      ExpectMenuAgainAfter(terminal, folder, [&] { terminal.Send("r"); });
    } else {
      terminal.Send("r");
      ExpectLineThenWait(terminal, expand(c.line), folder.config.user_id);
    }
    QuitShell(terminal);
    EXPECT_EQ(ReadFile(folder.message()), ShellFolder::kMessageText);
  }
}

// The fake asks a question and reads a reply, which needs a terminal with line input switched back
// on. Had mailwax left its own key-by-key mode in force, the logged state would not be "cooked".
TEST(RunEditor, TheEditorGetsTheTerminalAsTheUserHadIt) {
  ShellFolder folder;
  RunOptions options = folder.Options();
  options.env.push_back({"FAKE_ASK", "Editor asks: "});
  Terminal terminal;
  ASSERT_TRUE(terminal.Start(options));
  ExpectMenu(terminal, folder.config.user_id);
  terminal.Send("r");
  // Waiting for the question makes sure the editor is running and reading. Words sent earlier
  // could be taken as menu keys.
  ASSERT_TRUE(terminal.WaitForText("Editor asks: "));
  terminal.Send("typed words\r");
  // The log is awaited before it is read, since the reply is sent long before the fake has written
  // down its run.
  ASSERT_TRUE(terminal.WaitFor([&] { return !ReadFakeLog(folder.log()).empty(); }));
  ExpectMenu(terminal, folder.config.user_id);
  std::vector<FakeRun> runs = ReadFakeLog(folder.log());
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].tty, "cooked");
  EXPECT_EQ(runs[0].facts["answer"], "typed words");
  QuitShell(terminal);
}

TEST(RunEditor, TheMenuIsWholeAgainAfterTheEditorScribbled) {
  ShellFolder folder;
  RunOptions options = folder.Options();
  // Clears in red, writes in colour all over and leaves its colour and an
  // odd cursor behind, as a full-screen editor might.
  std::string scribble = "\x1b[41;93m\x1b[2J";
  // Every row is addressed by its own cursor command, so the fill does not depend on line wrapping
  // at column 80.
  for (int row = 1; row <= 25; ++row) {
    scribble += "\x1b[" + std::to_string(row) + ";1H" + std::string(80, '#');
  }
  // Leaves bold, blinking and a blue background switched on, with the cursor at row 7, column 33.
  // Anything mailwax draws without resetting these would show them.
  scribble += "\x1b[1;5;44m\x1b[7;33H";
  options.env.push_back({"FAKE_EDITOR_SAY", scribble});
  Terminal terminal;
  ASSERT_TRUE(terminal.Start(options));
  ExpectMenu(terminal, folder.config.user_id);
  RunFakeFromMenu(terminal, folder, "r", folder.config.user_id);
  // And the next screens, which come from a cleared screen, are right too.
  terminal.Send("c");
  // The prompt is 20 characters long and starts in column 1 of row 5, so the cursor comes to rest
  // in column 21.
  ASSERT_TRUE(terminal.WaitForCursor(21, 5));
  terminal.Settle();
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      Cell cell = terminal.CellAt(column, row);
      // The background is checked on blanks too, because a clear done while a colour is still set
      // would paint the empty cells with it. The text colour matters only where there is a
      // character to see.
      ASSERT_EQ(cell.bg, kDefaultColour) << column << "," << row;
      ASSERT_NE(cell.ch, U'#') << column << "," << row;
      if (cell.ch != U' ') {
        ASSERT_EQ(cell.fg, AnsiColour(10)) << column << "," << row;
      }
    }
  }
  // Enter on an empty line makes the user_id empty; it does not keep the old one. The menu is
  // therefore expected with no id.
  terminal.Send("\r");
  ExpectMenu(terminal, "");
  QuitShell(terminal);
}

// The working folder is what changes between the two editor runs, while the message path stays the
// same because it is a full path and does not depend on the folder.
TEST(RunEditor, RunsInTheReplyFolderOnceACommandHasEnteredIt) {
  ShellFolder folder;
  LinkFake("fake_pgp", folder.config.pgp_dir + "pgp");
  Terminal terminal;
  ASSERT_TRUE(terminal.Start(folder.Options()));
  ExpectMenu(terminal, folder.config.user_id);
  RunFakeFromMenu(terminal, folder, "r", folder.config.user_id);
  // Sign Message enters the reply folder after its PGP run, for good.
  RunFakeFromMenu(terminal, folder, "s", folder.config.user_id);
  RunFakeFromMenu(terminal, folder, "r", folder.config.user_id);
  // Both fakes write to the same log, in the order they ran: editor, PGP, editor. The signing run
  // itself still starts in the first folder, and only the editor after it sees the reply folder.
  std::vector<FakeRun> runs = ReadFakeLog(folder.log());
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].cwd, folder.path());
  EXPECT_EQ(runs[1].facts["form"], "sign");
  EXPECT_EQ(runs[1].cwd, folder.path());
  EXPECT_EQ(runs[2].cwd, folder.reply_dir());
  EXPECT_EQ(std::vector<std::string>(runs[2].argv.begin() + 1, runs[2].argv.end()),
            std::vector<std::string>{folder.message()});
  QuitShell(terminal);
}

// The configured editor is taken as one path, blanks and all, unlike the message argument, which
// is split at blanks. Splitting here would look for a program called "my" in the folder.
TEST(RunEditor, AnEditorPathWithBlanksIsOnePath) {
  ShellFolder folder;
  LinkFake("fake_editor", folder.path() + "/my tools/ed it");
  folder.config.editor = folder.path() + "/my tools/ed it";
  folder.WriteConfig();
  Terminal terminal;
  ASSERT_TRUE(terminal.Start(folder.Options()));
  ExpectMenu(terminal, folder.config.user_id);
  RunFakeFromMenu(terminal, folder, "r", folder.config.user_id);
  std::vector<FakeRun> runs = ReadFakeLog(folder.log());
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(std::vector<std::string>(runs[0].argv.begin() + 1, runs[0].argv.end()),
            std::vector<std::string>{folder.message()});
  QuitShell(terminal);
}

TEST(RunEditor, CtrlCWhileTheEditorRunsBelongsToTheEditor) {
  ShellFolder folder;
  RunOptions options = folder.Options();
  options.env.push_back({"FAKE_ASK", "Editor waits: "});
  Terminal terminal;
  ASSERT_TRUE(terminal.Start(options));
  ExpectMenu(terminal, folder.config.user_id);
  terminal.Send("r");
  // The question proves that the editor has the terminal. A Ctrl-C sent before that could reach
  // mailwax itself, which ends on it at the user_id prompt.
  ASSERT_TRUE(terminal.WaitForText("Editor waits: "));
  // The terminal is the user's again, so Ctrl-C is a signal to the editor.
  terminal.Send("\x03");
  ExpectMenu(terminal, folder.config.user_id);
  // The signal must end the editor alone: mailwax shows its menu again and is still running.
  EXPECT_FALSE(terminal.Exited());
  // The editor died before it could log its run.
  EXPECT_TRUE(ReadFakeLog(folder.log()).empty());
  QuitShell(terminal);
}

// --- Change Default User_ID ---

const std::string kPrompt = " Enter new user_id: ";

// Opens the dialogue and checks its screen: light green on the terminal's
// own background, the cursor after the prompt.
void OpenDialogue(Terminal& terminal, const std::string& key, const std::string& current) {
  terminal.Send(key);
  // Cursor and prompt are awaited together, so a half-drawn screen does not pass. A failed ASSERT
  // leaves only this helper; the calling test carries on.
  ASSERT_TRUE(terminal.WaitFor([&] {
    return terminal.Cursor() == std::make_pair(21, 5) && terminal.RowText(5).rfind(kPrompt, 0) == 0;
  })) << terminal.ScreenText();
  // The row numbers hold only while the current id fits on row 3. 21 characters of label and up to
  // 58 of id make 79; one more moves the prompt down, so longer ids need their own check.
  const std::string rows[] = {"", "", " Current user_id is: " + current, "", kPrompt};
  // All 25 rows are compared at full width, so leftovers of the menu beside or below the dialogue
  // are caught as well.
  for (int row = 1; row <= 25; ++row) {
    std::string want = row <= 5 ? rows[row - 1] : "";
    EXPECT_EQ(terminal.RowText(row), want + std::string(80 - want.size(), ' ')) << row;
    for (int column = 1; column <= static_cast<int>(want.size()); ++column) {
      Cell cell = terminal.CellAt(column, row);
      if (cell.ch == U' ') continue;
      EXPECT_EQ(cell.fg, AnsiColour(10)) << column << "," << row;
      EXPECT_EQ(cell.bg, kDefaultColour) << column << "," << row;
    }
  }
}

TEST(ChangeUserId, ShowsTheDialogueForEitherCase) {
  for (const char* key : {"c", "C"}) {
    SCOPED_TRACE(key);
    ShellFolder folder;
    Terminal terminal;
    ASSERT_TRUE(terminal.Start(folder.Options()));
    ExpectMenu(terminal, folder.config.user_id);
    OpenDialogue(terminal, key, folder.config.user_id);
    terminal.Send("\r");
    ExpectMenu(terminal, "");
    QuitShell(terminal);
  }
}

TEST(ChangeUserId, EditsTheLineAsTyped) {
  struct Step {
    std::string bytes;
    // When set, this key is sent and the bytes are ignored.
    std::optional<Key> key;
    std::string shown;  // the echo after the step
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"plain", {{"New Id", {}, "New Id"}}},
      {"Enter alone", {}},
      {"blanks kept", {{"  Jo  Blo  ", {}, "  Jo  Blo  "}}},
      {"Backspace key", {{"abc", {}, "abc"}, {"", Key::kBackspace, "ab"}, {"d", {}, "abd"}}},
      {"Ctrl-H", {{"abc", {}, "abc"}, {"\b", {}, "ab"}, {"d", {}, "abd"}}},
      {"DEL byte", {{"abc", {}, "abc"}, {"\x7f", {}, "ab"}, {"d", {}, "abd"}}},
      {"Backspace on nothing", {{"", Key::kBackspace, ""}, {"z", {}, "z"}}},
      {"Esc clears", {{"abc", {}, "abc"}, {"", Key::kEscape, ""}, {"xy", {}, "xy"}}},
      {"cursor key ignored", {{"ab", {}, "ab"}, {"", Key::kUp, "ab"}, {"c", {}, "abc"}}},
      {"function key ignored", {{"ab", {}, "ab"}, {"", Key::kF1, "ab"}, {"c", {}, "abc"}}},
      {"Del key ignored", {{"ab", {}, "ab"}, {"", Key::kDel, "ab"}, {"c", {}, "abc"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShellFolder folder;
    std::string config_before = ReadFile(folder.path() + "/mailwax.cfg");
    Terminal terminal;
    ASSERT_TRUE(terminal.Start(folder.Options()));
    ExpectMenu(terminal, folder.config.user_id);
    OpenDialogue(terminal, "c", folder.config.user_id);
    // Holds the echo of the last step, which is the id Enter should accept. With no steps it stays
    // empty, matching Enter alone.
    std::string typed;
    for (const auto& step : c.steps) {
      if (step.key) {
        terminal.SendKey(*step.key);
      } else {
        terminal.Send(step.bytes);
      }
      std::string want = kPrompt + step.shown;
      // The cursor stands one past the text: "New Id" after the 20-character prompt ends in column
      // 26, so column 27 is expected.
      int column = static_cast<int>(want.size()) + 1;
      // Each step is awaited before the next is sent, which also keeps Esc apart from the letters
      // after it. For an ignored key the expected row is already on the screen, so the wait can
      // succeed at once; it is the "c" typed next that shows nothing was inserted.
      EXPECT_TRUE(terminal.WaitFor([&] {
        return terminal.RowText(5) == want + std::string(80 - want.size(), ' ') &&
               terminal.Cursor() == std::make_pair(column, 5);
      })) << terminal.RowText(5);
      typed = step.shown;
    }
    terminal.Send("\r");
    ExpectMenu(terminal, typed);
    QuitShell(terminal);
    // Compared after mailwax has quit, so that a write on the way out would be noticed too.
    EXPECT_EQ(ReadFile(folder.path() + "/mailwax.cfg"), config_before);
  }
}

TEST(ChangeUserId, KeySequencesTypedBackToBackLeaveNoTrace) {
  ShellFolder folder;
  Terminal terminal;
  ASSERT_TRUE(terminal.Start(folder.Options()));
  ExpectMenu(terminal, folder.config.user_id);
  OpenDialogue(terminal, "c", folder.config.user_id);
  // All of them in one write, as key repeat or a fast typist delivers them.
  std::string burst = "a";
  // The sequences sit between "a" and "b" with no pause, so a sequence cut short or read too far
  // would leave stray characters or swallow the "b".
  for (const char* sequence : kKeySequences) burst += sequence;
  burst += "b";
  terminal.Send(burst);
  std::string want = kPrompt + "ab";
  EXPECT_TRUE(terminal.WaitFor([&] { return terminal.Cursor() == std::make_pair(23, 5); }));
  // The cursor may pass column 23 while more output is still coming. Settling first lets stray
  // characters show up before the row is compared.
  terminal.Settle();
  EXPECT_EQ(terminal.RowText(5), want + std::string(80 - want.size(), ' '));
  EXPECT_EQ(terminal.RowText(6), std::string(80, ' '));
  terminal.Send("c\r");
  ExpectMenu(terminal, "abc");
  QuitShell(terminal);
}

TEST(ChangeUserId, ALongCurrentIdPushesThePromptDown) {
  struct Case {
    size_t length;
    int prompt_row;
  };
  // " Current user_id is: " is 21 characters: 59 more fill row 3, and the
  // cursor then stands at the start of row 4, as on the DOS screen.
  for (const Case& c :
       {Case{58, 5}, Case{59, 6}, Case{70, 6}, Case{138, 6}, Case{139, 7}, Case{140, 7}}) {
    SCOPED_TRACE(c.length);
    ShellFolder folder;
    // With 58 characters the line is 79 long and the prompt is on row 5. With 59 it fills row 3
    // exactly and the prompt drops to row 6. With 139 the line is 160 long, two full rows, and the
    // prompt drops to row 7.
    folder.config.user_id = std::string(c.length, 'i');
    folder.WriteConfig();
    Terminal terminal;
    ASSERT_TRUE(terminal.Start(folder.Options()));
    ExpectMenu(terminal, folder.config.user_id);
    terminal.Send("c");
    EXPECT_TRUE(terminal.WaitFor([&] {
      return terminal.Cursor() == std::make_pair(21, c.prompt_row) &&
             terminal.RowText(c.prompt_row).rfind(kPrompt, 0) == 0;
    })) << terminal.ScreenText();
    std::string all = " Current user_id is: " + folder.config.user_id;
    // Only the first 80 characters can stand on row 3. The min keeps the padding from going below
    // zero, which for an unsigned size would wrap to a huge count.
    EXPECT_EQ(terminal.RowText(3),
              all.substr(0, 80) + std::string(80 - std::min<size_t>(80, all.size()), ' '));
    terminal.Send("x\r");
    ExpectMenu(terminal, "x");
    QuitShell(terminal);
  }
}

TEST(ChangeUserId, TypedUtf8BecomesCp437) {
  ShellFolder folder;
  LinkFake("fake_pgp", folder.config.pgp_dir + "pgp");
  Terminal terminal;
  ASSERT_TRUE(terminal.Start(folder.Options()));
  ExpectMenu(terminal, folder.config.user_id);
  OpenDialogue(terminal, "c", folder.config.user_id);
  // ü and ß have CP437 codes; the euro sign has none and is dropped.
  terminal.Send("J\u00FCrgen \u20AC Stra\u00DFe");
  EXPECT_TRUE(terminal.WaitForText(kPrompt + "J\u00FCrgen  Stra\u00DFe")) << terminal.ScreenText();
  terminal.Send("\r");
  // The literal is cut after \xe1 because a hex escape takes in every hex digit that follows, and
  // the "e" would be read as part of it. The dropped euro sign leaves its two neighbouring blanks
  // side by side.
  ExpectMenu(terminal,
             "J\x81rgen  Stra\xe1"
             "e");
  RunFakeFromMenu(terminal, folder, "s",
                  "J\x81rgen  Stra\xe1"
                  "e");
  std::vector<FakeRun> runs = ReadFakeLog(folder.log());
  ASSERT_EQ(runs.size(), 1u);
  // PGP gets the id as CP437 bytes, split into words at the blanks. The parentheses around the
  // list are needed because the preprocessor would otherwise take its commas as separators between
  // macro arguments.
  EXPECT_EQ(std::vector<std::string>(runs[0].argv.begin() + 1, runs[0].argv.end()),
            (std::vector<std::string>{"-sta", folder.message(), "-u", "J\x81rgen",
                                      "Stra\xe1"
                                      "e"}));
  QuitShell(terminal);
}

TEST(ChangeUserId, APastedBurstKeeps126Characters) {
  ShellFolder folder;
  Terminal terminal;
  ASSERT_TRUE(terminal.Start(folder.Options()));
  ExpectMenu(terminal, folder.config.user_id);
  OpenDialogue(terminal, "c", folder.config.user_id);
  std::string burst;
  // Runs through "0" to "9", "A" to "J" and "R" to "[", repeating every 30 characters.
  // Neighbouring tens differ, so a lost or doubled character would shift the text and show. The
  // last one kept, at index 125, is "5".
  for (int i = 0; i < 300; ++i) burst += static_cast<char>('0' + i % 10 + (i / 10 % 3) * 17);
  terminal.Send(burst);
  // Enter is sent only after the burst has been taken in, so it ends the line on its own and is
  // not part of the overflow.
  terminal.Settle();
  terminal.Send("\r");
  ExpectMenu(terminal, burst.substr(0, 126));
  QuitShell(terminal);
}

TEST(ChangeUserId, TheNewIdLastsForTheRunOnly) {
  ShellFolder folder;
  std::string config_before = ReadFile(folder.path() + "/mailwax.cfg");
  {
    // The inner block ends the first session's terminal before the second one starts on the same
    // folder.
    Terminal terminal;
    ASSERT_TRUE(terminal.Start(folder.Options()));
    ExpectMenu(terminal, folder.config.user_id);
    OpenDialogue(terminal, "c", folder.config.user_id);
    terminal.Send("Second\r");
    ExpectMenu(terminal, "Second");
    // The second dialogue must show the id from the first change as the current one, not the one
    // in the configuration.
    OpenDialogue(terminal, "C", "Second");
    terminal.Send("Third one\r");
    ExpectMenu(terminal, "Third one");
    QuitShell(terminal);
  }
  EXPECT_EQ(ReadFile(folder.path() + "/mailwax.cfg"), config_before);
  Terminal again;
  ASSERT_TRUE(again.Start(folder.Options()));
  ExpectMenu(again, folder.config.user_id);
  QuitShell(again);
}

TEST(ChangeUserId, SignMessageHandsPgpTheNewId) {
  ShellFolder folder;
  LinkFake("fake_pgp", folder.config.pgp_dir + "pgp");
  Terminal terminal;
  ASSERT_TRUE(terminal.Start(folder.Options()));
  ExpectMenu(terminal, folder.config.user_id);
  OpenDialogue(terminal, "c", folder.config.user_id);
  terminal.Send(" New  Id\r");
  // The id keeps its leading and double blanks on the menu. They disappear only on PGP's command
  // line, where the id is split into "New" and "Id".
  ExpectMenu(terminal, " New  Id");
  RunFakeFromMenu(terminal, folder, "s", " New  Id");
  std::vector<FakeRun> runs = ReadFakeLog(folder.log());
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(std::vector<std::string>(runs[0].argv.begin() + 1, runs[0].argv.end()),
            (std::vector<std::string>{"-sta", folder.message(), "-u", "New", "Id"}));
  QuitShell(terminal);
}

TEST(ChangeUserId, CtrlCAtThePromptEndsWith255) {
  ShellFolder folder;
  Terminal terminal;
  ASSERT_TRUE(terminal.Start(folder.Options()));
  ExpectMenu(terminal, folder.config.user_id);
  OpenDialogue(terminal, "c", folder.config.user_id);
  // Ctrl-C comes with text already on the line, so it must end the program even with an edit under
  // way. Mailwax exits by itself here, which is why no QuitShell follows.
  terminal.Send("abc\x03");
  ASSERT_TRUE(terminal.WaitForExit());
  EXPECT_EQ(terminal.ExitCode(), 255);
  EXPECT_NE(terminal.ScreenText().find("^C"), std::string::npos) << terminal.ScreenText();
}

}  // namespace
}  // namespace e2e
