// The DOS build run in DOSBox, headless: each run mounts a fresh folder as C:
// and the DOS build as D:, and a batch file starts the programs. Keys come
// from KEYFEED.COM, which answers the BIOS keyboard from a file and, on
// marker keys, copies the screen or the asking program's stack into files
// that the test reads back cell by cell. Exit codes come back through the
// batch file's IF ERRORLEVEL.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/expected_screen.h"
#include "tests/support/files.h"
#include "tests/support/shell_folder.h"

namespace e2e {

using namespace testing_support;

inline const std::string kDosBuildDir = DOS_BUILD_DIR;
inline const char* const kDosBuildCommand = "scripts/build-dos.sh";
// A run that has not ended by then is stopped; most take about a second.
inline constexpr int kDosRunSeconds = 60;
// The colour DOSBox's DOS leaves on the screen: light grey on black.
inline constexpr int kDosStartAttribute = 0x07;

// BIOS key words: the character low, the scan code high.
inline constexpr std::uint16_t kDosEnter = 0x1C0D;
inline constexpr std::uint16_t kDosCtrlC = 0x2E03;
inline constexpr std::uint16_t kDosEscape = 0x011B;
inline constexpr std::uint16_t kDosBackspace = 0x0E08;
inline constexpr std::uint16_t kDosUp = 0x4800;
inline constexpr std::uint16_t kDosF1 = 0x3B00;
inline constexpr std::uint16_t kDosDelete = 0x5300;
// KEYFEED.COM's commands.
inline constexpr std::uint16_t kDosDumpScreen = 0xFF01;
inline constexpr std::uint16_t kDosCtrlBreak = 0xFF02;
inline constexpr std::uint16_t kDosDumpStack = 0xFF03;

// The file name, as found without regard to case: DOS makes names in capitals.
inline std::string FindNoCase(const std::string& folder, const std::string& name) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    std::string found = entry.path().filename().string();
    if (found.size() != name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < name.size() && same; ++i) {
      same = std::tolower(static_cast<unsigned char>(found[i])) ==
             std::tolower(static_cast<unsigned char>(name[i]));
    }
    if (same) return folder + "/" + found;
  }
  return folder + "/" + name;
}

struct DosCell {
  unsigned char ch = ' ';
  unsigned char attribute = 0;
};

struct DosScreen {
  bool present = false;
  DosCell cells[25][80];
  int column = 0;  // the cursor, 1-based
  int row = 0;

  const DosCell& At(int c, int r) const {
    return cells[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)];
  }
  std::string RowText(int r) const {
    std::string text;
    for (int c = 1; c <= 80; ++c) text += static_cast<char>(At(c, r).ch);
    return text;
  }
  // The rows joined without breaks, so text that wrapped at column 80 reads as one.
  std::string Flat() const {
    std::string flat;
    for (int r = 1; r <= 25; ++r) flat += RowText(r);
    return flat;
  }
  std::string Text() const {
    std::string text;
    for (int r = 1; r <= 25; ++r) text += RowText(r) + "\n";
    return text;
  }
};

// The glyph of a CP437 byte for the bytes the screens show.
inline char32_t DosGlyph(unsigned char byte) {
  if (byte >= 0x20 && byte < 0x7F) return byte;
  char32_t glyph = UpperGlyph(byte);
  return glyph != 0 ? glyph : U'?';
}

