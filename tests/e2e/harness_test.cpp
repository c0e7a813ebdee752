// The harness reads screens back for every other end-to-end test, so it is
// checked against small programs whose output is known exactly.
#include "tests/e2e/harness.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace e2e {
namespace {

// Runs /bin/printf with `format` and waits for it to end.
void RunPrintf(Terminal& terminal, const std::string& format, int rows = 25, int columns = 80) {
  RunOptions options;
  options.program = "/usr/bin/printf";
  // No shell is involved: the doubled backslashes in the tests reach printf as single ones, and
  // printf itself turns \033 into ESC.
  options.args = {format};
  options.rows = rows;
  options.columns = columns;
  // A failed ASSERT leaves only this helper; the calling test carries on with its own checks.
  ASSERT_TRUE(terminal.Start(options));
  ASSERT_TRUE(terminal.WaitForExit());
}

TEST(Harness, ReadsColoursAndBoldPerCell) {
  Terminal terminal;
  // Plain first, then bold blue on grey, then bright blue without bold, then
  // a reset: each must come back as its own palette index.
  RunPrintf(terminal, "a\\033[1;34;47mX\\033[0m\\033[94mY\\033[0mz");
  struct Expected {
    int column;
    char32_t ch;
    int fg;
    int bg;
    bool bold;
  };
  // SGR 34 is palette index 4, 47 is background 7, and 94 is 8 + 4 = 12. Column 5 was never
  // written and must read as a default blank.
  const Expected cases[] = {
      {1, U'a', kDefaultColour, kDefaultColour, false},
      {2, U'X', 4, 7, true},
      {3, U'Y', 12, kDefaultColour, false},
      {4, U'z', kDefaultColour, kDefaultColour, false},
      {5, U' ', kDefaultColour, kDefaultColour, false},
  };
  for (const auto& e : cases) {
    SCOPED_TRACE(e.column);
    Cell cell = terminal.CellAt(e.column, 1);
    EXPECT_EQ(cell.ch, e.ch);
    EXPECT_EQ(cell.fg, e.fg);
    EXPECT_EQ(cell.bg, e.bg);
    EXPECT_EQ(cell.bold, e.bold);
  }
}

TEST(Harness, BrightForegroundsStayApartFromBold) {
  Terminal terminal;
  // Bold blue and bright blue must not read as the same cell.
  RunPrintf(terminal, "\\033[1;34mA\\033[0;94mB\\033[0;1;94mC");
  EXPECT_EQ(terminal.CellAt(1, 1).fg, 4);
  EXPECT_TRUE(terminal.CellAt(1, 1).bold);
  EXPECT_EQ(terminal.CellAt(2, 1).fg, 12);
  EXPECT_FALSE(terminal.CellAt(2, 1).bold);
  // Here both are set at once: the colour stays 12 and bold is reported beside it, so neither is
  // derived from the other.
  EXPECT_EQ(terminal.CellAt(3, 1).fg, 12);
  EXPECT_TRUE(terminal.CellAt(3, 1).bold);
}

TEST(Harness, ClearedCellsKeepTheirBackground) {
  Terminal terminal;
  // Erases row 3 in blue, then everything from row 5 to the end of the screen in red. Erased cells
  // take the background in force at that moment.
  RunPrintf(terminal, "\\033[3;1H\\033[44m\\033[2K\\033[0m\\033[5;1H\\033[41m\\033[J");
  // The first, middle and last columns show that the erase covered the full width; rows 2 and 4
  // show that it did not spill over.
  for (int column : {1, 40, 80}) {
    EXPECT_EQ(terminal.CellAt(column, 3).bg, 4) << column;
    EXPECT_EQ(terminal.CellAt(column, 3).ch, U' ');
    EXPECT_EQ(terminal.CellAt(column, 2).bg, kDefaultColour) << column;
    EXPECT_EQ(terminal.CellAt(column, 4).bg, kDefaultColour) << column;
    EXPECT_EQ(terminal.CellAt(column, 5).bg, 1) << column;
    EXPECT_EQ(terminal.CellAt(column, 25).bg, 1) << column;
  }
}

TEST(Harness, CursorFollowsTextAndPositioning) {
  Terminal terminal;
  RunPrintf(terminal, "hello\\r\\nab");
  // "ab" fills columns 1 and 2 of row 2, which leaves the cursor on column 3.
  EXPECT_EQ(terminal.Cursor(), std::make_pair(3, 2));
  EXPECT_EQ(terminal.RowText(1).substr(0, 6), "hello ");

  // A second Terminal, because each one runs a single program.
  Terminal moved;
  RunPrintf(moved, "\\033[17;42H");
  // The escape sequence names the row first, Cursor() the column first, so 17;42 comes back as
  // (42, 17).
  EXPECT_EQ(moved.Cursor(), std::make_pair(42, 17));
}

TEST(Harness, DecodesUtf8Glyphs) {
  Terminal terminal;
  RunPrintf(terminal, "\\342\\224\\214\\342\\224\\200\\303\\251");  // ┌─é
  EXPECT_EQ(terminal.CellAt(1, 1).ch, U'\u250C');
  EXPECT_EQ(terminal.CellAt(2, 1).ch, U'\u2500');
  EXPECT_EQ(terminal.CellAt(3, 1).ch, U'\u00E9');
  // The count is in bytes: 3 + 3 + 2 = 8 for the three glyphs.
  EXPECT_EQ(terminal.RowText(1).substr(0, 8), "\u250C\u2500\u00E9");
}

TEST(Harness, WrapsAtTheTerminalWidth) {
  Terminal terminal;
  // With 80 columns, 80 of the 85 characters fill row 1 and five go on to row 2, so column 6 there
  // stays blank.
  RunPrintf(terminal, std::string(85, 'x'));
  EXPECT_EQ(terminal.CellAt(80, 1).ch, U'x');
  EXPECT_EQ(terminal.CellAt(5, 2).ch, U'x');
  EXPECT_EQ(terminal.CellAt(6, 2).ch, U' ');
}

TEST(Harness, ReportsExitCodesAndSignals) {
  struct Case {
    std::string script;
    int code;
    int signal;
  };
  // The last shell kills itself with SIGTERM: there is no exit code then, hence -1, and the signal
  // is reported instead. In the other cases the signal is 0.
  const Case cases[] = {
      {"exit 0", 0, 0},
      {"exit 3", 3, 0},
      {"exit 255", 255, 0},
      {"kill -TERM $$", -1, SIGTERM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    Terminal terminal;
    RunOptions options;
    options.program = "/bin/sh";
    options.args = {"-c", c.script};
    ASSERT_TRUE(terminal.Start(options));
    ASSERT_TRUE(terminal.WaitForExit());
    EXPECT_EQ(terminal.ExitCode(), c.code);
    EXPECT_EQ(terminal.ExitSignal(), c.signal);
  }
}

TEST(Harness, KeepsOutputWrittenJustBeforeExit) {
  Terminal terminal;
  RunOptions options;
  options.program = "/bin/sh";
  // Writes 200 lines and ends at once, so the last of them may still be in the pty when the exit
  // is noticed. Reading them is Drain's work.
  options.args = {"-c", "i=0; while [ $i -lt 200 ]; do printf 'line%03d\\n' $i; i=$((i+1)); done"};
  ASSERT_TRUE(terminal.Start(options));
  ASSERT_TRUE(terminal.WaitForExit());
  EXPECT_NE(terminal.Output().find("line199"), std::string::npos);
  // The screen has only 25 rows, so the early lines have scrolled away, but the last one must be
  // visible.
  EXPECT_NE(terminal.ScreenText().find("line199"), std::string::npos);
}

TEST(Harness, PassesEnvironmentTermAndDirectory) {
  Terminal terminal;
  RunOptions options;
  options.program = "/bin/sh";
  options.args = {"-c", "printf '%s|%s|%s' \"$TERM\" \"$HARNESS_PROBE\" \"$(pwd)\""};
  options.env = {{"HARNESS_PROBE", "a b"}};
  options.cwd = "/tmp";
  options.term = "linux";
  ASSERT_TRUE(terminal.Start(options));
  ASSERT_TRUE(terminal.WaitForExit());
  // The expected text is 14 characters long; the two blanks after it show that nothing follows the
  // directory.
  EXPECT_EQ(terminal.RowText(1).substr(0, 16), "linux|a b|/tmp  ");
}

TEST(Harness, GivesTheTerminalSizeToTheChild) {
  Terminal terminal;
  RunOptions options;
  options.program = "/bin/sh";
  options.args = {"-c", "stty size"};
  options.rows = 30;
  options.columns = 100;
  ASSERT_TRUE(terminal.Start(options));
  ASSERT_TRUE(terminal.WaitForExit());
  // stty prints rows before columns. The closing blank rules out a longer number such as 1000.
  EXPECT_EQ(terminal.RowText(1).substr(0, 7), "30 100 ");
}

TEST(Harness, AnswersCursorPositionQueries) {
  Terminal terminal;
  RunOptions options;
  options.program = "/bin/sh";
  // Moves, asks where the cursor is and prints the answer it got back.
  options.args = {"-c",
                  "stty raw -echo; printf '\\033[7;12H\\033[6n'; "
                  "r=$(dd bs=1 count=7 2>/dev/null); stty sane; "
                  "printf '%s' \"$r\" | od -c | head -1"};
  ASSERT_TRUE(terminal.Start(options));
  // The answer is sent during this wait: reading the query feeds the emulator, whose callback
  // writes the reply to the shell's terminal.
  ASSERT_TRUE(terminal.WaitForExit());
  // The reply is ESC [ 7 ; 1 2 R, seven bytes, which is the count dd reads. od pads each one to
  // four places, hence the gaps.
  EXPECT_NE(terminal.ScreenText().find("[   7   ;   1   2   R"), std::string::npos)
      << terminal.ScreenText();
}

TEST(Harness, SendsKeysAndWaitsForTheEcho) {
  Terminal terminal;
  RunOptions options;
  options.program = "/bin/sh";
  options.args = {"-c", "read line; printf 'got:%s\\n' \"$line\""};
  ASSERT_TRUE(terminal.Start(options));
  // The terminal driver turns the carriage return into the newline that `read` waits for.
  terminal.Send("hello\r");
  // The "got:" prefix tells the program's answer from the terminal's own echo of "hello".
  EXPECT_TRUE(terminal.WaitForText("got:hello"));
  EXPECT_TRUE(terminal.WaitForExit());
  EXPECT_EQ(terminal.ExitCode(), 0);
}

// Starts a program that takes `count` raw bytes from the terminal and shows them through od.
void StartByteReader(Terminal& terminal, const std::string& setup, int count) {
  RunOptions options;
  options.program = "/bin/sh";
  // `setup` lands inside a single-quoted printf format, so it must not contain a single quote or a
  // stray percent sign.
  options.args = {"-c", "stty raw -echo; printf '" + setup +
                            "ready'; r=$(dd bs=1 count=" + std::to_string(count) +
                            " 2>/dev/null | od -An -c); stty sane; printf '\\n<%s>' \"$r\""};
  ASSERT_TRUE(terminal.Start(options));
  // "ready" is printed after stty and after `setup`, so once it is on screen, raw mode is on and
  // the emulator has taken in any mode change.
  ASSERT_TRUE(terminal.WaitForText("ready"));
}

TEST(Harness, SendsKeysAsTheTerminalModeWants) {
  struct Case {
    std::string setup;
    Key key;
    int count;
    std::string shown;
  };
  // `count` must equal the length of the key's sequence: dd would wait for a missing byte until
  // the test times out. od shows ESC as 033.
  const Case cases[] = {
      {"", Key::kUp, 3, "033   [   A"},
      {"\\033[?1h", Key::kUp, 3, "033   O   A"},  // application cursor keys
      {"", Key::kEnter, 1, "\\r"},
      {"", Key::kF1, 3, "033   O   P"},
      {"", Key::kDel, 4, "033   [   3   ~"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    Terminal terminal;
    StartByteReader(terminal, c.setup, c.count);
    terminal.SendKey(c.key);
    ASSERT_TRUE(terminal.WaitForExit());
    EXPECT_NE(terminal.ScreenText().find(c.shown), std::string::npos) << terminal.ScreenText();
  }
}

TEST(Harness, WaitingEndsAtTheTimeout) {
  Terminal terminal;
  RunOptions options;
  options.program = "/bin/sh";
  // Nothing is ever typed, so the shell stays blocked in `read` through both waits; the destructor
  // then kills it.
  options.args = {"-c", "read line"};
  ASSERT_TRUE(terminal.Start(options));
  EXPECT_FALSE(terminal.WaitForText("never", 200));
  EXPECT_FALSE(terminal.WaitForExit(200));
  EXPECT_FALSE(terminal.Exited());
}

TEST(Harness, HangupEndsAReadingProgram) {
  Terminal terminal;
  RunOptions options;
  options.program = "/bin/sh";
  options.args = {"-c", "read line"};
  ASSERT_TRUE(terminal.Start(options));
  // The shell prints nothing, so this returns after the quiet period, which gives it time to start
  // and reach `read`.
  terminal.Settle();
  terminal.Hangup();
  // The master is already closed, so the wait reads nothing more and only checks whether the child
  // has ended.
  EXPECT_TRUE(terminal.WaitForExit());
}

}  // namespace
}  // namespace e2e
