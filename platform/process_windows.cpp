// Child programs on Windows: as on DOS, a child is handed its command line as
// one string and splits it into words itself, so the tail goes over exactly
// as it stands, never through a shell.
#include <windows.h>

#include <cstring>
#include <string_view>

#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/process.h"

namespace mw {
namespace {

// The program path in quotes, a blank, and the tail.
constexpr std::size_t kCommandLineMax = 1 + kTextMax + 1 + 1 + kTextMax + 1;
static_assert(kCommandLineMax == 514, "quotes, blank and zero around a path and a tail");
// A found program's full path.
constexpr DWORD kFoundMax = MAX_PATH;
static_assert(kFoundMax > kTextMax, "a found path that fits a text fits the search's buffer");

// Kept out of the 32 KiB stack.
char g_command_line[kCommandLineMax];
Text<kTextMax> g_found_program;

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// A DOS program's tail is kept apart from its name; here both share one
// string, so a tail that starts with a word needs a blank before it.
bool MakeCommandLine(std::string_view path, std::string_view tail) {
  if (path.size() > kTextMax || tail.size() > kTextMax) return false;
  std::size_t put = 0;
  g_command_line[put++] = '"';
  std::memcpy(g_command_line + put, path.data(), path.size());
  put += path.size();
  g_command_line[put++] = '"';
  if (!tail.empty() && !IsBlank(tail.front())) g_command_line[put++] = ' ';
  if (!tail.empty()) std::memcpy(g_command_line + put, tail.data(), tail.size());
  put += tail.size();
  g_command_line[put] = '\0';
  return true;
}

}  // namespace

// The C run-time has already split the command line by Windows' rules
// (quotes group words, backslashes before a quote escape it).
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

bool TakeProgramArgument(int argc, char** argv, Text<kTextMax>& argument) {
  Clear(argument);
  return argc < 2 || argv[1] == nullptr || Assign(argument, argv[1]);
}

bool RunProgram(std::string_view path, std::string_view tail) {
  // A text's 255 bytes fit Windows' command line whole.
  if (!FindProgram(path, g_found_program) || !MakeCommandLine(path, tail)) return true;
  STARTUPINFOA startup;
  std::memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child;
  std::memset(&child, 0, sizeof child);

  SuspendConsole();
  // The child shares the console, the environment and the current folder.
  if (CreateProcessA(CString(g_found_program), g_command_line, nullptr, nullptr, TRUE, 0, nullptr,
                     nullptr, &startup, &child)) {
    WaitForSingleObject(child.hProcess, INFINITE);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
  }
  ResumeConsole();
  return true;
}

void WriteError(std::string_view text) {
  DWORD put = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()), &put,
            nullptr);
}

}  // namespace mw