// As ScreenMatches: the glyph of every cell, its background, and its
// foreground where a glyph stands. The terminal's own background is the
// background DOS had at start; no cell may blink.
inline ::testing::AssertionResult DosScreenMatches(const DosScreen& screen,
                                                   const ExpectedScreen& expected) {
  if (!screen.present) return ::testing::AssertionFailure() << "no screen was copied";
  std::ostringstream differences;
  int count = 0;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const ExpectedCell& want =
          expected[static_cast<size_t>(row - 1)][static_cast<size_t>(column - 1)];
      const DosCell& got = screen.At(column, row);
      int got_fg = AnsiColour(got.attribute & 0x0F);
      int got_bg = (got.attribute >> 4 & 7) == (kDosStartAttribute >> 4 & 7)
                       ? kDefaultColour
                       : AnsiColour(got.attribute >> 4 & 7);
      // A cell whose background is not the start's may still be meant as one.
      bool bg_same = got_bg == want.bg ||
                     (want.bg != kDefaultColour && AnsiColour(got.attribute >> 4 & 7) == want.bg);
      bool blank = want.ch == U' ';
      bool same = DosGlyph(got.ch) == want.ch && bg_same && (got.attribute & 0x80) == 0 &&
                  (blank || got_fg == want.fg);
      if (!same && ++count <= 20) {
        differences << "\n  column " << column << " row " << row << ": want U+" << std::hex
                    << static_cast<unsigned>(want.ch) << std::dec << " fg " << want.fg << " bg "
                    << want.bg << ", got byte " << static_cast<unsigned>(got.ch) << " attribute 0x"
                    << std::hex << static_cast<unsigned>(got.attribute) << std::dec;
      }
    }
  }
  if (count == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << count << " cells differ:" << differences.str() << "\nscreen:\n"
         << screen.Text();
}

// Whether DOSBox and the DOS build are there and DOSBox starts headless;
// found out once per test program.
struct DosBoxCheck {
  std::string program;
  std::string skip_reason;
};

inline std::string FindDosBox() {
  for (const char* fixed : {"/usr/bin/dosbox", "/usr/games/dosbox", "/usr/local/bin/dosbox"}) {
    if (access(fixed, X_OK) == 0) return fixed;
  }
  return "";
}

