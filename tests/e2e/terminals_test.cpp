// The terminals people have: 80 x 24 and larger windows, text left by the
// shell before, resizes, a child that writes more than a screen, a C or
// Latin-1 locale, a slow link, pasted line ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/support/expected_screen.h"
#include "tests/support/pgp_folder.h"
#include "tests/support/screen_texts.h"
#include "tests/support/shell_folder.h"
#include "tests/support/test_locale.h"

namespace e2e {
namespace {

struct Size {
  int columns;
  int rows;
};

const Size kSizes[] = {{80, 24}, {80, 25}, {100, 40}, {132, 50}};

std::string SizeName(const Size& size) {
  return std::to_string(size.columns) + "x" + std::to_string(size.rows);
}

// Every cell of the terminal written, as a shell session leaves it, and the
// cursor on the last row.
std::string Prefill(const Size& size) {
  std::string bytes;
  for (int row = 1; row <= size.rows; ++row) {
    bytes += "\x1b[" + std::to_string(row) + ";1H";
    for (int column = 1; column <= size.columns; ++column) {
      bytes += static_cast<char>('a' + (row + column) % 26);
    }
  }
  return bytes + "\x1b[" + std::to_string(size.rows) + ";1H";
}

// Outside the screen (right of column 80, below row 25) the terminal is blank.
void ExpectNothingBesideTheScreen(const Terminal& terminal) {
  for (int row = 1; row <= terminal.Rows(); ++row) {
    for (int column = row > 25 ? 1 : 81; column <= terminal.Columns(); ++column) {
      Cell cell = terminal.CellAt(column, row);
      ASSERT_EQ(cell.ch, U' ') << column << "," << row;
      ASSERT_EQ(cell.bg, kDefaultColour) << column << "," << row;
    }
  }
}

// Rows 1 on as `rows` (padded to 80), the rest of the screen blank.
::testing::AssertionResult RowsAre(const Terminal& terminal, const std::vector<std::string>& rows) {
  int last = terminal.Rows() < 25 ? terminal.Rows() : 25;
  for (int row = 1; row <= last; ++row) {
    auto index = static_cast<size_t>(row - 1);
    std::string want = Padded(index < rows.size() ? rows[index] : "");
    std::string got = terminal.RowText(row).substr(0, want.size());
    if (got != want) {
      return ::testing::AssertionFailure() << "row " << row << ": '" << got << "'\n"
                                           << terminal.ScreenText();
    }
  }
  return ::testing::AssertionSuccess();
}

RunOptions SizedOptions(RunOptions options, const Size& size) {
  options.columns = size.columns;
  options.rows = size.rows;
  options.prefill = Prefill(size);
  return options;
}

TEST(TerminalSizes, TheMenuAndTheUserIdDialogueCellByCell) {
  for (const Size& size : kSizes) {
    SCOPED_TRACE(SizeName(size));
    ShellFolder folder;
    Terminal terminal;
    ASSERT_TRUE(terminal.Start(SizedOptions(folder.Options(), size)));
    ExpectMenu(terminal, folder.config.user_id);
    ExpectNothingBesideTheScreen(terminal);
    terminal.Send("c");
    std::vector<std::string> dialogue = {"", "", " Current user_id is: Test User", "",
                                         " Enter new user_id: "};
    ASSERT_TRUE(terminal.WaitFor([&] {
      return terminal.Cursor() == std::make_pair(21, 5) && RowsAre(terminal, dialogue);
    })) << RowsAre(terminal, dialogue);
    ExpectNothingBesideTheScreen(terminal);
    terminal.Send("Jo\r");
    ExpectMenu(terminal, "Jo");
    QuitShell(terminal);
    ExpectNothingBesideTheScreen(terminal);
  }
}

TEST(TerminalSizes, TheMissingConfigurationReport) {
  for (const Size& size : kSizes) {
    SCOPED_TRACE(SizeName(size));
    ShellFolder folder;
    std::filesystem::remove(folder.path() + "/mailwax.cfg");
    Terminal terminal;
    ASSERT_TRUE(terminal.Start(SizedOptions(folder.Options(), size)));
    ASSERT_TRUE(terminal.WaitForExit());
    EXPECT_EQ(terminal.ExitCode(), 0);
    EXPECT_TRUE(RowsAre(terminal, kMissingConfigRows));
    for (int column = 3; column <= 49; ++column) {
      if (terminal.CellAt(column, 3).ch != U' ') {
        EXPECT_EQ(terminal.CellAt(column, 3).fg, AnsiColour(12)) << column;
      }
    }
    EXPECT_EQ(terminal.Cursor(), std::make_pair(1, 9));
    ExpectNothingBesideTheScreen(terminal);
  }
}

TEST(TerminalSizes, TheInstallerCellByCell) {
  for (const Size& size : kSizes) {
    SCOPED_TRACE(SizeName(size));
    TempFolder dir;
    RunOptions options;
    options.program = INSTALL_BIN;
    options.cwd = dir.path();
    options.env = InTestLocale();
    Terminal terminal;
    ASSERT_TRUE(terminal.Start(SizedOptions(options, size)));
    const std::string answers[] = {"ed", "bw", "pgp", "Jo"};
    const std::string prompts[] = {
        " Enter the Name AND Path of Your Text Editor: ",
        " Enter the Name AND Path of Your BLUE WAVE Directory: ",
        " Enter the Name AND Path of Your PGP Directory: ", " Enter Your Default USER_ID: "};
    std::vector<std::string> rows = {kInstallTitle, "", ""};
    for (int i = 0; i < 4; ++i) {
      rows.push_back(prompts[i]);
      int prompt_row = static_cast<int>(rows.size());
      ASSERT_TRUE(terminal.WaitFor([&] {
        return terminal.Cursor() ==
                   std::make_pair(static_cast<int>(prompts[i].size()) + 1, prompt_row) &&
               RowsAre(terminal, rows);
      })) << RowsAre(terminal, rows);
      terminal.Send(answers[i] + "\r");
      rows.back() += answers[i];
      rows.push_back("");
    }
    rows.push_back(" Is all of the above correct?  [Y/N] ");
    ASSERT_TRUE(terminal.WaitFor([&] { return RowsAre(terminal, rows); }))
        << RowsAre(terminal, rows);
    EXPECT_EQ(terminal.Cursor(), std::make_pair(38, 12));
    // Light cyan, yellow, light green (DOS 11, 14, 10).
    EXPECT_EQ(terminal.CellAt(2, 1).fg, AnsiColour(11));
    EXPECT_EQ(terminal.CellAt(2, 4).fg, AnsiColour(14));
    EXPECT_EQ(terminal.CellAt(2, 12).fg, AnsiColour(10));
    ExpectNothingBesideTheScreen(terminal);
    terminal.Send("y");
    ASSERT_TRUE(terminal.WaitForExit());
    EXPECT_EQ(terminal.ExitCode(), 0);
    EXPECT_EQ(ReadFile(dir.path() + "/mailwax.cfg"), "ed\r\nbw\\\r\nJo\r\npgp\\\r\n");
  }
}

TEST(TerminalSizes, SmallerThan80By24IsRefusedInALineThatFits) {
  for (const Size& size : {Size{79, 24}, Size{80, 23}, Size{40, 10}, Size{20, 5}}) {
    SCOPED_TRACE(SizeName(size));
    for (const char* program : {MAILWAX_BIN, INSTALL_BIN}) {
      ShellFolder folder;
      RunOptions options = folder.Options();
      options.program = program;
      options.columns = size.columns;
      options.rows = size.rows;
      Terminal terminal;
      ASSERT_TRUE(terminal.Start(options));
      ASSERT_TRUE(terminal.WaitForExit());
      EXPECT_EQ(terminal.ExitCode(), 1);
      // One row says it, unbroken.
      int text_rows = 0;
      for (int row = 1; row <= size.rows; ++row) {
        if (terminal.RowText(row).find_first_not_of(' ') != std::string::npos) ++text_rows;
      }
      EXPECT_EQ(text_rows, 1) << terminal.ScreenText();
      EXPECT_EQ(terminal.Output().find("\x1b"), std::string::npos);
      EXPECT_EQ(ReadFile(folder.message()), ShellFolder::kMessageText);
    }
  }
}

// Resizes and waits until the program has cleared the terminal for it.
void ResizeAndWaitForClear(Terminal& terminal, int columns, int rows) {
  size_t clears = Count(terminal.Output(), "\x1b[2J");
  terminal.Resize(columns, rows);
  ASSERT_TRUE(terminal.WaitFor([&] { return Count(terminal.Output(), "\x1b[2J") > clears; }));
  terminal.Settle(50);
}

// At the user ID prompt, "Jo B" typed, then a terminal too small for the screen.
void TypeAtThePromptThenShrink(Terminal& terminal) {
  terminal.Send("c");
  ASSERT_TRUE(terminal.WaitForCursor(21, 5));
  terminal.Send("Jo B");
  ASSERT_TRUE(terminal.WaitForCursor(25, 5));
  ResizeAndWaitForClear(terminal, 70, 30);
  ASSERT_TRUE(terminal.WaitForText("The terminal is 70 x 30; at least 80 x 24 is needed."));
}

// A resize reaches a screen that waits for a key or a line: too small, one
// line says so; grown back, the screen is whole again without a key.
TEST(Resizes, TheScreenComesBackWholeWithoutAKey) {
  ShellFolder folder;
  Terminal terminal;
  ASSERT_TRUE(terminal.Start(folder.Options()));
  ExpectMenu(terminal, folder.config.user_id);
  ResizeAndWaitForClear(terminal, 60, 20);
  ASSERT_TRUE(terminal.WaitForText("The terminal is 60 x 20; at least 80 x 24 is needed."))
      << terminal.ScreenText();
  ResizeAndWaitForClear(terminal, 80, 25);
  ExpectMenu(terminal, folder.config.user_id);
  // Larger, and back: nothing of the menu is lost or left beside it.
  ResizeAndWaitForClear(terminal, 100, 40);
  ExpectMenu(terminal, folder.config.user_id);
  ExpectNothingBesideTheScreen(terminal);
  ResizeAndWaitForClear(terminal, 80, 24);
  ExpectMenu(terminal, folder.config.user_id);

  // At a prompt, with text typed: the same, and the typing goes on.
  terminal.Resize(80, 25);
  ASSERT_NO_FATAL_FAILURE(TypeAtThePromptThenShrink(terminal));
  ResizeAndWaitForClear(terminal, 90, 30);
  std::vector<std::string> prompt = {"", "", " Current user_id is: Test User", "",
                                     " Enter new user_id: Jo B"};
  EXPECT_TRUE(terminal.WaitFor([&] {
    return terminal.Cursor() == std::make_pair(25, 5) && RowsAre(terminal, prompt);
  })) << RowsAre(terminal, prompt);
  ExpectNothingBesideTheScreen(terminal);
  terminal.Send("lo\r");
  ExpectMenu(terminal, "Jo Blo");
  QuitShell(terminal);
}

// Keys typed while the screen cannot be seen wait, up to what the key queue
// holds; those past it are lost. A line is never taken with the gap: it is
// taken back once read up to the loss, and what came after is dropped.
TEST(Resizes, KeysPastTheQueueTakeTheLineBack) {
  ShellFolder folder;
  Terminal terminal;
  ASSERT_TRUE(terminal.Start(folder.Options()));
  ExpectMenu(terminal, folder.config.user_id);
  ASSERT_NO_FATAL_FAILURE(TypeAtThePromptThenShrink(terminal));
  // 600 keys: the queue holds 512.
  terminal.Send(std::string(600, 'x'));
  terminal.Settle(200);
  ResizeAndWaitForClear(terminal, 80, 25);
  std::vector<std::string> prompt = {"", "", " Current user_id is: Test User", "",
                                     " Enter new user_id: "};
  ASSERT_TRUE(terminal.WaitFor([&] {
    return terminal.Cursor() == std::make_pair(21, 5) && RowsAre(terminal, prompt);
  })) << RowsAre(terminal, prompt);
  terminal.Send("lo\r");
  ExpectMenu(terminal, "lo");
  QuitShell(terminal);
}

// mailwax on a reply that quotes a block, so that no line about a missing
// block comes before Verify's wait, with PGP reporting "report line 1" on.
RunOptions VerifyWithReport(const PgpFolder& folder, int lines) {
  WriteFile(folder.message(), " JD> -----BEGIN PGP SIGNED MESSAGE-----\r\n JD> Hi\r\n");
  RunOptions options = folder.Options();
  std::string report;
  for (int line = 1; line <= lines; ++line) {
    // Appended piece by piece: g++ 12 at -O2 warns falsely (-Wrestrict) on
    // a literal joined to a temporary string.
    if (line > 1) report += '\n';
    report += "report line ";
    report += std::to_string(line);
  }
  options.env.push_back({"FAKE_PGP_SAY", report});
  return options;
}

// Verify's report longer than the screen on a tall terminal: every line of
// it stays readable, and the wait comes below it.
TEST(TallChild, ItsOutputStaysAndTheWaitComesAfterIt) {
  PgpFolder folder;
  RunOptions options = VerifyWithReport(folder, 30);
  options.rows = 40;
  Terminal terminal;
  ASSERT_TRUE(terminal.Start(options));
  ExpectMenu(terminal, folder.config.user_id);
  terminal.Send("v");
  const std::string prompt = "Press Any Key To Continue:";
  ASSERT_TRUE(terminal.WaitFor([&] { return terminal.RowText(32).rfind(prompt, 0) == 0; }))
      << terminal.ScreenText();
  terminal.Settle(200);
  for (int line = 1; line <= 30; ++line) {
    EXPECT_EQ(terminal.RowText(line), Padded("report line " + std::to_string(line))) << line;
  }
  EXPECT_EQ(terminal.RowText(31), Padded(""));
  EXPECT_EQ(terminal.Cursor(), std::make_pair(1, 33));
  terminal.Send("x");
  ExpectMenu(terminal, folder.config.user_id);
  ExpectNothingBesideTheScreen(terminal);
  QuitShell(terminal);
}

// A resize at Verify's wait keeps the report PGP wrote above it: while too
// small, one line says so and nothing is cleared; grown back, the wait's
// prompt stands once, below the report.
// The rows that hold `text`.
std::vector<int> RowsWith(const Terminal& terminal, const std::string& text) {
  std::vector<int> found;
  for (int row = 1; row <= terminal.Rows(); ++row) {
    if (terminal.RowText(row).find(text) != std::string::npos) found.push_back(row);
  }
  return found;
}

TEST(Resizes, AtTheWaitAfterPgpTheReportStays) {
  struct Case {
    const char* name;
    int columns, rows;                       // at start
    std::vector<std::pair<int, int>> sizes;  // the resizes, in turn
  };
  const Case cases[] = {
      {"80 x 24, narrowed and back", 80, 24, {{79, 24}, {80, 24}}},
      {"132 x 50 to 80 x 24", 132, 50, {{80, 24}}},
  };
  const std::string prompt = "Press Any Key To Continue:";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PgpFolder folder;
    RunOptions options = VerifyWithReport(folder, 18);
    options.columns = c.columns;
    options.rows = c.rows;
    Terminal terminal;
    ASSERT_TRUE(terminal.Start(options));
    ExpectMenu(terminal, folder.config.user_id);
    terminal.Send("v");
    ASSERT_TRUE(terminal.WaitForText(prompt)) << terminal.ScreenText();
    terminal.Settle(200);
    auto rows_with = [&](const std::string& text) { return RowsWith(terminal, text); };
    for (auto [columns, rows] : c.sizes) {
      SCOPED_TRACE(std::to_string(columns) + " x " + std::to_string(rows));
      const bool too_small = columns < 80;
      const size_t before = terminal.Output().size();
      terminal.Resize(columns, rows);
      if (too_small) {
        ASSERT_TRUE(terminal.WaitForText("The terminal is " + std::to_string(columns)))
            << terminal.ScreenText();
      } else {
        ASSERT_TRUE(terminal.WaitFor([&] { return rows_with("The terminal is").empty(); }))
            << terminal.ScreenText();
      }
      terminal.Settle(200);
      // Every report line, and the prompt once, after an empty row below
      // the last.
      for (int line = 1; line <= 18; ++line) {
        EXPECT_EQ(rows_with("report line " + std::to_string(line) + " ").size(), 1u)
            << line << "\n"
            << terminal.ScreenText();
      }
      std::vector<int> prompts = rows_with(prompt);
      ASSERT_EQ(prompts.size(), 1u) << terminal.ScreenText();
      EXPECT_EQ(rows_with("report line 18 ").at(0) + 2, prompts[0]) << terminal.ScreenText();
      EXPECT_EQ(rows_with("The terminal is").size(), too_small ? 1u : 0u) << terminal.ScreenText();
      // Drawn again once it fits, and only then; never cleared.
      const std::string sent = terminal.Output().substr(before);
      EXPECT_EQ(Count(sent, prompt), too_small ? 0u : 1u);
      EXPECT_EQ(Count(sent, "\x1b[2J"), 0u);
    }
    terminal.Send("x");
    ExpectMenu(terminal, folder.config.user_id);
    QuitShell(terminal);
  }
}

// Narrowed while PGP still runs: mailwax takes the terminal back too small,
// says so below the report, and draws its wait once the terminal fits.
TEST(Resizes, NarrowedWhilePgpRunsTheReportStays) {
  PgpFolder folder;
  RunOptions options = VerifyWithReport(folder, 18);
  options.env.push_back({"FAKE_ASK", "Ask: "});
  Terminal terminal;
  ASSERT_TRUE(terminal.Start(options));
  ExpectMenu(terminal, folder.config.user_id);
  terminal.Send("v");
  ASSERT_TRUE(terminal.WaitForText("Ask: ")) << terminal.ScreenText();
  const size_t clears = Count(terminal.Output(), "\x1b[2J");
  terminal.Resize(79, 24);
  terminal.Send("\r");
  ASSERT_TRUE(terminal.WaitForText("The terminal is 79")) << terminal.ScreenText();
  terminal.Settle(200);
  const std::string prompt = "Press Any Key To Continue:";
  for (bool fits : {false, true}) {
    SCOPED_TRACE(fits ? "grown back" : "too small");
    for (int line = 1; line <= 18; ++line) {
      EXPECT_EQ(RowsWith(terminal, "report line " + std::to_string(line) + " ").size(), 1u)
          << line << "\n"
          << terminal.ScreenText();
    }
    EXPECT_EQ(RowsWith(terminal, prompt).size(), fits ? 1u : 0u) << terminal.ScreenText();
    EXPECT_EQ(RowsWith(terminal, "The terminal is").size(), fits ? 0u : 1u)
        << terminal.ScreenText();
    if (fits) break;
    terminal.Resize(80, 24);
    ASSERT_TRUE(terminal.WaitForText(prompt)) << terminal.ScreenText();
    terminal.Settle(200);
  }
  EXPECT_EQ(Count(terminal.Output(), "\x1b[2J"), clears) << "nothing cleared after PGP";
  terminal.Send("x");
  ExpectMenu(terminal, folder.config.user_id);
  QuitShell(terminal);
}

// The ends before any screen: a missing bwave200.cfg leaves the terminal as
// it was, cursor included; one without a zero byte says so on standard error
// where the cursor stood, moving nothing before it.
TEST(EndsBeforeAnyScreen, LeaveTheTerminalAsItWas) {
  for (bool empty_config : {false, true}) {
    SCOPED_TRACE(empty_config ? "bwave200.cfg without a zero byte" : "no bwave200.cfg");
    ShellFolder folder;
    if (empty_config) {
      WriteFile(folder.path() + "/bwave200.cfg", "no zero byte here");
    } else {
      std::filesystem::remove(folder.path() + "/bwave200.cfg");
    }
    RunOptions options = folder.Options();
    options.columns = 100;
    options.rows = 40;
    options.prefill = Prefill({100, 40}) + "\x1b[30;10H";
    Terminal terminal;
    ASSERT_TRUE(terminal.Start(options));
    ASSERT_TRUE(terminal.WaitForExit());
    Terminal before;
    RunOptions still = options;
    still.program = "/bin/true";
    ASSERT_TRUE(before.Start(still));
    ASSERT_TRUE(before.WaitForExit());
    if (!empty_config) {
      EXPECT_EQ(terminal.ExitCode(), 0);
      EXPECT_EQ(terminal.Output(), "");
      EXPECT_EQ(terminal.ScreenText(), before.ScreenText());
      EXPECT_EQ(terminal.Cursor(), std::make_pair(10, 30));
      continue;
    }
    EXPECT_EQ(terminal.ExitCode(), 1);
    const std::string said =
        "mailwax: bwave200.cfg names no Blue Wave directory (no zero byte in its first 31 bytes).";
    EXPECT_EQ(terminal.Output(), said + "\r\n");
    EXPECT_EQ(terminal.RowText(30).substr(9, said.size()), said);
    EXPECT_EQ(terminal.RowText(29), before.RowText(29));
    EXPECT_EQ(terminal.RowText(30).substr(0, 9), before.RowText(30).substr(0, 9));
  }
}

// The glyphs the terminal shows, not the bytes: in a C locale on a UTF-8
// terminal and on a terminal that speaks Latin-1, the box comes through the
// line-drawing set, letters the set has as themselves, the rest as stand-ins.
TEST(Locales, TheBoxAndTheLettersShowAsTheirGlyphs) {
  struct Case {
    const char* name;
    const char* locale;
    bool latin1;
    std::string shown_user_id;  // CP437 bytes of what should show
  };
  const std::string user_id =
      "J\x81rgen Stra\xe1"
      "e \x9c";
  const Case cases[] = {
      {"C on a UTF-8 terminal", "C", false, "Jurgen Strase L"},
      {"POSIX on a UTF-8 terminal", "POSIX", false, "Jurgen Strase L"},
      {"Latin-1", "de_DE.ISO-8859-1", true, user_id},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShellFolder folder;
    folder.config.user_id = user_id;
    folder.WriteConfig();
    RunOptions options = folder.Options();
    options.env[0] = {"LC_ALL", c.locale};
    options.latin1 = c.latin1;
    Terminal terminal;
    ASSERT_TRUE(terminal.Start(options));
    ExpectMenu(terminal, c.shown_user_id);
    EXPECT_NE(terminal.Output().find("\x1b(0lqqq"), std::string::npos) << "the line-drawing set";
    EXPECT_EQ(terminal.Output().find("\xe2\x94"), std::string::npos) << "no UTF-8 box lines";
    if (c.latin1) {
      // Typed in Latin-1: an e acute, a pound sign.
      terminal.Send("c");
      ASSERT_TRUE(terminal.WaitForCursor(21, 5));
      terminal.Send("Ren\xe9 \xa3\r");
      ExpectMenu(terminal,
                 "Ren\x82"
                 " \x9c");
      // And so after a child has had the terminal.
      terminal.Send("r");
      ASSERT_TRUE(terminal.WaitFor([&] { return !ReadFakeLog(folder.log()).empty(); }));
      ExpectMenu(terminal,
                 "Ren\x82"
                 " \x9c");
      terminal.Send("c");
      ASSERT_TRUE(terminal.WaitForCursor(21, 5));
      terminal.Send("\xe9\r");
      ExpectMenu(terminal, "\x82");
    }
    QuitShell(terminal);
  }
}

// A cursor or function key whose bytes come apart on a slow link never
// selects a command at the menu and never types text at a prompt.
TEST(SlowLinks, AKeyInPiecesIsStillOneKey) {
  const std::vector<std::string> keys = {"\x1b[D",   "\x1b[A",    "\x1bOA", "\x1bOP",
                                         "\x1b[15~", "\x1b[1;5C", "\x1b[3~"};
  for (int gap : {0, 50, 150, 300}) {
    SCOPED_TRACE("gap " + std::to_string(gap) + " ms");
    ShellFolder folder;
    Terminal terminal;
    ASSERT_TRUE(terminal.Start(folder.Options()));
    ExpectMenu(terminal, folder.config.user_id);
    auto send_in_pieces = [&](const std::string& key) {
      for (char byte : key) {
        terminal.Send(std::string(1, byte));
        terminal.Pause(gap);
      }
    };
    for (const std::string& key : keys) send_in_pieces(key);
    terminal.Settle(300);
    EXPECT_FALSE(terminal.Exited());
    EXPECT_TRUE(ReadFakeLog(folder.log()).empty());
    ExpectMenu(terminal, folder.config.user_id);
    terminal.Send("c");
    ASSERT_TRUE(terminal.WaitForCursor(21, 5));
    terminal.Send("Jo");
    for (const std::string& key : keys) send_in_pieces(key);
    terminal.Send("\r");
    ExpectMenu(terminal, "Jo");
    QuitShell(terminal);
  }
}

// Answers pasted with CR LF line ends: each LF belongs to its CR, at every
// read line and at the read key that follows.
TEST(PastedLineEnds, CrLfIsOneEnterInTheInstaller) {
  TempFolder dir;
  RunOptions options;
  options.program = INSTALL_BIN;
  options.cwd = dir.path();
  options.env = InTestLocale();
  Terminal terminal;
  ASSERT_TRUE(terminal.Start(options));
  ASSERT_TRUE(terminal.WaitForText("Text Editor: "));
  terminal.Send("/usr/bin/nano\r\n/bw\r\n/pgp\r\nJo Blo\r\ny");
  ASSERT_TRUE(terminal.WaitForExit()) << terminal.ScreenText();
  EXPECT_EQ(terminal.ExitCode(), 0);
  EXPECT_EQ(ReadFile(dir.path() + "/mailwax.cfg"),
            "/usr/bin/nano\r\n/bw\\\r\nJo Blo\r\n/pgp\\\r\n");
}

// A lean encoding of what `terminal` shows on its 80 x 25 screen, for an
// xterm-like terminal: from one clear, only the cells a clear does not
// leave, each colour parameter only when it changes, runs of six blanks or
// more erased (Esc [ n X), moves along a row as Esc [ n C; the cursor last.
std::string LeanEncoding(const Terminal& terminal) {
  auto parameter = [](int index, bool foreground) {
    if (index == kDefaultColour) return std::string(foreground ? "39" : "49");
    if (!foreground) return std::to_string(40 + index);
    return std::to_string(index < 8 ? 30 + index : 90 + index - 8);
  };
  std::string out = "\x1b[H\x1b[2J";
  int fg = kDefaultColour;
  int bg = kDefaultColour;
  int at_column = 1;  // 0: not known
  int at_row = 1;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80;) {
      Cell cell = terminal.CellAt(column, row);
      bool blank = cell.ch == U' ';
      if (blank && cell.bg == kDefaultColour) {
        ++column;
        continue;
      }
      if (at_row == row && at_column != 0 && at_column < column) {
        out += "\x1b[" + (column - at_column > 1 ? std::to_string(column - at_column) : "") + "C";
      } else if (at_row != row || at_column != column) {
        out += "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
      }
      std::vector<std::string> changes;
      if (!blank && cell.fg != fg) changes.push_back(parameter(cell.fg, true));
      if (cell.bg != bg) changes.push_back(parameter(cell.bg, false));
      if (!changes.empty()) {
        out += "\x1b[" + changes[0] + (changes.size() > 1 ? ";" + changes[1] : "") + "m";
      }
      if (!blank) fg = cell.fg;
      bg = cell.bg;
      int run = 0;
      while (blank && column + run <= 80 && terminal.CellAt(column + run, row).ch == U' ' &&
             terminal.CellAt(column + run, row).bg == cell.bg) {
        ++run;
      }
      if (run >= 6) {
        out += "\x1b[" + std::to_string(run) + "X";
        at_row = row;
        at_column = column;
        column += run;
        continue;
      }
      out += Utf8(cell.ch);
      at_row = row;
      at_column = column < 80 ? column + 1 : 0;
      ++column;
    }
  }
  auto [cursor_column, cursor_row] = terminal.Cursor();
  return out + "\x1b[" + std::to_string(cursor_row) + ";" + std::to_string(cursor_column) + "H";
}

