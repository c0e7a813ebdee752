// The console on a POSIX terminal: raw mode, a model of the screen, and only
// the changed cells sent, before every wait for input. The terminal is taken
// at the first thing shown or read, so that an end before any screen leaves
// it exactly as it was, and messages before it are written in its own mode.
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "platform/console.h"
#include "platform/console_host.h"
#include "platform/console_locale.h"
#include "platform/console_rules.h"
#include "platform/keys.h"
#include "platform/posix_extras.h"
#include "platform/screen.h"

namespace mw {
namespace {

// How long the rest of a key's sequence may take, byte after byte, before
// what came is taken as typed (a lone Esc) or dropped: longer than a slow
// link's jitter. A read key waits longer, since a lone Esc names nothing there.
constexpr int kLineEscapeDelayMs = 500;
constexpr int kKeyEscapeDelayMs = 1000;
// The longest wait for the terminal to say where its cursor is, asked only
// where the program must go on from a place it does not know.
constexpr int kCursorReportWaitMs = 200;
// The fewest rows: the screen is the top 24 rows of a terminal of 24.
constexpr int kRowsMin = kScreenRows - 1;
// A byte read gives at most one key byte, and a pending Esc one more, so a
// read of this size never overflows a queue with this much room.
constexpr std::size_t kReadChunk = 128;
static_assert(kKeyQueueMax >= 2 * (kReadChunk + 1), "the key queue holds more than one read");
constexpr std::string_view kAskCursor = "\x1b[6n";
// From a signal handler, where the cursor position cannot be formatted: keep
// the cursor where it is (DECSC/DECRC around the margin reset, which moves it).
constexpr std::string_view kSignalReset =
    "\x1b"
    "7\x1b[r\x1b"
    "8\x1b[0m\x1b(B\x1b[?25h";

struct ConsoleState {
  bool initialised = false;
  termios user_mode{};
  termios raw_mode{};
  Screen screen;
  TerminalView view;
  RenderSettings settings;
  KeyDecoder decoder;
  LocaleGlyphs locale_glyphs;
  unsigned char typed_high[128] = {};
  bool taken = false;           // raw mode entered: something was shown or read
  bool position_known = false;  // the screen's place is known (a clear, a move)
  bool too_small = false;       // resized below the screen: one line says so
  // Below a child, that line stands on a row of its own: the cursor's, or
  // the one under it.
  bool notice_shown = false;
  bool notice_below = false;
  bool gone = false;  // a write found the terminal gone
  int wake_read = -1;
  struct sigaction old_interrupt {};
  struct sigaction old_resize {};
  struct sigaction old_ending[4] = {};
};

ConsoleState g_console;
// A whole-screen render goes out with one write.
char g_output_bytes[kRenderMax];
OutputBuffer g_output;

// Shared with the signal handlers.
volatile sig_atomic_t g_break_signalled = 0;
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_raw_active = 0;
volatile sig_atomic_t g_wake_write = -1;

void WriteTerminal(const char* bytes, std::size_t length) {
  while (length > 0) {
    ssize_t written = write(STDOUT_FILENO, bytes, length);
    if (written > 0) {
      bytes += written;
      length -= static_cast<std::size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno == EAGAIN) {
      pollfd out{STDOUT_FILENO, POLLOUT, 0};
      if (poll(&out, 1, 1000) > 0) continue;
    }
    // The terminal has gone; the next read says so.
    g_console.gone = true;
    return;
  }
}

void DrainOutput(OutputBuffer& out) {
  WriteTerminal(out.bytes, out.length);
  out.length = 0;
}

void FlushOutput() {
  DrainOutput(g_output);
}

void Present() {
  if (!g_console.initialised || !g_console.taken || g_console.too_small) return;
  RenderScreen(g_console.screen, g_console.view, g_console.settings, g_output);
  FlushOutput();
}

void SetRawMode(bool raw) {
  // Marked raw before it is, so that a signal in between still restores.
  if (raw) g_raw_active = 1;
  tcsetattr(STDIN_FILENO, TCSANOW, raw ? &g_console.raw_mode : &g_console.user_mode);
  if (!raw) g_raw_active = 0;
}

void WakeReader() {
  int saved = errno;
  if (g_wake_write >= 0) {
    char byte = 0;
    ssize_t ignored = write(g_wake_write, &byte, 1);
    (void)ignored;
  }
  errno = saved;
}

void OnInterrupt(int) {
  g_break_signalled = 1;
  WakeReader();
}

void OnResize(int) {
  g_resized = 1;
  WakeReader();
}

void OnTerminate(int signal_number) {
  if (g_raw_active) {
    tcsetattr(STDIN_FILENO, TCSANOW, &g_console.user_mode);
    ssize_t ignored = write(STDOUT_FILENO, kSignalReset.data(), kSignalReset.size());
    (void)ignored;
  }
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal_number, &fallback, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal_number);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(signal_number);
}

void InstallHandler(int signal_number, void (*handler)(int), struct sigaction& old) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocking poll must see EINTR
  sigaction(signal_number, &action, &old);
}