// Starts DOSBox on `config` with no window and no sound; false when it had
// not ended in time.
inline bool RunDosBox(const std::string& program, const std::string& folder,
                      const std::string& config) {
  pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);
    int null = open("/dev/null", O_RDWR);
    int log = open((folder + "/dosbox.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(null, 0);
    dup2(log >= 0 ? log : null, 1);
    dup2(log >= 0 ? log : null, 2);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // DOSBox writes its own settings file under HOME.
    setenv("HOME", folder.c_str(), 1);
    execl(program.c_str(), program.c_str(), "-conf", config.c_str(), "-noconsole",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  if (child < 0) return false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kDosRunSeconds);
  for (;;) {
    int status = 0;
    pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) return true;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(-child, SIGKILL);
      waitpid(child, &status, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

inline std::string DosBoxConfig(const std::string& c_folder, const std::string& mount_extra) {
  return "[sdl]\nfullscreen=false\noutput=surface\nautolock=false\n"
         "[dosbox]\nmachine=svga_s3\nmemsize=16\n"
         "[cpu]\ncore=auto\ncycles=max\n"
         "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n"
         "[sblaster]\nsbtype=none\n[gus]\ngus=false\n[midi]\nmpu401=none\n"
         "[dos]\nxms=true\nems=true\numb=true\n"
         "[autoexec]\nmount c \"" +
         c_folder + "\"\n" + mount_extra + "c:\ncall c:\\run.bat\nexit\n";
}

inline const DosBoxCheck& CheckDosBox() {
  static const DosBoxCheck check = [] {
    DosBoxCheck result;
    if (kDosBuildDir.empty()) {
      result.skip_reason =
          "this build names no DOS build (MAILWAX_DOS_BUILD_DIR); the DOSBox tests run in the "
          "plain build of ./test.sh";
      return result;
    }
    for (const char* program : {"MAILWAX.EXE", "INSTALL.EXE", "KEYFEED.COM"}) {
      if (!Exists(kDosBuildDir + "/" + program)) {
        result.skip_reason = "the DOS build has no " + std::string(program) + " in " +
                             kDosBuildDir + "; build it with " + kDosBuildCommand;
        return result;
      }
    }
    result.program = FindDosBox();
    if (result.program.empty()) {
      result.skip_reason = "DOSBox is not installed (Debian package dosbox)";
      return result;
    }
    TempFolder trial;
    WriteFile(trial.path() + "/run.bat", "@echo off\r\necho ready> c:\\ready.txt\r\n");
    WriteFile(trial.path() + "/dosbox.conf", DosBoxConfig(trial.path(), ""));
    if (!RunDosBox(result.program, trial.path(), trial.path() + "/dosbox.conf") ||
        !Exists(FindNoCase(trial.path(), "ready.txt"))) {
      result.skip_reason = "DOSBox does not start headless here (SDL dummy drivers): " +
                           ReadFile(trial.path() + "/dosbox.log");
      result.program.clear();
    }
    return result;
  }();
  return check;
}

#define SKIP_WITHOUT_DOSBOX()                                                   \
  do {                                                                          \
    const ::e2e::DosBoxCheck& dosbox_check = ::e2e::CheckDosBox();              \
    if (dosbox_check.program.empty()) GTEST_SKIP() << dosbox_check.skip_reason; \
  } while (false)

// One DOSBox session: a folder laid out as Blue Wave leaves it (C:\BW\ and
// its reply folder, C:\BW\REPLY\ABCD.001), mailwax.cfg naming the DOS fakes
// on D:, the keys to feed, and the lines of the batch file that runs it.
class DosSession {
 public:
  struct Config {
    std::string editor = "D:\\EDITOR.EXE";
    std::string bluewave = "C:\\BW\\";
    std::string user_id = "Test User";
    std::string pgp_dir = "D:\\PGP\\";
  };

  DosSession() {
    std::filesystem::create_directories(reply_dir());
    std::string cfg = "C:\\BW\\";
    cfg += '\0';
    cfg += std::string(200 - cfg.size(), 'Z');
    WriteFile(path() + "/bwave200.cfg", cfg);
    WriteFile(message(), ShellFolder::kMessageText);
    WriteConfig();
  }

  const std::string& path() const { return dir_.path(); }
  std::string reply_dir() const { return path() + "/bw/reply"; }
  std::string message() const { return reply_dir() + "/ABCD.001"; }
  // The host path of a file DOS made in the reply folder.
  std::string reply_file(const std::string& name) const { return FindNoCase(reply_dir(), name); }
  std::string file(const std::string& name) const { return FindNoCase(path(), name); }

  void WriteConfig() {
    WriteFile(path() + "/mailwax.cfg", config.editor + "\r\n" + config.bluewave + "\r\n" +
                                           config.user_id + "\r\n" + config.pgp_dir + "\r\n");
  }

  void Key(std::uint16_t word) { keys_.push_back(word); }
  void Type(const std::string& text) {
    for (char c : text) Key(static_cast<unsigned char>(c));
  }
  // A screen copy, numbered in the order asked for (stack copies count too).
  int DumpScreen() {
    Key(kDosDumpScreen);
    return dumps_++;
  }
  int DumpStack() {
    Key(kDosDumpStack);
    return dumps_++;
  }
  // A screen copy from the batch file: what the program before left.
  int DumpScreenAfter() {
    lines_.push_back("d:\\keyfeed.com /d");
    return dumps_++;
  }
  // Sets a variable for the programs that follow, as SET does.
  void Set(const std::string& name, const std::string& value) {
    lines_.push_back("set " + name + "=" + value);
  }
  // A command line of the batch file, its exit code kept as run number n.
  int Command(const std::string& line) {
    int n = runs_++;
    lines_.push_back(line);
    std::string rc = "c:\\rc" + std::to_string(n) + ".txt";
    for (int level : {255, 2, 1}) {
      lines_.push_back("if errorlevel " + std::to_string(level) + " goto r" + std::to_string(n) +
                       "_" + std::to_string(level));
    }
    lines_.push_back("echo 0> " + rc);
    lines_.push_back("goto r" + std::to_string(n) + "_done");
    for (int level : {255, 2, 1}) {
      lines_.push_back(":r" + std::to_string(n) + "_" + std::to_string(level));
      lines_.push_back("echo " + std::to_string(level) + "> " + rc);
      lines_.push_back("goto r" + std::to_string(n) + "_done");
    }
    lines_.push_back(":r" + std::to_string(n) + "_done");
    return n;
  }
  int RunMailwax(const std::string& argument = "C:\\BW\\REPLY\\ABCD.001") {
    return Command("d:\\mailwax.exe " + argument);
  }
  // Raw lines, ahead of the commands added after them.
  void Line(const std::string& line) { lines_.push_back(line); }

  // Runs the session to its end; false when DOSBox did not end in time.
  bool Run() {
    std::string keys;
    for (std::uint16_t word : keys_) {
      keys += static_cast<char>(word & 0xFF);
      keys += static_cast<char>(word >> 8);
    }
    WriteFile(path() + "/keys.bin", keys);
    std::string batch = "@echo off\r\nd:\\keyfeed.com c:\\keys.bin\r\n";
    for (const std::string& line : lines_) batch += line + "\r\n";
    WriteFile(path() + "/run.bat", batch);
    WriteFile(path() + "/dosbox.conf", DosBoxConfig(path(), "mount d \"" + kDosBuildDir + "\"\n"));
    bool ended = RunDosBox(CheckDosBox().program, path(), path() + "/dosbox.conf");
    // DOSBox's own files are not the programs'.
    std::filesystem::remove(path() + "/dosbox.conf");
    return ended;
  }

  // The exit code of run n, or -1 when it did not come back.
  int ExitCode(int n) const {
    std::string text = ReadFile(file("rc" + std::to_string(n) + ".txt"));
    if (text.empty()) return -1;
    return std::stoi(text);
  }

  DosScreen Screen(int n) const {
    DosScreen screen;
    std::string bytes = ReadFile(file("scr" + DumpDigit(n) + ".dmp"));
    if (bytes.size() != 4002) return screen;
    screen.present = true;
    for (size_t cell = 0; cell < 2000; ++cell) {
      screen.cells[cell / 80][cell % 80] = {static_cast<unsigned char>(bytes[2 * cell]),
                                            static_cast<unsigned char>(bytes[2 * cell + 1])};
    }
    screen.column = static_cast<unsigned char>(bytes[4000]);
    screen.row = static_cast<unsigned char>(bytes[4001]);
    return screen;
  }

  std::string Stack(int n) const { return ReadFile(file("stk" + DumpDigit(n) + ".dmp")); }

  // The keys ran out before the programs ended: the test gave too few.
  bool KeysRanOut() const { return Exists(file("keysout.txt")); }

  std::string Log() const { return ReadFile(file("fake.log")); }

  Config config;

 private:
  // As KEYFEED.COM numbers its copies: 0-9, then A-Z.
  static std::string DumpDigit(int n) {
    return std::string(1, static_cast<char>(n < 10 ? '0' + n : 'A' + n - 10));
  }

  TempFolder dir_;
  std::vector<std::uint16_t> keys_;
  std::vector<std::string> lines_;
  int dumps_ = 0;
  int runs_ = 0;
};

// Runs the sessions side by side, each in its own DOSBox; false when one did
// not end in time.
inline bool RunSessions(const std::vector<DosSession*>& sessions) {
  std::vector<std::thread> threads;
  std::vector<char> ended(sessions.size(), 0);
  for (size_t i = 0; i < sessions.size(); ++i) {
    threads.emplace_back([&, i] { ended[i] = sessions[i]->Run() ? 1 : 0; });
  }
  for (std::thread& thread : threads) thread.join();
  for (char one : ended) {
    if (one == 0) return false;
  }
  return true;
}

}  // namespace e2e