// The menu as sent is within a tenth of that lean encoding, first and after
// a child, and a clear goes as one clear sequence plus what differs.
TEST(Bytes, TheMenuFrameIsWithinATenthOfALeanEncoding) {
  ShellFolder folder;
  Terminal terminal;
  ASSERT_TRUE(terminal.Start(folder.Options()));
  ExpectMenu(terminal, folder.config.user_id);
  terminal.Settle(100);
  const std::string first = terminal.Output();
  const std::string lean = LeanEncoding(terminal);
  // The lean bytes draw the very same cells.
  TempFolder dir;
  WriteFile(dir.path() + "/lean", lean);
  Terminal replay;
  RunOptions cat;
  cat.program = "/bin/cat";
  cat.args = {dir.path() + "/lean"};
  ASSERT_TRUE(replay.Start(cat));
  ASSERT_TRUE(replay.WaitForExit());
  ASSERT_TRUE(ScreenMatches(replay, MenuScreen(folder.config.user_id)));
  EXPECT_EQ(replay.Cursor(), terminal.Cursor());

  RecordProperty("first_frame_bytes", static_cast<int>(first.size()));
  RecordProperty("lean_bytes", static_cast<int>(lean.size()));
  EXPECT_LE(static_cast<double>(first.size()), 1.1 * static_cast<double>(lean.size()))
      << first.size() << " bytes against " << lean.size();
  EXPECT_EQ(Count(first, "\x1b[2J"), 1u);

  // Run Editor: a clear before the editor, the menu again after it.
  terminal.Send("r");
  WaitForRunsThenMenu(terminal, folder.log(), 1, folder.config.user_id);
  terminal.Settle(100);
  std::string after = terminal.Output().substr(first.size());
  EXPECT_EQ(Count(after, "\x1b[2J"), 2u);
  std::string again = after.substr(after.rfind("\x1b[H\x1b[2J"));
  RecordProperty("after_child_bytes", static_cast<int>(again.size()));
  EXPECT_LE(static_cast<double>(again.size()), 1.1 * static_cast<double>(lean.size()))
      << again.size() << " bytes against " << lean.size();
  QuitShell(terminal);
}

}  // namespace
}  // namespace e2e
