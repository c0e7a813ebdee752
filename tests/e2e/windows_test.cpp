// The Windows build, run under Wine in the same pseudo-terminal and read back
// through the same emulator as the host build: the same screens, files and
// words. Wine's console draws its cells as terminal output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/support/shell_folder.h"
#include "tests/support/test_locale.h"

namespace e2e {
namespace {

// A first start of Wine builds its prefix, which takes a while.
constexpr int kWineBootMs = 120000;
constexpr int kStartMs = 30000;
constexpr int kStepMs = 15000;

const std::string kBuildDir = WINDOWS_BUILD_DIR;
const std::string kFakesDir = kBuildDir + "/tests";
const std::string kBuildCommand =
    "cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake "
    "-DMAILWAX_TESTS=OFF && cmake --build build-windows";

// The Windows name of a host path: Wine's drive Z: is the host's root.
std::string WindowsPath(const std::string& host) {
  std::string path = "Z:" + host;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

std::string FindOnPath(const std::string& name) {
  const char* search = std::getenv("PATH");
  std::string folders = search != nullptr ? search : "";
  size_t at = 0;
  while (at <= folders.size()) {
    size_t colon = folders.find(':', at);
    if (colon == std::string::npos) colon = folders.size();
    std::string candidate = folders.substr(at, colon - at) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    at = colon + 1;
  }
  return "";
}

// The 64-bit loader itself: Debian's "wine" script asks for wine32 first
// and says so on the terminal.
std::string FindWine() {
  for (const char* fixed : {"/usr/lib/wine/wine64", "/usr/lib/x86_64-linux-gnu/wine/wine64"}) {
    if (access(fixed, X_OK) == 0) return fixed;
  }
  for (const char* name : {"wine64", "wine"}) {
    std::string found = FindOnPath(name);
    if (!found.empty()) return found;
  }
  return "";
}

struct Wine {
  std::string loader;
  std::string skip_reason;  // empty when the Windows build can be run
};

std::vector<std::pair<std::string, std::string>> WineEnvironment() {
  // WINEDLLOVERRIDES: no Mono or Gecko installer may come up while the prefix is made.
  return testing_support::InTestLocale({{"WINEPREFIX", WINE_PREFIX_DIR},
                                        {"WINEDEBUG", "-all"},
                                        {"WINEDLLOVERRIDES", "mscoree,mshtml="},
                                        {"DISPLAY", ""}});
}

// Runs a Windows program to its end; gives its exit code, or -1 when it did
// not end in time.
int RunToEnd(const std::string& loader, const std::vector<std::string>& args, int timeout_ms) {
  Terminal terminal;
  RunOptions options;
  options.program = loader;
  options.args = args;
  options.env = WineEnvironment();
  if (!terminal.Start(options) || !terminal.WaitForExit(timeout_ms)) return -1;
  return terminal.ExitCode();
}

Wine CheckWine() {
  Wine wine;
  if (kBuildDir.empty()) {
    wine.skip_reason = "this build names no Windows build (MAILWAX_WINDOWS_BUILD_DIR)";
    return wine;
  }
  for (const char* program :
       {"mailwax.exe", "install.exe", "tests/fake_editor.exe", "tests/fake_pgp.exe"}) {
    if (!Exists(kBuildDir + "/" + program)) {
      wine.skip_reason = "the Windows build has no " + std::string(program) + " in " + kBuildDir +
                         "; build it with: " + kBuildCommand;
      return wine;
    }
  }
  wine.loader = FindWine();
  if (wine.loader.empty()) {
    wine.skip_reason = "Wine is not installed (Debian package wine64)";
    return wine;
  }
  std::filesystem::create_directories(WINE_PREFIX_DIR);
  // Test programs run side by side; one of them makes the prefix.
  std::string lock_path = std::string(WINE_PREFIX_DIR) + ".lock";
  int lock = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock >= 0) flock(lock, LOCK_EX);
  int version = RunToEnd(wine.loader, {"--version"}, kStepMs);
  int trivial = version == 0 ? RunToEnd(wine.loader, {"cmd.exe", "/c", "exit 3"}, kWineBootMs) : -1;
  if (lock >= 0) close(lock);
  if (version != 0) {
    wine.skip_reason =
        wine.loader + " --version did not succeed (exit code " + std::to_string(version) + ")";
  } else if (trivial != 3) {
    wine.skip_reason =
        "Wine cannot run a program here: cmd.exe /c \"exit 3\" under " + wine.loader + " gave " +
        (trivial < 0 ? std::string("no end in time") : "exit code " + std::to_string(trivial));
  }
  return wine;
}

const Wine& TheWine() {
  static const Wine wine = CheckWine();
  return wine;
}

#define SKIP_WITHOUT_WINE()                                                    \
  do {                                                                         \
    if (!TheWine().skip_reason.empty()) GTEST_SKIP() << TheWine().skip_reason; \
  } while (0)

// Wine's console puts the terminal out of line mode and echo only about when
// it first draws; keys sent before that would be echoed by the terminal
// itself. The program's terminal is looked at through its standard input.
bool ConsoleHasTheTerminal(pid_t pid) {
  std::string input = "/proc/" + std::to_string(pid) + "/fd/0";
  int fd = open(input.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  termios mode{};
  bool taken = tcgetattr(fd, &mode) == 0 && (mode.c_lflag & (ECHO | ICANON)) == 0;
  close(fd);
  return taken;
}

bool StartOnWine(Terminal& terminal, const RunOptions& options) {
  return terminal.Start(options) &&
         terminal.WaitFor([&] { return ConsoleHasTheTerminal(terminal.Pid()); }, kStartMs);
}

RunOptions WindowsProgram(const std::string& exe, const std::vector<std::string>& args,
                          const std::string& cwd) {
  RunOptions options;
  options.program = TheWine().loader;
  options.args = {kBuildDir + "/" + exe};
  options.args.insert(options.args.end(), args.begin(), args.end());
  options.cwd = cwd;
  options.env = WineEnvironment();
  return options;
}

// A folder as Blue Wave leaves it, named the Windows way.
class WindowsFolder {
 public:
  WindowsFolder() {
    std::filesystem::create_directories(path() + "/bw/reply");
    std::filesystem::create_directories(path() + "/pgp");
    std::string cfg = Win(path() + "/bw/");
    cfg += '\0';
    cfg += std::string(200 - cfg.size(), 'Z');
    WriteFile(path() + "/bwave200.cfg", cfg);
    WriteFile(message(), ShellFolder::kMessageText);
    std::filesystem::copy_file(kFakesDir + "/fake_pgp.exe", path() + "/pgp/pgp.exe");
    editor = WindowsPath(kFakesDir + "/fake_editor.exe");
    WriteConfig();
  }

  static std::string Win(const std::string& host) { return WindowsPath(host); }
  const std::string& path() const { return dir_.path(); }
  std::string reply_dir() const { return path() + "/bw/reply"; }
  std::string message() const { return reply_dir() + "/ABCD.001"; }
  std::string log() const { return path() + "/fake.log"; }

  void WriteConfig() {
    WriteFile(path() + "/mailwax.cfg", editor + "\r\n" + Win(path() + "/bw/") + "\r\n" + user_id +
                                           "\r\n" + Win(path() + "/pgp/") + "\r\n");
  }

  RunOptions Options(const std::vector<std::pair<std::string, std::string>>& more = {}) const {
    RunOptions options = WindowsProgram("mailwax.exe", {Win(message())}, path());
    options.env.push_back({"FAKE_LOG", Win(log())});
    options.env.insert(options.env.end(), more.begin(), more.end());
    return options;
  }

  std::string editor;
  std::string user_id = "Test User";

 private:
  TempFolder dir_;
};

// Wine draws attribute 07h's grey and 0h's black as the terminal's own
// colours where it has nothing else to change, and as palette colours
// elsewhere: the two are one colour here.
int SameForeground(int fg) {
  return fg == kDefaultColour ? 7 : fg;
}
int SameBackground(int bg) {
  return bg == kDefaultColour ? 0 : bg;
}

::testing::AssertionResult ScreenMatchesOnWine(const Terminal& terminal,
                                               const ExpectedScreen& expected) {
  std::ostringstream differences;
  int count = 0;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const ExpectedCell& want =
          expected[static_cast<size_t>(row - 1)][static_cast<size_t>(column - 1)];
      Cell got = terminal.CellAt(column, row);
      bool blank = want.ch == U' ';
      bool same = got.ch == want.ch && SameBackground(got.bg) == SameBackground(want.bg) &&
                  !got.bold && (blank || SameForeground(got.fg) == SameForeground(want.fg));
      if (!same && ++count <= 20) {
        differences << "\n  column " << column << " row " << row << ": want '" << Utf8(want.ch)
                    << "' fg " << want.fg << " bg " << want.bg << ", got '" << Utf8(got.ch)
                    << "' fg " << got.fg << (got.bold ? " bold" : "") << " bg " << got.bg;
      }
    }
  }
  if (count == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << count << " cells differ:" << differences.str() << "\nscreen:\n"
         << terminal.ScreenText();
}

void ExpectMenuOnWine(Terminal& terminal, const std::string& user_id, int timeout_ms = kStepMs) {
  ExpectedScreen expected = MenuScreen(user_id);
  bool shown = terminal.WaitFor(
      [&] { return terminal.Cursor() == MenuCursor() && ScreenMatchesOnWine(terminal, expected); },
      timeout_ms);
  EXPECT_TRUE(shown);
  if (!shown) {
    EXPECT_TRUE(ScreenMatchesOnWine(terminal, expected));
    EXPECT_EQ(terminal.Cursor(), MenuCursor());
  }
}

// Verify's wait, its cursor on the line below the prompt, where a key is read.
bool WaitForVerifyPromptOnWine(Terminal& terminal) {
  return terminal.WaitFor(
      [&] {
        auto [column, row] = terminal.Cursor();
        return column == 1 && row > 1 &&
               terminal.RowText(row - 1).rfind("Press Any Key To Continue:", 0) == 0;
      },
      kStepMs);
}

void QuitOnWine(Terminal& terminal) {
  terminal.Send("q");
  ASSERT_TRUE(terminal.WaitForExit(kStepMs));
  EXPECT_EQ(terminal.ExitCode(), 0);
}

std::string Padded(const std::string& s) {
  return s + std::string(80 - s.size(), ' ');
}

// The last bytes Wine's console sent, escaped, for a failure's message.
std::string Tail(const std::string& output) {
  std::string escaped;
  for (char c : output.substr(output.size() > 400 ? output.size() - 400 : 0)) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      escaped += hex;
    } else {
      escaped += c;
    }
  }
  return escaped;
}

