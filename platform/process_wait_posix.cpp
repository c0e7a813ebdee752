// A child run for its end, with the ending signals held, on a POSIX host.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_system.h"
#include "platform/process.h"

namespace mw {
namespace {

// The signals HoldEndingSignals notes, and a child gets back as defaults.
constexpr int kHeldSignals[] = {SIGHUP, SIGTERM, SIGINT, SIGQUIT};
// Shared by both sides of the fork: StartChild ends with it when chdir or execv fails, and
// RunProgramForEnd takes an exit code of 127 as never started.
constexpr int kCannotStart = 127;

volatile sig_atomic_t g_held = 0;
volatile sig_atomic_t g_child_runs = 0;

void NoteSignal(int signal_number) {
  // The terminal's keys reach the child as well, and are its to answer.
  if (g_child_runs && (signal_number == SIGINT || signal_number == SIGQUIT)) return;
  // The first signal wins and g_held is not cleared again, so a SIGTERM after a SIGHUP still
  // leaves SIGHUP to be reported.
  if (g_held == 0) g_held = signal_number;
}

Text<kTextMax> g_program;
Text<kTextMax> g_argument;
Text<kTextMax> g_folder;
char g_started_in[4096];

// A program found relative to the caller's folder is looked for there, not
// in the child's.
bool MakeAbsolute(Text<kTextMax>& path) {
  if (path.length > 0 && path.bytes[0] == '/') return true;
  if (getcwd(g_started_in, sizeof g_started_in) == nullptr) return false;
  // Copied first because Assign overwrites path: "bin/tool" with "/home" as the current folder
  // becomes "/home/bin/tool".
  Text<kTextMax> relative = path;
  return Assign(path, g_started_in) && AppendChar(path, '/') && Append(path, View(relative));
}

[[noreturn]] void StartChild() {
  if (g_folder.length > 0 && chdir(CString(g_folder)) != 0) _exit(kCannotStart);
  struct sigaction system_default {};
  system_default.sa_handler = SIG_DFL;
  sigemptyset(&system_default.sa_mask);
  for (int signal_number : kHeldSignals) sigaction(signal_number, &system_default, nullptr);
  sigaction(SIGXFSZ, &system_default, nullptr);
  char* arguments[] = {g_program.bytes, g_argument.bytes, nullptr};
  execv(g_program.bytes, arguments);
  _exit(kCannotStart);
}

}  // namespace

void HoldEndingSignals() {
  struct sigaction note {};
  note.sa_handler = NoteSignal;
  sigemptyset(&note.sa_mask);
  // sa_flags stays zero, without SA_RESTART, so a noted signal breaks waitpid off with EINTR and
  // RunProgramForEnd gets its chance to pass it on.
  for (int signal_number : kHeldSignals) sigaction(signal_number, &note, nullptr);
}

int HeldSignal() {
  return g_held;
}

void EndByHeldSignal(int signal_number) {
  struct sigaction system_default {};
  system_default.sa_handler = SIG_DFL;
  sigemptyset(&system_default.sa_mask);
  sigaction(signal_number, &system_default, nullptr);
  // With the default action back, the signal itself ends the process and the parent sees a death
  // by signal; _exit runs only if raise returns.
  raise(signal_number);
  _exit(128 + signal_number);
}

ProgramEnd RunProgramForEnd(std::string_view path, std::string_view argument,
                            std::string_view folder) {
  ProgramEnd end;
  if (!FindProgram(path, g_program) || !MakeAbsolute(g_program)) return end;
  if (!Assign(g_argument, argument) || !ToHostPath(folder, g_folder)) return end;
  // Set before fork, so that a Ctrl-C is left to the child from its first moment.
  g_child_runs = 1;
  pid_t child = fork();
  if (child == 0) StartChild();
  if (child < 0) {
    g_child_runs = 0;
    return end;
  }
  int passed_on = 0;
  int status = 0;
  for (;;) {
    if (waitpid(child, &status, 0) == child) break;
    if (errno != EINTR) break;
    // Any handled signal can interrupt the wait; passed_on keeps the held one from being sent
    // twice.
    if (g_held != 0 && g_held != passed_on) {
      passed_on = g_held;
      kill(child, passed_on);
    }
  }
  g_child_runs = 0;
  if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotStart) return end;
  end.started = true;
  // A child ended by SIGTERM, 15, gives 143.
  end.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return end;
}

}  // namespace mw
