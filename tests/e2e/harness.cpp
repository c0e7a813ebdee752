/*
 * Forks a program onto a pseudo-terminal and plays the terminal for it: bytes read from the master
 * go into a libvterm emulator, and the queries read its screen. Reading happens only inside the
 * waiting calls, through ReadOnce and Feed, so the screen and the recorded output stand still
 * between them. Start has to come before sending keys, waiting for text or reading cells, since it
 * creates both emulator and child. Keys and the emulator's own replies go back to the master
 * through OnOutput. Reap notices the child's end without blocking, and Drain then collects its
 * last output.
 */
#include "tests/e2e/harness.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

// Never gives a negative number, because poll takes that as "wait for ever". The fraction is cut
// off: with 0.4 ms left it gives 0, which callers treat as time up.
int MillisecondsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  if (left.count() <= 0) return 0;
  return static_cast<int>(left.count());
}

// Start makes the master non-blocking, so one write may take only part of the bytes; the loop goes
// on from where the last one stopped.
void WriteAll(int fd, const char* bytes, size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, bytes, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        // The pty's queue is full: wait up to 100 ms for room instead of spinning, then try again.
        pollfd p{fd, POLLOUT, 0};
        poll(&p, 1, 100);
        continue;
      }
      return;
    }
    bytes += n;
    length -= static_cast<size_t>(n);
  }
}

int PaletteIndex(const VTermColor& colour, bool foreground) {
  // Defaults are tested first, because a default colour also carries an indexed or RGB value
  // beside its flag and would otherwise pass for a chosen one.
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    return kDefaultColour;
  }
  if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
  // Nothing under test sends direct colour; make it stand out if it does.
  return 1000;
}

}  // namespace

struct Terminal::Impl {
  pid_t pid = -1;
  int master = -1;
  // Set only by Reap, once waitpid has collected the child. From then on the pid may belong to
  // another process and must not be signalled.
  bool exited = false;
  bool master_closed = false;  // EOF/EIO seen, or Hangup
  // Raw waitpid status, meaningful only when `exited` is true.
  int status = 0;
  int rows = 25;
  int columns = 80;
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  std::string output;
  size_t output_at_send = 0;

  // Static because libvterm takes a plain function pointer; `user` is the Impl that Start
  // registered.
  static void OnOutput(const char* bytes, size_t length, void* user) {
    auto* self = static_cast<Impl*>(user);
    // The emulator's answers (cursor position reports and the like) go back
    // to the program as if the terminal had typed them.
    if (self->master >= 0) WriteAll(self->master, bytes, length);
  }

  bool latin1 = false;

  void Feed(const char* bytes, size_t length) {
    // Recorded before any conversion, so Output() holds the program's own bytes in Latin-1 mode
    // too.
    output.append(bytes, length);
    if (!latin1) {
      vterm_input_write(vt, bytes, length);
      return;
    }
    // Latin-1 is the first 256 code points: to UTF-8 for the emulator.
    std::string utf8;
    // The cast keeps bytes from 0x80 up positive where char is signed: 0xE9 becomes U+00E9, fed as
    // 0xC3 0xA9.
    for (size_t i = 0; i < length; ++i) utf8 += Utf8(static_cast<unsigned char>(bytes[i]));
    vterm_input_write(vt, utf8.data(), utf8.size());
  }

  void Reap() {
    // A pid of -1 would make waitpid collect any child of the test process, so nothing is asked
    // before Start has set a real one.
    if (exited || pid <= 0) return;
    int s = 0;
    pid_t r = waitpid(pid, &s, WNOHANG);
    if (r == pid) {
      exited = true;
      status = s;
    }
  }

  // One poll on the master, for at most `timeout_ms`; feeds what arrives.
  // Gives true if bytes came.
  bool ReadOnce(int timeout_ms) {
    if (master < 0 || master_closed) return false;
    pollfd p{master, POLLIN, 0};
    int r = poll(&p, 1, timeout_ms);
    if (r <= 0) return false;
    char buffer[4096];
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0) {
      Feed(buffer, static_cast<size_t>(n));
      return true;
    }
    // On Linux the master fails with EIO once the last slave descriptor is closed. EINTR and
    // EAGAIN only mean "not now" and leave it open.
    if (n == 0 || (errno != EINTR && errno != EAGAIN)) master_closed = true;
    return false;
  }

  // After the child has gone its last bytes may still be on the way through
  // the pty; read until the other side is closed or nothing more comes.
  void Drain() {
    // The one-second cap ends the loop even if a grandchild keeps writing without a pause.
    auto deadline = Clock::now() + std::chrono::milliseconds(1000);
    while (!master_closed && MillisecondsLeft(deadline) > 0) {
      if (!ReadOnce(50) && !master_closed) {
        // Quiet for 50 ms with the child gone: a grandchild may hold the
        // slave open, but nothing is being written.
        break;
      }
    }
  }
};

// Picks the length by range, then puts six bits in each trailing byte. U+250C falls in the
// three-byte range and gives 0xE2 0x94 0x8C.
std::string Utf8(char32_t c) {
  std::string out;
  auto u = static_cast<unsigned>(c);
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (u >> 18));
    out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
  return out;
}

