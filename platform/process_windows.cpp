// Child programs on Windows: as on DOS, a child is handed its command line as
// one string and splits it into words itself, so a tail goes over exactly
// as it stands, never through a shell. A piped child's arguments are quoted
// so that its C run-time gives each back whole.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/file_system.h"
#include "platform/process.h"

namespace mw {
namespace {

// The program path in quotes, a blank, and the tail.
constexpr std::size_t kCommandLineMax = 1 + kTextMax + 1 + 1 + kTextMax + 1;
static_assert(kCommandLineMax == 514, "quotes, blank and zero around a path and a tail");
// Room for every argument of a piped child quoted, each backslash doubled,
// and a blank between.
constexpr std::size_t kQuotedLineMax = 8192;
// A found program's full path.
constexpr DWORD kFoundMax = MAX_PATH;
static_assert(kFoundMax > kTextMax, "a found path that fits a text fits the search's buffer");
constexpr std::size_t kReadChunk = 4096;
// How often the pipes are looked at while a piped child runs.
constexpr DWORD kDrainIntervalMs = 10;

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// A DOS program's tail is kept apart from its name; here both share one
// string, so a tail that starts with a word needs a blank before it.
bool MakeCommandLine(std::string_view path, std::string_view tail,
                     char (&command_line)[kCommandLineMax]) {
  if (path.size() > kTextMax || tail.size() > kTextMax) return false;
  std::size_t put = 0;
  command_line[put++] = '"';
  std::memcpy(command_line + put, path.data(), path.size());
  put += path.size();
  command_line[put++] = '"';
  if (!tail.empty() && !IsBlank(tail.front())) command_line[put++] = ' ';
  if (!tail.empty()) std::memcpy(command_line + put, tail.data(), tail.size());
  put += tail.size();
  command_line[put] = '\0';
  return true;
}

struct QuotedLine {
  char bytes[kQuotedLineMax] = {};
  std::size_t length = 0;
  bool whole = true;
};

void Put(QuotedLine& line, char c) {
  if (line.length + 1 >= kQuotedLineMax) {
    line.whole = false;
    return;
  }
  line.bytes[line.length++] = c;
  line.bytes[line.length] = '\0';
}

void PutRepeated(QuotedLine& line, char c, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) Put(line, c);
}

// Quoted so that the child's C run-time gives back exactly `argument`: a
// backslash is doubled only where a quote follows it.
void PutArgument(QuotedLine& line, std::string_view argument) {
  if (line.length > 0) Put(line, ' ');
  Put(line, '"');
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    PutRepeated(line, '\\', c == '"' ? 2 * backslashes + 1 : backslashes);
    backslashes = 0;
    Put(line, c);
  }
  PutRepeated(line, '\\', 2 * backslashes);
  Put(line, '"');
}

// The status channel is named by its handle's number: a child's C run-time
// has no descriptor for an inherited pipe.
bool MakeQuotedLine(const PipedChild& child, HANDLE status, QuotedLine& line) {
  const char* const* arguments = child.arguments;
  if (arguments == nullptr || arguments[0] == nullptr) return false;
  PutArgument(line, arguments[0]);
  if (child.status_option != nullptr) {
    char room[kDecimalMax];
    std::string_view digits = FormatDecimal(reinterpret_cast<std::uintptr_t>(status), room);
    PutArgument(line, child.status_option);
    PutArgument(line, digits);
  }
  for (std::size_t i = 1; arguments[i] != nullptr; ++i) {
    if (i >= kPipedArgumentsMax) return false;
    PutArgument(line, arguments[i]);
  }
  return line.whole;
}

struct Pipe {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
};

// The child inherits the writing end only.
bool OpenPipe(Pipe& pipe) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  if (!CreatePipe(&pipe.read, &pipe.write, &inherit, 0)) return false;
  SetHandleInformation(pipe.read, HANDLE_FLAG_INHERIT, 0);
  return true;
}

void CloseEnd(HANDLE& handle) {
  if (handle != nullptr) CloseHandle(handle);
  handle = nullptr;
}

void ClosePipe(Pipe& pipe) {
  CloseEnd(pipe.read);
  CloseEnd(pipe.write);
}

struct Drain {
  HANDLE& pipe;
  ByteSink sink;
};

// Exit code of a child ended because its output was no longer wanted.
constexpr UINT kNotWantedExit = 1;

// Takes what waits in the pipe; closes it once its writer has gone, or once
// no more is wanted, when the child is ended too.
void DrainSome(Drain& drain, HANDLE process) {
  static char buffer[kReadChunk];
  for (;;) {
    DWORD waiting = 0;
    if (!PeekNamedPipe(drain.pipe, nullptr, 0, nullptr, &waiting, nullptr)) {
      CloseEnd(drain.pipe);
      return;
    }
    if (waiting == 0) return;
    DWORD got = 0;
    if (!ReadFile(drain.pipe, buffer, sizeof buffer, &got, nullptr) || got == 0) {
      CloseEnd(drain.pipe);
      return;
    }
    if (!drain.sink.take(drain.sink.context, buffer, got)) {
      TerminateProcess(process, kNotWantedExit);
      CloseEnd(drain.pipe);
      return;
    }
  }
}

// Reads the pipes until all are closed, so that none can fill and stall the
// child.
void DrainPipes(Drain (&drains)[3], HANDLE process) {
  for (;;) {
    bool open = false;
    for (Drain& drain : drains) {
      if (drain.pipe == nullptr) continue;
      DrainSome(drain, process);
      open = open || drain.pipe != nullptr;
    }
    if (!open) return;
    WaitForSingleObject(process, kDrainIntervalMs);
  }
}