// Signals whose handler gives the terminal back before the program ends.
// Faults such as SIGSEGV are left to their default, or to a sanitizer's
// report.
constexpr int kTerminalResetSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGABRT};
static_assert(std::size(kTerminalResetSignals) == std::size(ConsoleState{}.old_ending));

void InstallHandlers() {
  InstallHandler(SIGINT, OnInterrupt, g_console.old_interrupt);
  InstallHandler(SIGWINCH, OnResize, g_console.old_resize);
  for (std::size_t i = 0; i < std::size(kTerminalResetSignals); ++i) {
    InstallHandler(kTerminalResetSignals[i], OnTerminate, g_console.old_ending[i]);
  }
}

void RemoveHandlers() {
  sigaction(SIGINT, &g_console.old_interrupt, nullptr);
  sigaction(SIGWINCH, &g_console.old_resize, nullptr);
  for (std::size_t i = 0; i < std::size(kTerminalResetSignals); ++i) {
    sigaction(kTerminalResetSignals[i], &g_console.old_ending[i], nullptr);
  }
}

bool OpenWakePipe() {
  int ends[2];
  if (!OpenPipeClosedOnExec(ends, true)) return false;
  g_console.wake_read = ends[0];
  g_wake_write = ends[1];
  return true;
}

void CloseWakePipe() {
  int write_end = g_wake_write;
  g_wake_write = -1;
  if (write_end >= 0) close(write_end);
  if (g_console.wake_read >= 0) close(g_console.wake_read);
  g_console.wake_read = -1;
}

void EmptyWakePipe() {
  char bytes[64];
  while (read(g_console.wake_read, bytes, sizeof bytes) > 0) {
  }
}

long long NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Feeds what the terminal has sent; false when it has gone.
bool ReadTerminal() {
  unsigned char bytes[kReadChunk];
  ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
  if (count < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (count <= 0) return false;
  for (ssize_t i = 0; i < count && !g_console.decoder.break_seen; ++i) {
    FeedKeyByte(g_console.decoder, bytes[i], ConsoleKeys());
  }
  return true;
}

// Asks the terminal where its cursor is; keys typed meanwhile are kept.
void LearnCursor(int& column, int& row) {
  KeyDecoder& decoder = g_console.decoder;
  decoder.want_cursor_report = true;
  decoder.cursor_reported = false;
  WriteTerminal(kAskCursor.data(), kAskCursor.size());
  long long deadline = NowMs() + kCursorReportWaitMs;
  while (!decoder.cursor_reported) {
    long long left = deadline - NowMs();
    if (left <= 0) break;
    pollfd input{STDIN_FILENO, POLLIN, 0};
    int ready = poll(&input, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (input.revents & POLLIN) == 0 || !ReadTerminal()) break;
  }
  // Without an answer the cursor is taken to be on the last row, so that
  // going on scrolls rather than writes over anything; an answer that comes
  // later is still taken for one, not for keys.
  column = decoder.cursor_reported ? decoder.report_column : 1;
  row = decoder.cursor_reported ? decoder.report_row : g_console.view.height;
}

// The terminal's rows as it now says; false when it does not tell.
bool ReadTerminalRows(int& columns, int& rows) {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0) return false;
  columns = size.ws_col;
  rows = size.ws_row < kTerminalRowsMax ? size.ws_row : kTerminalRowsMax;
  return true;
}