std::vector<std::string> Words(const FakeRun& run) {
  return std::vector<std::string>(run.argv.begin() + (run.argv.empty() ? 0 : 1), run.argv.end());
}

TEST(WindowsMenu, MatchesTheLayoutCellByCell) {
  SKIP_WITHOUT_WINE();
  struct Case {
    const char* name;
    std::string user_id;
    int columns = 80;
    int rows = 25;
  };
  const Case cases[] = {
      {"short", "Test User"},
      {"empty", ""},
      {"onto the inner blank", std::string(34, 'a') + "b"},
      {"wraps to row 16", std::string(50, 'w') + "XYZ" + std::string(7, 'v')},
      {"CP437 letters",
       "J\x81rgen Stra\xe1"
       "e \x9c"},
      {"on a larger terminal", "Test User", 100, 30},
      {"on a terminal of 24 rows", "Test User", 80, 24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WindowsFolder folder;
    folder.user_id = c.user_id;
    folder.WriteConfig();
    Terminal terminal;
    RunOptions options = folder.Options();
    options.columns = c.columns;
    options.rows = c.rows;
    ASSERT_TRUE(StartOnWine(terminal, options));
    ExpectMenuOnWine(terminal, c.user_id, kStartMs);
    // Beyond the 80 x 25 screen nothing is drawn.
    for (int row = 1; row <= c.rows; ++row) {
      for (int column = row > 25 ? 1 : 81; column <= c.columns; ++column) {
        EXPECT_EQ(terminal.CellAt(column, row).ch, U' ') << column << "," << row;
      }
    }
    QuitOnWine(terminal);
  }
}

TEST(WindowsMenuKeys, QuitAndAbortEndAtOnceLeavingTheMessageAlone) {
  SKIP_WITHOUT_WINE();
  for (const char* key : {"q", "A"}) {
    SCOPED_TRACE(key);
    WindowsFolder folder;
    std::string message = "line one\r\n\tlone LF\nlone CR\rno end";
    message += '\0';
    message += "\x1a after ^Z";
    WriteFile(folder.message(), message);
    Terminal terminal;
    ASSERT_TRUE(StartOnWine(terminal, folder.Options()));
    ExpectMenuOnWine(terminal, folder.user_id, kStartMs);
    terminal.Send(key);
    ASSERT_TRUE(terminal.WaitForExit(kStepMs));
    EXPECT_EQ(terminal.ExitCode(), 0);
    EXPECT_EQ(ReadFile(folder.message()), message);
    for (int row = 1; row <= 25; ++row) {
      EXPECT_EQ(terminal.RowText(row), std::string(80, ' ')) << row;
      for (int column = 1; column <= 80; ++column) {
        ASSERT_EQ(SameBackground(terminal.CellAt(column, row).bg), 0) << column << "," << row;
      }
    }
    EXPECT_EQ(terminal.Cursor(), std::make_pair(1, 1));
    EXPECT_TRUE(ReadFakeLog(folder.log()).empty());
  }
}

// The scan codes of these keys are command letters too: PgDn 81 "Q", Del 83
// "S", Ins 82 "R", Up 72 "H", Home 71 "G", Down 80 "P", F7 65 "A", F9 67
// "C", F10 68 "D". Each must reach the menu as a zero and its scan code.
TEST(WindowsMenuKeys, ExtendedKeysSelectNothing) {
  SKIP_WITHOUT_WINE();
  WindowsFolder folder;
  Terminal terminal;
  ASSERT_TRUE(StartOnWine(terminal, folder.Options()));
  ExpectMenuOnWine(terminal, folder.user_id, kStartMs);
  for (Key key : {Key::kPageDown, Key::kDel, Key::kIns, Key::kUp, Key::kHome, Key::kDown, Key::kF7,
                  Key::kF9, Key::kF10, Key::kF11, Key::kF12}) {
    terminal.SendKey(key);
  }
  // Keys are read in order: once the dialogue is up, all of them were read.
  terminal.Send("c");
  const std::string prompt = " Enter new user_id: ";
  EXPECT_TRUE(terminal.WaitFor(
      [&] {
        return terminal.RowText(5) == Padded(prompt) &&
               terminal.Cursor() == std::make_pair(static_cast<int>(prompt.size()) + 1, 5);
      },
      kStepMs))
      << terminal.ScreenText();
  terminal.Send("\r");
  ExpectMenuOnWine(terminal, "");
  QuitOnWine(terminal);
  EXPECT_TRUE(ReadFakeLog(folder.log()).empty());
  EXPECT_EQ(ReadFile(folder.message()), ShellFolder::kMessageText);
}

// Ctrl-C at a read: "^C" where the cursor was, the line ended, exit code 255,
// at the menu's key read and at the user ID dialogue's line read alike.
TEST(WindowsBreak, CtrlCEndsWith255AfterWritingCaretC) {
  SKIP_WITHOUT_WINE();
  WindowsFolder folder;
  {
    SCOPED_TRACE("menu");
    Terminal terminal;
    ASSERT_TRUE(StartOnWine(terminal, folder.Options()));
    ExpectMenuOnWine(terminal, folder.user_id, kStartMs);
    terminal.Send("\x03");
    ASSERT_TRUE(terminal.WaitForExit(kStepMs));
    EXPECT_EQ(terminal.ExitCode(), 255);
    // The user ID stays as it was; "^C" stands where the cursor was.
    std::string at_cursor;
    for (int column : {kMenuCursor.column, kMenuCursor.column + 1}) {
      at_cursor += Utf8(terminal.CellAt(column, kMenuCursor.row).ch);
    }
    EXPECT_EQ(at_cursor, "^C") << terminal.ScreenText() << "\n" << Tail(terminal.Output());
    EXPECT_EQ(terminal.Cursor(), std::make_pair(1, 18));
  }
  {
    SCOPED_TRACE("user ID dialogue");
    Terminal terminal;
    ASSERT_TRUE(StartOnWine(terminal, folder.Options()));
    ExpectMenuOnWine(terminal, folder.user_id, kStartMs);
    terminal.Send("c");
    ASSERT_TRUE(terminal.WaitForText("Enter new user_id:", kStepMs)) << terminal.ScreenText();
    terminal.Send("half");
    ASSERT_TRUE(terminal.WaitForText("Enter new user_id: half", kStepMs));
    terminal.Send("\x03");
    ASSERT_TRUE(terminal.WaitForExit(kStepMs));
    EXPECT_EQ(terminal.ExitCode(), 255);
    EXPECT_TRUE(terminal.WaitForText("Enter new user_id: half^C", 0)) << terminal.ScreenText();
  }
  EXPECT_EQ(ReadFile(folder.message()), ShellFolder::kMessageText);
}

// The line editing is the Windows console's own code: echo, Backspace (also
// back over the wrap to the row above), Esc, keys without a character.
TEST(WindowsChangeUserId, EditsTheLineAsTyped) {
  SKIP_WITHOUT_WINE();
  const std::string prompt = " Enter new user_id: ";
  struct Step {
    std::string bytes;
    std::optional<Key> key;
    std::string shown;  // the echo after the step
  };
  const std::string long_line(61, 'w');
  const std::pair<const char*, std::vector<Step>> cases[] = {
      {"Backspace key", {{"abc", {}, "abc"}, {"", Key::kBackspace, "ab"}, {"d", {}, "abd"}}},
      {"DEL byte", {{"abc", {}, "abc"}, {"\x7f", {}, "ab"}, {"d", {}, "abd"}}},
      {"Backspace on nothing", {{"", Key::kBackspace, ""}, {"z", {}, "z"}}},
      {"Esc clears", {{"abc", {}, "abc"}, {"", Key::kEscape, ""}, {"xy", {}, "xy"}}},
      {"cursor and function keys ignored",
       {{"ab", {}, "ab"}, {"", Key::kUp, "ab"}, {"", Key::kF1, "ab"}, {"c", {}, "abc"}}},
      {"back over the wrap",
       {{long_line, {}, long_line},
        {"", Key::kBackspace, long_line.substr(0, 60)},
        {"", Key::kBackspace, long_line.substr(0, 59)},
        {"z", {}, long_line.substr(0, 59) + "z"}}},
  };
  for (const auto& [name, steps] : cases) {
    SCOPED_TRACE(name);
    WindowsFolder folder;
    Terminal terminal;
    ASSERT_TRUE(StartOnWine(terminal, folder.Options()));
    ExpectMenuOnWine(terminal, folder.user_id, kStartMs);
    terminal.Send("c");
    ASSERT_TRUE(terminal.WaitForCursor(static_cast<int>(prompt.size()) + 1, 5, kStepMs))
        << terminal.ScreenText();
    std::string typed;
    for (const auto& step : steps) {
      if (step.key) {
        terminal.SendKey(*step.key);
      } else {
        terminal.Send(step.bytes);
      }
      // The echo runs on from the prompt and wraps at column 80.
      std::string line = prompt + step.shown;
      std::string row5 = line.substr(0, std::min<size_t>(80, line.size()));
      std::string row6 = line.size() > 80 ? line.substr(80) : "";
      auto cursor = std::make_pair(static_cast<int>(line.size() % 80) + 1,
                                   5 + static_cast<int>(line.size() / 80));
      EXPECT_TRUE(terminal.WaitFor(
          [&] {
            return terminal.RowText(5) == Padded(row5) && terminal.RowText(6) == Padded(row6) &&
                   terminal.Cursor() == cursor;
          },
          kStepMs))
          << terminal.ScreenText();
      typed = step.shown;
    }
    terminal.Send("\r");
    ExpectMenuOnWine(terminal, typed);
    QuitOnWine(terminal);
  }
}

TEST(WindowsRunEditor, HandsTheEditorTheMessagePathAndKeepsItsChanges) {
  SKIP_WITHOUT_WINE();
  WindowsFolder folder;
  std::string copy = folder.path() + "/seen";
  Terminal terminal;
  ASSERT_TRUE(
      StartOnWine(terminal, folder.Options({{"FAKE_EDITOR_COPY", WindowsPath(copy)},
                                            {"FAKE_EDITOR_APPEND", "Added by the editor"}})));
  ExpectMenuOnWine(terminal, folder.user_id, kStartMs);
  terminal.Send("r");
  ASSERT_TRUE(terminal.WaitFor([&] { return !ReadFakeLog(folder.log()).empty(); }, kStepMs));
  ExpectMenuOnWine(terminal, folder.user_id);
  QuitOnWine(terminal);

  auto runs = ReadFakeLog(folder.log());
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(Words(runs[0]), std::vector<std::string>{WindowsPath(folder.message())});
  EXPECT_EQ(runs[0].cwd, WindowsPath(folder.path()));
  // The console as the user had it: line input with echo.
  EXPECT_EQ(runs[0].tty, "cooked");
  EXPECT_EQ(ReadFile(copy), ShellFolder::kMessageText);
  EXPECT_EQ(ReadFile(folder.message()),
            std::string(ShellFolder::kMessageText) + "Added by the editor\r\n");
}

// While a child runs, Ctrl-C is the child's: the editor ends, mailwax goes on
// and later ends with exit code 0.
TEST(WindowsRunEditor, CtrlCWhileTheEditorRunsEndsOnlyTheEditor) {
  SKIP_WITHOUT_WINE();
  WindowsFolder folder;
  Terminal terminal;
  ASSERT_TRUE(StartOnWine(terminal, folder.Options({{"FAKE_ASK", "Editor asks: "}})));
  ExpectMenuOnWine(terminal, folder.user_id, kStartMs);
  terminal.Send("r");
  ASSERT_TRUE(terminal.WaitForText("Editor asks: ", kStepMs)) << terminal.ScreenText();
  terminal.Send("\x03");
  ExpectMenuOnWine(terminal, folder.user_id);
  EXPECT_FALSE(terminal.Exited());
  // The editor was ended before it could log its run.
  EXPECT_TRUE(ReadFakeLog(folder.log()).empty());
  // Wine 8's console at times keeps the ended editor's line read open, and
  // that read takes the keys typed up to an Enter. So the next command is
  // tried until it comes through; an Enter names no command, so mailwax,
  // should it get one, only shows the menu again.
  bool dialogue = false;
  for (int attempt = 0; attempt < 3 && !dialogue; ++attempt) {
    terminal.Send("c");
    dialogue = terminal.WaitForText("Enter new user_id:", 3000);
    if (!dialogue) terminal.Send("\r");
  }
  ASSERT_TRUE(dialogue) << terminal.ScreenText() << Tail(terminal.Output());
  terminal.Send("Still here\r");
  ExpectMenuOnWine(terminal, "Still here");
  terminal.Send("q");
  EXPECT_TRUE(terminal.WaitForExit(kStepMs)) << terminal.ScreenText() << Tail(terminal.Output());
  // Not 255: mailwax let the Ctrl-C go by.
  EXPECT_EQ(terminal.ExitCode(), 0);
  EXPECT_EQ(ReadFile(folder.message()), ShellFolder::kMessageText);
}

TEST(WindowsSignMessage, RewritesTheMessageWithPgpsOutputAndTheTagline) {
  SKIP_WITHOUT_WINE();
  WindowsFolder folder;
  folder.user_id = "Test User";
  folder.WriteConfig();
  Terminal terminal;
  ASSERT_TRUE(StartOnWine(terminal, folder.Options()));
  ExpectMenuOnWine(terminal, folder.user_id, kStartMs);
  terminal.Send("s");
  ASSERT_TRUE(terminal.WaitFor([&] { return !ReadFakeLog(folder.log()).empty(); }, kStepMs));
  ExpectMenuOnWine(terminal, folder.user_id);
  QuitOnWine(terminal);

  auto runs = ReadFakeLog(folder.log());
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(Words(runs[0]), (std::vector<std::string>{"-sta", WindowsPath(folder.message()), "-u",
                                                      "Test", "User"}));
  // PGP runs where Blue Wave started the shell; the reply folder comes after.
  EXPECT_EQ(runs[0].cwd, WindowsPath(folder.path()));
  EXPECT_EQ(runs[0].facts["form"], "sign");
  EXPECT_EQ(ReadFile(folder.message()),
            "-----BEGIN PGP SIGNED MESSAGE-----\r\n"
            "\r\n"
            "Hello there,\r\n"
            "this is the reply.\r\n"
            "\r\n"
            "-----BEGIN PGP SIGNATURE-----\r\n"
            "FAKE SIGNATURE BY Test User\r\n"
            "-----END PGP SIGNATURE-----\r\n"
            "\r\n"
            "~~~ Mailwax 1.2\r\n");
  EXPECT_FALSE(Exists(folder.reply_dir() + "/ABCD.asc"));
}

// The Windows pgp front between mailwax and gpg: found in the PGP folder,
// it finds gpg.exe beside itself, hands it its words quoted whole and the
// status pipe as a handle, and puts the clear-signed text in ABCD.asc.
TEST(WindowsPgpFront, SignsThroughGpgExeBesideIt) {
  SKIP_WITHOUT_WINE();
  if (!Exists(kBuildDir + "/pgp.exe") || !Exists(kFakesDir + "/fake_gpg.exe")) {
    GTEST_SKIP() << "the Windows build has no pgp.exe or tests/fake_gpg.exe in " << kBuildDir;
  }
  WindowsFolder folder;
  std::filesystem::copy_file(kBuildDir + "/pgp.exe", folder.path() + "/pgp/pgp.exe",
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::copy_file(kFakesDir + "/fake_gpg.exe", folder.path() + "/pgp/gpg.exe");
  Terminal terminal;
  ASSERT_TRUE(StartOnWine(terminal, folder.Options()));
  ExpectMenuOnWine(terminal, folder.user_id, kStartMs);
  terminal.Send("s");
  ASSERT_TRUE(terminal.WaitFor([&] { return !ReadFakeLog(folder.log()).empty(); }, kStepMs));
  ExpectMenuOnWine(terminal, folder.user_id);
  QuitOnWine(terminal);

  auto runs = ReadFakeLog(folder.log());
  ASSERT_EQ(runs.size(), 1u);
  const std::vector<std::string>& argv = runs[0].argv;
  auto user = std::find(argv.begin(), argv.end(), "--local-user");
  ASSERT_NE(user, argv.end());
  ASSERT_NE(user + 1, argv.end());
  EXPECT_EQ(*(user + 1), "Test User");
  EXPECT_EQ(runs[0].facts["status_fd_open"], "yes");
  EXPECT_EQ(runs[0].facts["input"], ShellFolder::kMessageText);
  EXPECT_EQ(ReadFile(folder.message()),
            "-----BEGIN PGP SIGNED MESSAGE-----\r\n"
            "Hash: SHA256\r\n"
            "\r\n"
            "Hello there,\r\n"
            "this is the reply.\r\n"
            "-----BEGIN PGP SIGNATURE-----\r\n"
            "\r\n"
            "FAKE GPG SIGNATURE BY Test User\r\n"
            "-----END PGP SIGNATURE-----\r\n"
            "\r\n"
            "~~~ Mailwax 1.2\r\n");
  EXPECT_FALSE(Exists(folder.reply_dir() + "/ABCD.asc"));
  // Nothing of the front's own is left beside the message.
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder.reply_dir())) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{"ABCD.001"});
}