Terminal::Terminal() : impl_(new Impl) {}

Terminal::~Terminal() {
  if (impl_->pid > 0 && !impl_->exited) {
    // SIGKILL cannot be caught, so the blocking waitpid that follows collects the child and leaves
    // no zombie.
    kill(impl_->pid, SIGKILL);
    int s = 0;
    waitpid(impl_->pid, &s, 0);
  }
  if (impl_->master >= 0) close(impl_->master);
  // The screen belongs to the emulator and goes with it.
  if (impl_->vt != nullptr) vterm_free(impl_->vt);
  delete impl_;
}

// Call it once per Terminal. True means only that the fork worked: a failed chdir shows up later
// as exit code 126, a failed exec as 127.
bool Terminal::Start(const RunOptions& options) {
  Impl& s = *impl_;
  s.rows = options.rows;
  s.columns = options.columns;
  s.vt = vterm_new(options.rows, options.columns);
  vterm_set_utf8(s.vt, 1);
  vterm_output_set_callback(s.vt, &Impl::OnOutput, &s);
  VTermState* state = vterm_obtain_state(s.vt);
  // Colours 8-15 must stay apart from bold.
  vterm_state_set_bold_highbright(state, 0);
  s.screen = vterm_obtain_screen(s.vt);
  vterm_screen_reset(s.screen, 1);
  // Bypasses Feed, so the prefill is read as UTF-8 and stays out of Output(). The master is still
  // -1 here, so replies to queries in it are dropped.
  vterm_input_write(s.vt, options.prefill.data(), options.prefill.size());
  s.latin1 = options.latin1;

  // Everything the child needs is built before the fork.
  std::vector<std::string> env_strings;
  // Inherited entries that will be replaced are left out, so the child never finds the old value
  // beside the new one.
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    bool replaced = name == "TERM";
    for (const auto& [key, value] : options.env) replaced = replaced || key == name;
    if (!replaced) env_strings.push_back(entry);
  }
  for (const auto& [key, value] : options.env) {
    if (key != "TERM") env_strings.push_back(key + "=" + value);
  }
  env_strings.push_back("TERM=" + options.term);
  std::vector<char*> envp;
  // These pointers lead into env_strings itself, so it must be complete by now: growing it could
  // move the strings.
  for (auto& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> arg_strings;
  arg_strings.push_back(options.program);
  for (const auto& a : options.args) arg_strings.push_back(a);
  std::vector<char*> argv;
  for (auto& a : arg_strings) argv.push_back(a.data());
  argv.push_back(nullptr);

  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.columns);
  int master = -1;
  // The size is passed in here so that the child sees it from its first instruction, without a
  // later SIGWINCH.
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return false;
  if (pid == 0) {
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    // execve does not search PATH, so `program` has to be a path. _exit skips the exit handlers
    // and stdio buffers copied from the test process.
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  s.pid = pid;
  s.master = master;
  int flags = fcntl(master, F_GETFL);
  fcntl(master, F_SETFL, flags | O_NONBLOCK);
  return true;
}

void Terminal::Send(std::string_view bytes) {
  // Marked before the write, so whatever is read in answer lies past this offset.
  impl_->output_at_send = impl_->output.size();
  if (impl_->master >= 0) WriteAll(impl_->master, bytes.data(), bytes.size());
}

void Terminal::SendKey(Key key) {
  // Same order as enum Key up to kPageDown, since the key's value is the index. Function keys are
  // computed: kF1 is 14 and gives function 1, kF12 is 25 and gives 12.
  static const VTermKey kKeys[] = {
      VTERM_KEY_ENTER, VTERM_KEY_TAB,  VTERM_KEY_BACKSPACE, VTERM_KEY_ESCAPE,   VTERM_KEY_UP,
      VTERM_KEY_DOWN,  VTERM_KEY_LEFT, VTERM_KEY_RIGHT,     VTERM_KEY_INS,      VTERM_KEY_DEL,
      VTERM_KEY_HOME,  VTERM_KEY_END,  VTERM_KEY_PAGEUP,    VTERM_KEY_PAGEDOWN,
  };
  auto index = static_cast<int>(key);
  constexpr int kFirstFunction = static_cast<int>(Key::kF1);
  VTermKey code = index >= kFirstFunction
                      ? static_cast<VTermKey>(VTERM_KEY_FUNCTION(index - kFirstFunction + 1))
                      : kKeys[index];
  impl_->output_at_send = impl_->output.size();
  // The emulator's output callback writes the key's bytes to the program.
  vterm_keyboard_key(impl_->vt, code, VTERM_MOD_NONE);
}