void FitTerminalRows(int rows) {
  g_console.view.height = rows;
  FitScreenRows(g_console.screen, rows);
}

// Where the cursor stands unknown (after a child, or writing before any
// clear): the screen goes on from there, below what the terminal shows.
void GoOnBelowWhatIsShown() {
  int column = 1;
  int row = 1;
  LearnCursor(column, row);
  ForgetScreen(g_console.screen, column, row);  // clamps
  PlaceBelowChild(g_console.view, g_console.screen, row);
  g_console.position_known = true;
}

void TakeTerminal() {
  if (g_console.taken) return;
  SetRawMode(true);
  g_console.taken = true;
}

void KnowPosition() {
  TakeTerminal();
  g_console.position_known = true;
}

void GoOnFromCursor() {
  TakeTerminal();
  if (!g_console.position_known) GoOnBelowWhatIsShown();
}

// A clear of the whole terminal with only `line` on it.
void ShowAlone(std::string_view line) {
  AppendOutput(g_output, "\x1b[0m\x1b(B\x1b[H\x1b[2J");
  AppendOutput(g_output, line);
  FlushOutput();
  ForgetTerminal(g_console.view);
}

bool RowIsEmpty(const Screen& screen, int row) {
  for (const Cell& cell : screen.cells[row - 1]) {
    if (cell.set && cell.glyph != ' ') return false;
  }
  return true;
}

// Below a child, what it wrote stays: the line goes on the cursor's row when
// the program put nothing there, else on the row under it.
void ShowBelowChild(std::string_view line) {
  ConsoleState& console = g_console;
  if (!console.notice_shown) {
    console.notice_below = !RowIsEmpty(console.screen, console.screen.row);
    console.notice_shown = true;
    if (console.notice_below) AppendOutput(g_output, "\r\n");
  }
  AppendOutput(g_output, "\x1b[0m\x1b(B\r");
  AppendOutput(g_output, line);
  AppendOutput(g_output, "\x1b[K");
  FlushOutput();
  ForgetTerminal(console.view);
}

// The line taken away again, the cursor back on the screen's cursor row.
void TakeNoticeAway() {
  ConsoleState& console = g_console;
  if (!console.notice_shown) return;
  AppendOutput(g_output, "\r\x1b[K");
  if (console.notice_below) AppendOutput(g_output, "\x1b[A");
  FlushOutput();
  console.notice_shown = false;
}

// After SIGWINCH: while the terminal is smaller than the screen, one line
// says so; once it is big enough the screen is drawn again from its cells.
// Below a child's output nothing of it is cleared: the line stands on a row
// of its own, and the screen's own cells go back where the terminal now
// shows them (only what the program put there is drawn again).
void TakeResize() {
  g_resized = 0;
  int columns = 0;
  int rows = 0;
  if (!ReadTerminalRows(columns, rows)) return;
  ConsoleState& console = g_console;
  console.too_small = columns < kScreenColumns || rows < kRowsMin;
  if (console.too_small) {
    Text<kTextMax> line;
    SayTooSmall(columns, rows, kScreenColumns, kRowsMin, line);
    if (console.view.below_child) {
      ShowBelowChild(View(line));
    } else {
      ShowAlone(View(line));
    }
    return;
  }
  if (console.view.below_child) {
    TakeNoticeAway();
    // A screen of 24 rows below the child: its first row goes, not its last.
    const int shown = ShownScreenRows(rows);
    if (console.screen.row > shown) ShiftScreenRows(console.screen, shown - console.screen.row);
    FitTerminalRows(rows);
    int column = 1;
    int row = 1;
    LearnCursor(column, row);
    PlaceBelowChild(console.view, console.screen, row);
    return;
  }
  FitTerminalRows(rows);
  ShowAlone("");
  console.view.top = 1;
}