// Decrypt: PGP on work.tmp in the reply folder, then the editor on " work",
// a tail that begins with its blank.
TEST(WindowsDecrypt, RunsPgpThenTheEditorOnWorkInTheReplyFolder) {
  SKIP_WITHOUT_WINE();
  WindowsFolder folder;
  const std::string message = "Bob> -----BEGIN PGP MESSAGE-----\r\nBob> secret\r\n";
  WriteFile(folder.message(), message);
  std::string copy = folder.path() + "/seen";
  Terminal terminal;
  ASSERT_TRUE(StartOnWine(terminal, folder.Options({{"FAKE_EDITOR_COPY", WindowsPath(copy)}})));
  ExpectMenuOnWine(terminal, folder.user_id, kStartMs);
  terminal.Send("d");
  // PGP's report stays until a key; the editor follows it.
  ASSERT_TRUE(terminal.WaitForText("Press any key to read the decrypted message.", kStepMs))
      << terminal.ScreenText();
  EXPECT_EQ(ReadFakeLog(folder.log()).size(), 1u);
  terminal.Send(" ");
  ASSERT_TRUE(terminal.WaitFor([&] { return ReadFakeLog(folder.log()).size() == 2; }, kStepMs));
  ExpectMenuOnWine(terminal, folder.user_id);
  QuitOnWine(terminal);

  auto runs = ReadFakeLog(folder.log());
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(Words(runs[0]), std::vector<std::string>{"work.tmp"});
  EXPECT_EQ(runs[0].facts["form"], "decrypt");
  EXPECT_EQ(Words(runs[1]), std::vector<std::string>{"work"});
  for (const auto& run : runs) EXPECT_EQ(run.cwd, WindowsPath(folder.reply_dir()));
  // The fake PGP's plain text: its mark, then the block without the quotes.
  EXPECT_EQ(ReadFile(copy), "FAKE PGP PLAINTEXT\r\n-----BEGIN PGP MESSAGE-----\r\nsecret\r\n");
  EXPECT_EQ(ReadFile(folder.message()), message);
  EXPECT_FALSE(Exists(folder.reply_dir() + "/work.tmp"));
  EXPECT_FALSE(Exists(folder.reply_dir() + "/work"));
}

