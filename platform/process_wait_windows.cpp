// A child run for its end on Windows: Ctrl-C and Ctrl-Break are the child's
// while it runs; closing the console is noted and waited out.
#include <windows.h>

#include <cstring>

#include "platform/file_system.h"
#include "platform/process.h"

namespace mw {
namespace {

// Windows has no signal numbers of its own; these are POSIX's.
constexpr int kInterrupt = 2;
constexpr int kHangup = 1;

// Windows runs a control handler on a thread of its own, so both flags are written with
// interlocked calls.
volatile LONG g_held = 0;
volatile LONG g_child_runs = 0;

Text<kTextMax> g_program;
Text<kTextMax> g_folder;
// Path and argument take at most kTextMax bytes each; the two quotes, the blank and the closing
// zero need 4 of the 8 bytes more.
char g_command_line[2 * kTextMax + 8];

BOOL WINAPI NoteControl(DWORD event) {
  bool key = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
  // TRUE means handled: the default handler, which would end this process, is not reached, and the
  // wait for the child goes on.
  if (key && g_child_runs) return TRUE;
  InterlockedCompareExchange(&g_held, key ? kInterrupt : kHangup, 0);
  return TRUE;
}

}  // namespace

void HoldEndingSignals() {
  SetConsoleCtrlHandler(NoteControl, TRUE);
}

int HeldSignal() {
  return static_cast<int>(g_held);
}

void EndByHeldSignal(int signal_number) {
  // An interrupt, 2, ends as exit code 130.
  ExitProcess(static_cast<UINT>(128 + signal_number));
}

ProgramEnd RunProgramForEnd(std::string_view path, std::string_view argument,
                            std::string_view folder) {
  ProgramEnd end;
  if (!FindProgram(path, g_program) || argument.size() > kTextMax) return end;
  if (!ToHostPath(folder, g_folder)) return end;
  std::size_t put = 0;
  // Quotes keep a path with blanks one word; the argument follows unquoted, so a C run-time in the
  // child splits "a b" in two.
  g_command_line[put++] = '"';
  std::memcpy(g_command_line + put, g_program.bytes, g_program.length);
  put += g_program.length;
  g_command_line[put++] = '"';
  g_command_line[put++] = ' ';
  std::memcpy(g_command_line + put, argument.data(), argument.size());
  put += argument.size();
  g_command_line[put] = '\0';
  STARTUPINFOA startup;
  std::memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child;
  std::memset(&child, 0, sizeof child);
  InterlockedExchange(&g_child_runs, 1);
  // A null folder starts the child in this process's current one.
  const char* start_in = g_folder.length > 0 ? CString(g_folder) : nullptr;
  if (CreateProcessA(CString(g_program), g_command_line, nullptr, nullptr, TRUE, 0, nullptr,
                     start_in, &startup, &child)) {
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD code = 0;
    // The child counts as started only once its exit code could be read.
    end.started = GetExitCodeProcess(child.hProcess, &code) != 0;
    end.exit_code = static_cast<int>(code);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
  }
  InterlockedExchange(&g_child_runs, 0);
  return end;
}

}  // namespace mw
