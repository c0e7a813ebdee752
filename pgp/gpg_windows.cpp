// Windows host: gpg.exe started with CreateProcess and pipes, and C run-time
// file descriptors for the files around its output.
#include <windows.h>
// The system's macro would rename the front's ReplaceFile.
#undef ReplaceFile

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pgp/gpg_host.h"

namespace mw::pgp {
namespace {

constexpr std::string_view kStatusFdOption = "--status-fd";
// Room for every argument quoted, each backslash doubled, and a blank between.
constexpr std::size_t kCommandLineMax = 8192;
constexpr std::size_t kReadChunk = 4096;
// How often the pipes are looked at while gpg runs.
constexpr DWORD kDrainIntervalMs = 10;
constexpr int kStandardError = 2;

char g_command_line[kCommandLineMax];

struct CommandLine {
  char* bytes;
  std::size_t length;
  bool whole;
};

void Put(CommandLine& line, char c) {
  if (line.length + 1 >= kCommandLineMax) {
    line.whole = false;
    return;
  }
  line.bytes[line.length++] = c;
  line.bytes[line.length] = '\0';
}

void PutRepeated(CommandLine& line, char c, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) Put(line, c);
}

// Quoted so that the child's C run-time gives back exactly `argument`: a
// backslash is doubled only where a quote follows it.
void PutArgument(CommandLine& line, std::string_view argument) {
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

// gpg for Windows takes the number after --status-fd as a system handle, not
// as a C file descriptor: the front's fd is replaced by the pipe's handle.
bool MakeCommandLine(const char* const* arguments, HANDLE status_handle) {
  CommandLine line{g_command_line, 0, true};
  g_command_line[0] = '\0';
  char handle_number[32];
  std::snprintf(handle_number, sizeof handle_number, "%llu",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(status_handle)));
  bool after_status_option = false;
  for (const char* const* argument = arguments; *argument != nullptr; ++argument) {
    std::string_view word = *argument;
    PutArgument(line, after_status_option ? std::string_view(handle_number) : word);
    after_status_option = word == kStatusFdOption;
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

struct Drain {
  HANDLE pipe;
  ByteSink sink;
};

// Takes what waits in the pipe; closes it once its writer has gone.
void DrainSome(Drain& drain) {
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
    drain.sink.take(drain.sink.context, buffer, got);
  }
}

// Reads both pipes until both are closed, so that neither can fill and stall gpg.
void DrainPipes(Drain* drains, std::size_t count, HANDLE process) {
  for (;;) {
    bool open = false;
    for (std::size_t i = 0; i < count; ++i) {
      if (drains[i].pipe == nullptr) continue;
      DrainSome(drains[i]);
      open = open || drains[i].pipe != nullptr;
    }
    if (!open) return;
    WaitForSingleObject(process, kDrainIntervalMs);
  }
}

// While gpg runs, Ctrl-C is its own; pgp only survives it. (A null handler
// would be inherited by gpg and make it deaf to Ctrl-C.)
BOOL WINAPI SurviveBreak(DWORD event) {
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

int OpenCrt(const char* path, int flags, int mode = 0) {
  return _open(path, flags | _O_BINARY | _O_NOINHERIT, mode);
}

}  // namespace

ChildEnd RunChild(const char* path, const char* const* arguments, ByteSink output,
                  ByteSink status) {
  Pipe out_pipe;
  Pipe status_pipe;
  if ((output.take != nullptr && !OpenPipe(out_pipe)) || !OpenPipe(status_pipe)) {
    CloseEnd(out_pipe.read);
    CloseEnd(out_pipe.write);
    return {};
  }
  ChildEnd end;
  if (MakeCommandLine(arguments, status_pipe.write)) {
    STARTUPINFOA startup;
    std::memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output.take != nullptr ? out_pipe.write : GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION child;
    std::memset(&child, 0, sizeof child);
    SetConsoleCtrlHandler(SurviveBreak, TRUE);
    if (CreateProcessA(path, g_command_line, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                       &child)) {
      CloseEnd(out_pipe.write);
      CloseEnd(status_pipe.write);
      Drain drains[] = {{out_pipe.read, output}, {status_pipe.read, status}};
      DrainPipes(drains, 2, child.hProcess);
      out_pipe.read = drains[0].pipe;
      status_pipe.read = drains[1].pipe;
      WaitForSingleObject(child.hProcess, INFINITE);
      DWORD code = 0;
      GetExitCodeProcess(child.hProcess, &code);
      end = {true, true, static_cast<int>(code)};
      CloseHandle(child.hThread);
      CloseHandle(child.hProcess);
    }
    SetConsoleCtrlHandler(SurviveBreak, FALSE);
  }
  CloseEnd(out_pipe.read);
  CloseEnd(out_pipe.write);
  CloseEnd(status_pipe.read);
  CloseEnd(status_pipe.write);
  return end;
}

bool OpenForReading(const char* path, HostFile& file) {
  file.native = OpenCrt(path, _O_RDONLY);
  return file.native >= 0;
}

long long ReadSome(HostFile& file, void* buffer, std::size_t size) {
  const unsigned int chunk =
      size < kReadChunk * 16 ? static_cast<unsigned int>(size) : kReadChunk * 16;
  return _read(file.native, buffer, chunk);
}

bool WriteAll(HostFile& file, const void* bytes, std::size_t size) {
  const char* next = static_cast<const char*>(bytes);
  while (size > 0) {
    const unsigned int chunk =
        size < kReadChunk * 16 ? static_cast<unsigned int>(size) : kReadChunk * 16;
    const int put = _write(file.native, next, chunk);
    if (put <= 0) return false;
    next += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

bool CloseHostFile(HostFile& file) {
  if (file.native < 0) return true;
  const bool durable = _commit(file.native) == 0;
  const bool closed = _close(file.native) == 0;
  file.native = -1;
  return durable && closed;
}

// No ACL of its own: a new file takes the folder's inherited permissions.
bool CreateTempBeside(std::string_view beside, FileAccess, HostFile& file, Text<kTextMax>& name) {
  if (!Assign(name, beside) || !Append(name, "-XXXXXX")) return false;
  if (_mktemp_s(name.bytes, name.length + 1) != 0) return false;
  file.native = OpenCrt(CString(name), _O_WRONLY | _O_CREAT | _O_EXCL, _S_IREAD | _S_IWRITE);
  return file.native >= 0;
}

bool ReplaceFile(const char* from, const char* to) {
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
}

bool WipeFile(const char* path) {
  const int fd = OpenCrt(path, _O_WRONLY);
  if (fd < 0) return false;
  const long long size = _filelengthi64(fd);
  bool overwritten = size >= 0;
  static const char zeros[kReadChunk] = {};
  HostFile file{fd};
  for (long long left = size; overwritten && left > 0;) {
    const std::size_t chunk =
        left < static_cast<long long>(sizeof zeros) ? static_cast<std::size_t>(left) : sizeof zeros;
    overwritten = WriteAll(file, zeros, chunk);
    left -= static_cast<long long>(chunk);
  }
  overwritten = _commit(fd) == 0 && overwritten;
  _close(fd);
  return DeleteFileA(path) != 0 && overwritten;
}

// Names are already found without regard to case.

void ReportLine(std::string_view first, std::string_view second, std::string_view third,
                std::string_view fourth) {
  HostFile terminal{kStandardError};
  const std::string_view pieces[] = {first, second, third, fourth,
                                     "\n"};  // fd 2 is in text mode: CR LF
  for (std::string_view piece : pieces) WriteAll(terminal, piece.data(), piece.size());
}

}  // namespace mw::pgp