// While a piped child runs, Ctrl-C is its own; this process only survives
// it. (A null handler would be inherited by the child and make it deaf to
// Ctrl-C.)
BOOL WINAPI SurviveBreak(DWORD event) {
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

ChildEnd WaitForChild(const PROCESS_INFORMATION& child) {
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(child.hProcess, &code);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  return {true, true, static_cast<int>(code)};
}

}  // namespace

// As CreateProcess would: the path as given, else the folders of the search
// (the program's own, the current one, the system's, PATH), ".exe" added to a
// name without an extension.
bool FindProgram(std::string_view path, Text<kTextMax>& found) {
  Text<kTextMax> host;
  if (!ToHostPath(path, host) || host.length == 0) return false;
  char full[kFoundMax];
  DWORD length = SearchPathA(nullptr, CString(host), ".exe", kFoundMax, full, nullptr);
  if (length == 0 || length >= kFoundMax) return false;
  DWORD attributes = GetFileAttributesA(full);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return false;
  }
  return Assign(found, std::string_view(full, length));
}

// The C run-time has already split the command line by Windows' rules
// (quotes group words, backslashes before a quote escape it).
bool TakeProgramArgument(int argc, char** argv, Text<kTextMax>& argument) {
  Clear(argument);
  return argc < 2 || argv[1] == nullptr || Assign(argument, argv[1]);
}

ChildEnd RunProgram(std::string_view path, std::string_view tail) {
  Text<kTextMax> found;
  char command_line[kCommandLineMax];
  // A text's 255 bytes fit Windows' command line whole; more would not.
  if (!MakeCommandLine(path, tail, command_line)) return {false, false, -1, false};
  if (!FindProgram(path, found)) return {};
  STARTUPINFOA startup;
  std::memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child;
  std::memset(&child, 0, sizeof child);
  // The child shares the console, the environment and the current folder.
  if (!CreateProcessA(CString(found), command_line, nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &child)) {
    return {};
  }
  return WaitForChild(child);
}

void WriteError(std::string_view text) {
  DWORD put = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()), &put,
            nullptr);
}

// The null device, inherited by a child apart from the console.
HANDLE OpenNullDevice(DWORD access) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE device = CreateFileA("NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                              OPEN_EXISTING, 0, nullptr);
  return device == INVALID_HANDLE_VALUE ? nullptr : device;
}

ChildEnd RunPipedChild(const PipedChild& child) {
  Pipe output;
  Pipe status;
  Pipe error;
  HANDLE null_input = child.apart ? OpenNullDevice(GENERIC_READ) : nullptr;
  HANDLE null_error =
      child.apart && child.error.take == nullptr ? OpenNullDevice(GENERIC_WRITE) : nullptr;
  const bool apart_ready = !child.apart || (null_input != nullptr &&
                                            (child.error.take != nullptr || null_error != nullptr));
  if (!apart_ready || (child.output.take != nullptr && !OpenPipe(output)) ||
      (child.status.take != nullptr && !OpenPipe(status)) ||
      (child.apart && child.error.take != nullptr && !OpenPipe(error))) {
    ClosePipe(output);
    ClosePipe(status);
    ClosePipe(error);
    CloseEnd(null_input);
    CloseEnd(null_error);
    return {};
  }
  ChildEnd end;
  QuotedLine line;
  if (child.program != nullptr && MakeQuotedLine(child, status.write, line)) {
    STARTUPINFOA startup;
    std::memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = child.apart ? null_input : GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output.write != nullptr ? output.write : GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = !child.apart             ? GetStdHandle(STD_ERROR_HANDLE)
                        : error.write != nullptr ? error.write
                                                 : null_error;
    PROCESS_INFORMATION process;
    std::memset(&process, 0, sizeof process);
    SetConsoleCtrlHandler(SurviveBreak, TRUE);
    if (CreateProcessA(child.program, line.bytes, nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &startup, &process)) {
      // Only the child's ends stay open for writing, so the pipes close with it.
      CloseEnd(output.write);
      CloseEnd(status.write);
      CloseEnd(error.write);
      CloseEnd(null_input);
      CloseEnd(null_error);
      Drain drains[] = {
          {output.read, child.output}, {status.read, child.status}, {error.read, child.error}};
      DrainPipes(drains, process.hProcess);
      end = WaitForChild(process);
    }
    SetConsoleCtrlHandler(SurviveBreak, FALSE);
  }
  ClosePipe(output);
  ClosePipe(status);
  ClosePipe(error);
  CloseEnd(null_input);
  CloseEnd(null_error);
  return end;
}

// One after the other: a Windows child inherits every handle made
// inheritable meanwhile, another child's pipe ends among them.
void RunPipedChildren(const PipedChild* children, std::size_t count, ChildEnd* ends) {
  for (std::size_t i = 0; i < count; ++i) ends[i] = {};
  if (count > kPipedChildrenMax) return;
  for (std::size_t i = 0; i < count; ++i) ends[i] = RunPipedChild(children[i]);
}

// The console's close and Ctrl-Break events end a Windows process as before;
// only the POSIX host catches its ending signals.
void FailWritesPastSizeLimit() {}

void CatchEndingSignals() {}

int CaughtSignal() {
  return 0;
}

void EndByCaughtSignal() {}

// A Windows child finds the console without being told.
void NameTerminalFor(const char*) {}

bool ReadEnvironment(const char* variable, Text<kTextMax>& value) {
  const char* found = std::getenv(variable);
  return found != nullptr && Assign(value, found);
}

bool SetChildEnvironment(const char* variable, const char* value) {
  // Both the C library's copy and the process's own, which CreateProcess hands on.
  return _putenv_s(variable, value) == 0 && SetEnvironmentVariableA(variable, value) != 0;
}

}  // namespace mw