void ResetDecoder() {
  g_console.decoder = KeyDecoder{};
  g_console.decoder.utf8 = g_console.settings.utf8;
  if (!g_console.settings.utf8) g_console.decoder.typed_high = g_console.typed_high;
}

// Ctrl-Break: what was typed ahead goes, and the decoder starts afresh.
HostWait TakeBreak() {
  ResetDecoder();
  g_break_signalled = 0;
  return HostWait::kBreak;
}

// As cfmakeraw: bytes as typed, Ctrl-C a byte, no output processing (line
// ends are written as CR LF by the console itself).
termios MakeRawMode(const termios& user) {
  termios raw = user;
  raw.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

ConsoleStart CheckTerminal() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fputs("Standard input and output must be a terminal.\n", stderr);
    return ConsoleStart::kNoTerminal;
  }
  // A terminal that does not tell its size (0 x 0) is taken as 80 x 25.
  int columns = kScreenColumns;
  int rows = kScreenRows;
  if (ReadTerminalRows(columns, rows) && (columns < kScreenColumns || rows < kRowsMin)) {
    Text<kTextMax> line;
    SayTooSmall(columns, rows, kScreenColumns, kRowsMin, line);
    std::fprintf(stderr, "%s\n", CString(line));
    return ConsoleStart::kTooSmall;
  }
  FitTerminalRows(rows);
  if (tcgetattr(STDIN_FILENO, &g_console.user_mode) != 0) {
    std::fputs("Standard input must be a terminal.\n", stderr);
    return ConsoleStart::kNoTerminal;
  }
  return ConsoleStart::kReady;
}

void AppendCursorMove(int column, int row) {
  AppendTerminalMove(g_output, column, g_console.view.top + row - 1);
}

}  // namespace