bool Terminal::WaitFor(const std::function<bool()>& done, int timeout_ms) {
  Impl& s = *impl_;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // Tested before any reading, so a condition that already holds returns at once.
    if (done()) return true;
    s.Reap();
    if (s.exited || s.master_closed) {
      s.Drain();
      if (!s.exited) {
        // The terminal is gone; wait for the child itself within the time.
        while (!s.exited && MillisecondsLeft(deadline) > 0) {
          s.Reap();
          if (!s.exited) {
            // With the terminal closed ReadOnce returns immediately, so a poll on no descriptors
            // serves as a 10 ms sleep between checks.
            pollfd none{-1, 0, 0};
            poll(&none, 0, 10);
          }
        }
      }
      // Asked again after draining, because the last bytes may be what made it true.
      return done();
    }
    int left = MillisecondsLeft(deadline);
    if (left == 0) return done();
    // A short cap on each poll so that an exit without output is noticed.
    s.ReadOnce(left < 50 ? left : 50);
  }
}

// Rows are joined by newlines, so text that wraps onto the next row is not found as one piece.
bool Terminal::WaitForText(std::string_view utf8, int timeout_ms) {
  std::string wanted(utf8);
  return WaitFor([&] { return ScreenText().find(wanted) != std::string::npos; }, timeout_ms);
}

bool Terminal::WaitForCursor(int column, int row, int timeout_ms) {
  return WaitFor([&] { return Cursor() == std::make_pair(column, row); }, timeout_ms);
}

void Terminal::Settle(int quiet_ms) {
  Impl& s = *impl_;
  auto deadline = Clock::now() + std::chrono::milliseconds(10000);
  while (MillisecondsLeft(deadline) > 0) {
    s.Reap();
    if (s.exited) {
      s.Drain();
      return;
    }
    // Each arrival starts a new quiet period; the ten-second deadline bounds a program that never
    // falls silent.
    if (!s.ReadOnce(quiet_ms)) return;
  }
}

bool Terminal::WaitForExit(int timeout_ms) {
  // The loop that sees the exit also drains the pty before returning, so the final screen can be
  // read straight away.
  return WaitFor([this] { return impl_->exited; }, timeout_ms);
}

bool Terminal::Exited() const {
  // Does not look at the child itself: this is what the last waiting call or Settle found out.
  return impl_->exited;
}

bool Terminal::EchoOn() const {
  termios mode{};
  // The master reads back the mode the program set on its side.
  return impl_->master >= 0 && tcgetattr(impl_->master, &mode) == 0 && (mode.c_lflag & ECHO) != 0;
}

int Terminal::ExitCode() const {
  if (!impl_->exited || !WIFEXITED(impl_->status)) return -1;
  return WEXITSTATUS(impl_->status);
}

int Terminal::ExitSignal() const {
  if (!impl_->exited || !WIFSIGNALED(impl_->status)) return 0;
  return WTERMSIG(impl_->status);
}

pid_t Terminal::Pid() const {
  return impl_->pid;
}

void Terminal::Kill(int signal) {
  if (impl_->pid > 0 && !impl_->exited) kill(impl_->pid, signal);
}

void Terminal::Hangup() {
  if (impl_->master >= 0) {
    close(impl_->master);
    // With -1 here, later sends, resizes and echo checks skip the closed descriptor, while WaitFor
    // can still wait for the child.
    impl_->master = -1;
  }
  impl_->master_closed = true;
}

void Terminal::Resize(int columns, int rows) {
  Impl& s = *impl_;
  s.columns = columns;
  s.rows = rows;
  // Output not yet read is laid out at the new size, so call Settle first if the old layout
  // matters.
  vterm_set_size(s.vt, rows, columns);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  if (s.master >= 0) ioctl(s.master, TIOCSWINSZ, &size);
}

void Terminal::Pause(int milliseconds) {
  // The condition never holds, so this reads until the time is up, or returns sooner once the
  // child has exited.
  WaitFor([] { return false; }, milliseconds);
}

Cell Terminal::CellAt(int column, int row) const {
  Cell result;
  // Outside the screen the answer is a default blank cell, not an error.
  if (column < 1 || row < 1 || column > impl_->columns || row > impl_->rows) return result;
  VTermScreenCell cell{};
  VTermPos pos{row - 1, column - 1};
  if (!vterm_screen_get_cell(impl_->screen, pos, &cell)) return result;
  // An erased cell holds 0 and reads as a blank. Only the first code point is kept, so combining
  // marks are dropped.
  result.ch = cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
  result.fg = PaletteIndex(cell.fg, true);
  result.bg = PaletteIndex(cell.bg, false);
  result.bold = cell.attrs.bold != 0;
  return result;
}

std::string Terminal::RowText(int row) const {
  std::string text;
  // One glyph per column, trailing blanks included. Byte offsets match columns only while the row
  // is plain ASCII.
  for (int column = 1; column <= impl_->columns; ++column) text += Utf8(CellAt(column, row).ch);
  return text;
}

std::string Terminal::ScreenText() const {
  std::string text;
  for (int row = 1; row <= impl_->rows; ++row) {
    if (row > 1) text += '\n';
    text += RowText(row);
  }
  return text;
}

std::pair<int, int> Terminal::Cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(impl_->vt), &pos);
  return {pos.col + 1, pos.row + 1};
}

int Terminal::Columns() const {
  return impl_->columns;
}

int Terminal::Rows() const {
  return impl_->rows;
}

size_t Terminal::OutputAtLastKey() const {
  return impl_->output_at_send;
}

const std::string& Terminal::Output() const {
  return impl_->output;
}

}  // namespace e2e