// PgDn's scan code is 81, "Q": were it left for the menu, mailwax would quit.
TEST(WindowsVerify, AnExtendedKeyEndsTheWaitAndNothingOfItReachesTheMenu) {
  SKIP_WITHOUT_WINE();
  const std::pair<const char*, Key> keys[] = {{"PgDn", Key::kPageDown}, {"Del", Key::kDel}};
  for (const auto& [name, key] : keys) {
    SCOPED_TRACE(name);
    WindowsFolder folder;
    const std::string message =
        "Bob> -----BEGIN PGP SIGNED MESSAGE-----\r\nBob> \r\nBob> signed words\r\n";
    WriteFile(folder.message(), message);
    Terminal terminal;
    ASSERT_TRUE(StartOnWine(terminal, folder.Options()));
    ExpectMenuOnWine(terminal, folder.user_id, kStartMs);
    terminal.Send("v");
    ASSERT_TRUE(WaitForVerifyPromptOnWine(terminal)) << terminal.ScreenText();
    auto runs = ReadFakeLog(folder.log());
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(Words(runs[0]), std::vector<std::string>{"work.tmp"});
    EXPECT_EQ(runs[0].cwd, WindowsPath(folder.reply_dir()));
    EXPECT_EQ(runs[0].facts["input_found"], "yes");
    terminal.SendKey(key);
    ExpectMenuOnWine(terminal, folder.user_id);
    // Had the scan code reached the menu, it would have quit or signed by
    // now; the next command still comes, and PGP has run once.
    terminal.Send("c");
    EXPECT_TRUE(terminal.WaitForText("Enter new user_id:", kStepMs)) << terminal.ScreenText();
    terminal.Send("Next\r");
    ExpectMenuOnWine(terminal, "Next");
    EXPECT_EQ(ReadFakeLog(folder.log()).size(), 1u);
    EXPECT_EQ(ReadFile(folder.message()), message);
    QuitOnWine(terminal);
    EXPECT_FALSE(Exists(folder.reply_dir() + "/work.tmp"));
    EXPECT_FALSE(Exists(folder.reply_dir() + "/work"));
  }
}