HostWait WaitForHostKey(KeyWait wait) {
  ConsoleState& console = g_console;
  if (!console.initialised) return HostWait::kGone;
  TakeTerminal();
  for (;;) {
    if (console.gone) return HostWait::kGone;
    if (g_break_signalled || console.decoder.break_seen) return TakeBreak();
    if (g_resized) TakeResize();
    // Keys wait while the screen cannot be seen.
    bool queued = ConsoleKeys().count > 0 && !console.too_small;
    // What is not read stays with the terminal rather than being dropped here.
    if (queued && kKeyQueueMax - ConsoleKeys().count < kReadChunk + 1) return HostWait::kKey;
    int timeout = -1;
    if (queued) {
      timeout = 0;  // only take in what is there, so that a Ctrl-C typed ahead counts
    } else {
      Present();
      if (KeyDecoderWaiting(console.decoder)) {
        timeout = wait == KeyWait::kKey ? kKeyEscapeDelayMs : kLineEscapeDelayMs;
      }
    }
    pollfd inputs[2] = {{STDIN_FILENO, POLLIN, 0}, {console.wake_read, POLLIN, 0}};
    int ready = poll(inputs, 2, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return HostWait::kGone;
    }
    if (ready == 0) {
      if (queued) return HostWait::kKey;
      ExpireKeyDecoder(console.decoder, ConsoleKeys());
      continue;
    }
    if (inputs[1].revents != 0) EmptyWakePipe();
    if (inputs[0].revents & POLLIN) {
      if (!ReadTerminal()) return HostWait::kGone;
    } else if (inputs[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      return HostWait::kGone;
    }
  }
}

void EraseEcho(std::size_t count) {
  TakeBackCells(g_console.screen, count);
}

ConsoleStart InitConsole() {
  if (g_console.initialised) return ConsoleStart::kReady;
  ConsoleStart start = CheckTerminal();
  if (start != ConsoleStart::kReady) return start;
  if (!OpenWakePipe()) {
    std::fputs("The console cannot be set up.\n", stderr);
    return ConsoleStart::kNoTerminal;
  }
  g_output = OutputBuffer{g_output_bytes, sizeof g_output_bytes, 0, DrainOutput, false};
  const char* term = getenv("TERM");
  ConsoleState& console = g_console;
  console.settings.profile = &FindTerminalProfile(term != nullptr ? term : "");
  LocaleCharset charset = ReadLocaleCharset();
  console.settings.utf8 = charset.utf8;
  console.settings.locale = nullptr;
  if (!charset.utf8) {
    BuildLocaleGlyphs(charset.name, console.locale_glyphs, console.typed_high);
    console.settings.locale = &console.locale_glyphs;
  }
  ResetDecoder();
  ResetConsoleInput();
  console.gone = false;
  console.taken = false;
  console.position_known = false;
  console.too_small = false;
  g_break_signalled = 0;
  g_resized = 0;
  console.screen.colour = CellColour{};  // the terminal's own colours
  ForgetScreen(console.screen, 1, 1);
  ForgetTerminal(console.view);
  console.view.top = 1;
  console.view.below_child = false;
  console.raw_mode = MakeRawMode(console.user_mode);
  InstallHandlers();
  console.initialised = true;
  static bool exit_hook = false;
  if (!exit_hook) exit_hook = std::atexit(RestoreConsole) == 0;
  return ConsoleStart::kReady;
}

void RestoreConsole() {
  if (!g_console.initialised) return;
  if (g_console.taken) {
    Present();
    AppendOutput(g_output, "\x1b[0m\x1b[r");  // the margin reset moves the cursor home
    AppendCursorMove(g_console.screen.column, g_console.screen.row);
    AppendOutput(g_output, "\x1b[?25h");
    FlushOutput();
    SetRawMode(false);
  }
  RemoveHandlers();
  CloseWakePipe();
  g_console.initialised = false;
}

void ClearScreen() {
  if (!g_console.initialised) return;
  KnowPosition();
  ClearScreenCells(g_console.screen);
}

void MoveCursor(int column, int row) {
  if (!g_console.initialised) return;
  KnowPosition();
  PlaceCursor(g_console.screen, column, row);
}

void SetForegroundColour(int colour) {
  SetScreenForeground(g_console.screen, colour);
}

void WriteText(std::string_view text) {
  if (!g_console.initialised) return;
  GoOnFromCursor();
  WriteScreenText(g_console.screen, text);
}

void EndLine() {
  if (!g_console.initialised) return;
  GoOnFromCursor();
  EndScreenLine(g_console.screen);
}

void PutScreenImage(const unsigned char (&image)[kScreenImageBytes]) {
  if (!g_console.initialised) return;
  KnowPosition();
  PutScreenCells(g_console.screen, image);
}

void SuspendConsole() {
  if (!g_console.initialised || !g_console.taken) return;
  Present();
  AppendOutput(g_output, "\x1b[0m");
  FlushOutput();
  g_console.view.colour_known = false;
  SetRawMode(false);
}

void ResumeConsole() {
  if (!g_console.initialised || !g_console.taken) return;
  SetRawMode(true);
  // The child may have seen a resize that this process has not taken yet.
  g_resized = 0;
  int columns = 0;
  int rows = 0;
  if (ReadTerminalRows(columns, rows)) {
    // Left too small: the next wait says so below what the child wrote, and
    // goes on there once the terminal grows.
    if (columns < kScreenColumns || rows < kRowsMin) {
      g_resized = 1;
    } else {
      FitTerminalRows(rows);
    }
  }
  // What the child left stays; writing goes on from where its cursor is.
  GoOnBelowWhatIsShown();
}

void DropHostInput() {
  if (!g_console.initialised) return;
  tcflush(STDIN_FILENO, TCIFLUSH);
  // Half a sequence or a character would join the next key typed.
  ResetDecoder();
}

}  // namespace mw
