// Runs a program in a pseudo-terminal and reads its screen back through
// libvterm, cell by cell.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace e2e {

inline constexpr int kDefaultColour = -1;

struct Cell {
  char32_t ch = U' ';       // the glyph; a blank for an empty cell
  int fg = kDefaultColour;  // palette index 0-15, or kDefaultColour
  int bg = kDefaultColour;
  bool bold = false;
};

// Keys as a terminal sends them; the emulator picks the bytes for the mode
// the program has set (cursor keys in normal or application mode).
enum class Key {
  kEnter,
  kTab,
  kBackspace,
  kEscape,
  kUp,
  kDown,
  kLeft,
  kRight,
  kIns,
  kDel,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
};

struct RunOptions {
  std::string program;
  std::vector<std::string> args;  // argv[1] on
  std::string cwd;                // empty: the test's own
  // Added to (or replacing in) the test's environment; TERM is set from `term`.
  std::vector<std::pair<std::string, std::string>> env;
  int rows = 25;
  int columns = 80;
  std::string term = "xterm-256color";
  // What an earlier program left on the terminal: written to the emulator
  // before the program starts, cursor moves included.
  std::string prefill;
  // A terminal that speaks Latin-1 rather than UTF-8: each byte the program
  // writes is one ISO 8859-1 character.
  bool latin1 = false;
};

// A glyph as UTF-8, the way the screen's text is given.
std::string Utf8(char32_t c);

class Terminal {
 public:
  Terminal();
  ~Terminal();  // kills the child if it still runs
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  bool Start(const RunOptions& options);
  // Bytes as typed: "q", "\r" for Enter, "\x1b[A" for Up.
  void Send(std::string_view bytes);
  void SendKey(Key key);

  // Reads output into the emulator until `done` holds or the time is up.
  bool WaitFor(const std::function<bool()>& done, int timeout_ms = 5000);
  bool WaitForText(std::string_view utf8, int timeout_ms = 5000);  // anywhere on screen
  bool WaitForCursor(int column, int row, int timeout_ms = 5000);
  // Reads until no output has come for `quiet_ms`.
  void Settle(int quiet_ms = 150);
  bool WaitForExit(int timeout_ms = 5000);

  bool Exited() const;
  // Whether the terminal echoes what is typed: a program that reads a secret
  // turns echo off first, and may drop what was typed before it did.
  bool EchoOn() const;
  int ExitCode() const;    // -1 unless it exited normally
  int ExitSignal() const;  // 0 unless a signal ended it
  pid_t Pid() const;
  void Kill(int signal);
  // Closes the master side under the program, as a vanished terminal would.
  void Hangup();
  // The window resized: the emulator's size, and the size the program reads
  // (it gets SIGWINCH). What the emulator shows is kept, cut to the new size.
  void Resize(int columns, int rows);
  // Reads output for `milliseconds` whatever comes: the gap of a slow link.
  void Pause(int milliseconds);

  // 1-based, as the screen is described.
  Cell CellAt(int column, int row) const;
  std::string RowText(int row) const;  // all columns, UTF-8
  std::string ScreenText() const;      // rows joined by "\n"
  std::pair<int, int> Cursor() const;  // column, row
  int Columns() const;
  int Rows() const;
  // Every byte the program wrote, for tests that look at the stream itself.
  const std::string& Output() const;
  // How much of Output() had been read when the last key was sent: what the
  // program wrote in answer to it comes after.
  size_t OutputAtLastKey() const;

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace e2e