// A Ctrl-C typed at the wait after PGP is the user's, however soon after the
// child's end: "^C" and 255, as at any read.
TEST(WindowsBreak, CtrlCAtTheWaitAfterPgpEndsWith255AtAnyDelay) {
  SKIP_WITHOUT_WINE();
  for (int delay_ms : {50, 300, 1000}) {
    SCOPED_TRACE(delay_ms);
    WindowsFolder folder;
    WriteFile(folder.message(), "Bob> -----BEGIN PGP SIGNED MESSAGE-----\r\nBob> \r\n");
    Terminal terminal;
    ASSERT_TRUE(StartOnWine(terminal, folder.Options()));
    ExpectMenuOnWine(terminal, folder.user_id, kStartMs);
    terminal.Send("v");
    ASSERT_TRUE(WaitForVerifyPromptOnWine(terminal)) << terminal.ScreenText();
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    terminal.Send("\x03");
    ASSERT_TRUE(terminal.WaitForExit(kStepMs)) << terminal.ScreenText();
    EXPECT_EQ(terminal.ExitCode(), 255);
    EXPECT_NE(terminal.ScreenText().find("^C"), std::string::npos) << terminal.ScreenText();
    EXPECT_EQ(ReadFakeLog(folder.log()).size(), 1u);
  }
}

const std::string kPrompts[] = {
    " Enter the Name AND Path of Your Text Editor: ",
    " Enter the Name AND Path of Your BLUE WAVE Directory: ",
    " Enter the Name AND Path of Your PGP Directory: ",
    " Enter Your Default USER_ID: ",
};
const std::string kConfirm = " Is all of the above correct?  [Y/N] ";

// mailwax --check on Windows: what it finds, named in Windows paths, and
// each mend in the words a Windows user types; exit code 1 where something
// needs mending.
TEST(WindowsCheck, SaysWhatItFoundAndEachMendTheWindowsWay) {
  SKIP_WITHOUT_WINE();
  struct Case {
    const char* name;
    void (*change)(WindowsFolder& folder);
    int exit_code;
    // Rows of the screen, found whole; @ for the Blue Wave folder's Windows path.
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"all_there",
       [](WindowsFolder&) {},
       0,
       {"ok    reply folder \"@reply\": there, and can be written",
        "ok    mailwax.cfg: found, its lines end in CR LF", "Everything is ok."}},
      {"no_mailwax_cfg",
       [](WindowsFolder& folder) { std::filesystem::remove(folder.path() + "/mailwax.cfg"); },
       1,
       {"FIX   mailwax.cfg is not here: mailwax would stop at once",
        "      Run INSTALL.EXE here: it asks four questions and writes it.", "1 item to mend."}},
      {"no_reply_folder",
       [](WindowsFolder& folder) { std::filesystem::remove_all(folder.reply_dir()); },
       1,
       {"FIX   reply folder \"@reply\": not there, or cannot be entered",
        "        mkdir \"@reply\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowsFolder folder;
    c.change(folder);
    Terminal terminal;
    ASSERT_TRUE(terminal.Start(WindowsProgram("mailwax.exe", {"--check"}, folder.path())));
    ASSERT_TRUE(terminal.WaitForExit(kStartMs)) << terminal.ScreenText();
    EXPECT_EQ(terminal.ExitCode(), c.exit_code) << terminal.ScreenText();
    const std::string base = WindowsFolder::Win(folder.path() + "/bw/");
    for (std::string row : c.rows) {
      for (std::size_t at = row.find('@'); at != std::string::npos; at = row.find('@'))
        row.replace(at, 1, base);
      bool found = false;
      for (int y = 1; y <= 25 && !found; ++y) found = terminal.RowText(y) == Padded(row);
      EXPECT_TRUE(found) << row << "\n" << terminal.ScreenText();
    }
  }
}

bool WaitForPrompt(Terminal& terminal, const std::string& text, int timeout_ms) {
  int column = static_cast<int>(text.size()) + 1;
  return terminal.WaitFor(
      [&] {
        auto [x, y] = terminal.Cursor();
        return x == column && terminal.RowText(y).rfind(text, 0) == 0;
      },
      timeout_ms);
}

TEST(WindowsInstaller, AsksTheFourQuestionsInItsColoursAndWritesMailwaxCfg) {
  SKIP_WITHOUT_WINE();
  TempFolder dir;
  Terminal terminal;
  ASSERT_TRUE(StartOnWine(terminal, WindowsProgram("install.exe", {}, dir.path())));
  const std::string answers[] = {"C:\\ED\\ED.EXE", "C:\\BW", "pgp", "J\u00FCrgen Me"};
  for (size_t i = 0; i < 4; ++i) {
    ASSERT_TRUE(WaitForPrompt(terminal, kPrompts[i], i == 0 ? kStartMs : kStepMs))
        << i << "\n"
        << terminal.ScreenText();
    terminal.Send(answers[i]);
    terminal.Send("\r");
  }
  ASSERT_TRUE(WaitForPrompt(terminal, kConfirm, kStepMs)) << terminal.ScreenText();

  struct Row {
    int row;
    std::string text;
    int dos_colour;
  };
  const Row rows[] = {
      {1, " Mailwax 1.1 Installation", 11}, {4, kPrompts[0] + answers[0], 14},
      {6, kPrompts[1] + answers[1], 14},    {8, kPrompts[2] + answers[2], 14},
      {10, kPrompts[3] + answers[3], 14},   {12, kConfirm, 10},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    EXPECT_EQ(terminal.RowText(r.row).rfind(r.text, 0), 0u) << terminal.RowText(r.row);
    for (int column = 1; column <= 80; ++column) {
      Cell cell = terminal.CellAt(column, r.row);
      EXPECT_EQ(SameBackground(cell.bg), 0) << column;
      EXPECT_FALSE(cell.bold) << column;
      if (cell.ch != U' ') {
        EXPECT_EQ(cell.fg, AnsiColour(r.dos_colour)) << column;
      }
    }
  }
  for (int row : {2, 3, 5, 7, 9, 11, 13, 25}) EXPECT_EQ(terminal.RowText(row), Padded("")) << row;
  EXPECT_EQ(terminal.Cursor(), std::make_pair(static_cast<int>(kConfirm.size()) + 1, 12));

  std::string screen = terminal.ScreenText();
  terminal.Send("y");
  ASSERT_TRUE(terminal.WaitForExit(kStepMs));
  EXPECT_EQ(terminal.ExitCode(), 0);
  EXPECT_EQ(terminal.ScreenText(), screen);
  // Typed UTF-8 came in as CP437: the u with diaeresis is 81h.
  EXPECT_EQ(ReadFile(dir.path() + "/mailwax.cfg"),
            "C:\\ED\\ED.EXE\r\nC:\\BW\\\r\nJ\x81rgen Me\r\npgp\\\r\n");
}

// Answers pasted with CR LF: each LF belongs to its CR, and the Y behind
// them is the answer to the confirmation.
TEST(WindowsInstaller, PastedCrLfIsOneEnter) {
  SKIP_WITHOUT_WINE();
  TempFolder dir;
  Terminal terminal;
  ASSERT_TRUE(StartOnWine(terminal, WindowsProgram("install.exe", {}, dir.path())));
  ASSERT_TRUE(WaitForPrompt(terminal, kPrompts[0], kStartMs)) << terminal.ScreenText();
  terminal.Send("ed\r\nbw\r\npgp\r\nJo\r\ny");
  ASSERT_TRUE(terminal.WaitForExit(kStartMs)) << terminal.ScreenText();
  EXPECT_EQ(terminal.ExitCode(), 0);
  EXPECT_EQ(ReadFile(dir.path() + "/mailwax.cfg"), "ed\r\nbw\\\r\nJo\r\npgp\\\r\n");
}

TEST(WindowsInstaller, ATerminalSmallerThanTheScreenIsRefused) {
  SKIP_WITHOUT_WINE();
  TempFolder dir;
  Terminal terminal;
  RunOptions options = WindowsProgram("install.exe", {}, dir.path());
  options.columns = 79;
  ASSERT_TRUE(terminal.Start(options));
  ASSERT_TRUE(terminal.WaitForExit(kStartMs)) << terminal.ScreenText();
  EXPECT_NE(terminal.ExitCode(), 0);
  EXPECT_EQ(terminal.ScreenText().find(kPrompts[0]), std::string::npos) << terminal.ScreenText();
  EXPECT_FALSE(Exists(dir.path() + "/mailwax.cfg"));
}

// mailwax-mm.exe as a Windows MultiMail would run it: the user's settings in
// %APPDATA%\mailwax\, a private folder beside the letter, mailwax on the
// reshaped copy, the change put back with LF ends, nothing left behind.
TEST(WindowsMailwaxMm, RunsMailwaxOnAReshapedCopyAndPutsTheChangeBack) {
  SKIP_WITHOUT_WINE();
  if (!Exists(kBuildDir + "/mailwax-mm.exe")) GTEST_SKIP() << "no mailwax-mm.exe in " << kBuildDir;
  // Wine's %APPDATA% for this user, in the test's prefix.
  const passwd* user = getpwuid(getuid());
  ASSERT_NE(user, nullptr);
  const std::string roaming =
      std::string(WINE_PREFIX_DIR) + "/drive_c/users/" + user->pw_name + "/AppData/Roaming";
  if (!std::filesystem::is_directory(roaming)) GTEST_SKIP() << "Wine's prefix has no " << roaming;
  const std::string settings = roaming + "/mailwax";
  std::filesystem::create_directories(settings);
  TempFolder dir;
  WriteFile(settings + "/mailwax.cfg", WindowsPath(kFakesDir + "/fake_editor.exe") +
                                           "\r\nC:\\BW\\\r\nBob\r\n" +
                                           WindowsPath(dir.path() + "/pgp/") + "\r\n");
  std::filesystem::create_directories(dir.path() + "/work");
  const std::string letter = dir.path() + "/work/tmp00001.txt";
  WriteFile(letter,
            "Alice wrote:\n\n ABE> -----BEGIN PGP MESSAGE-----\n ABE> hF4D\n"
            " ABE> -----END PGP MESSAGE-----\n");
  // A letter dated ahead: the changed letter put back must still be dated
  // later than it, or MultiMail takes it for unchanged.
  const time_t ahead = time(nullptr) + 1000;
  const timespec times[2] = {{ahead, 0}, {ahead, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, letter.c_str(), times, 0), 0);
  const std::string log = dir.path() + "/fake.log";
  RunOptions options = WindowsProgram("mailwax-mm.exe", {WindowsPath(letter)}, dir.path());
  options.env.push_back({"FAKE_LOG", WindowsPath(log)});
  options.env.push_back({"FAKE_EDITOR_APPEND", "Added by the editor"});
  Terminal terminal;
  ASSERT_TRUE(StartOnWine(terminal, options));
  ExpectMenuOnWine(terminal, "Bob", kStartMs);
  terminal.Send("r");
  ASSERT_TRUE(terminal.WaitFor([&] { return !ReadFakeLog(log).empty(); }, kStepMs));
  ExpectMenuOnWine(terminal, "Bob");
  QuitOnWine(terminal);
  std::filesystem::remove_all(settings);

  auto runs = ReadFakeLog(log);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(Words(runs[0]), std::vector<std::string>{"../reply/tmp00001.txt"});
  EXPECT_EQ(ReadFile(letter),
            "Alice wrote:\n\nABE> -----BEGIN PGP MESSAGE-----\nABE> hF4D\n"
            "ABE> -----END PGP MESSAGE-----\nAdded by the editor\n");
  struct stat after {};
  ASSERT_EQ(stat(letter.c_str(), &after), 0);
  EXPECT_EQ(after.st_mtime, ahead + 1);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path() + "/work")) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{"tmp00001.txt"});
}

}  // namespace
}  // namespace e2e
