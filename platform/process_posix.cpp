// Child programs on a POSIX host: found and started directly, never through a
// shell, with the tail split into words the way DOS start-up code splits it.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/process.h"

namespace mw {
namespace {

// Every word but the last needs a separator after it, so a tail of kTextMax
// bytes holds at most this many words.
constexpr std::size_t kWordsMax = (kTextMax + 1) / 2;
static_assert(kWordsMax == 128, "a 255-byte tail has at most 128 words");
// The program, the words, and the null pointer that ends the list.
constexpr std::size_t kArgumentsMax = 1 + kWordsMax + 1;
// The words with a zero after each: at most one byte more than the tail.
constexpr std::size_t kWordBytes = kTextMax + 1;

constexpr std::string_view kExeSuffix = ".exe";
// What the C library searches when PATH is not set at all.
constexpr std::string_view kDefaultSearchPath = "/bin:/usr/bin";
constexpr int kCannotStart = 127;

// Signals whose dispositions the child gets back as the system's defaults.
constexpr int kChildDefaultSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE};

struct ChildArguments {
  char words[kWordBytes];
  char* list[kArgumentsMax];
};

// Kept out of the 32 KiB stack.
ChildArguments child_arguments;
Text<kTextMax> child_program;

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

bool HasSeparator(std::string_view path) {
  return path.find_first_of("\\/:") != std::string_view::npos;
}

bool EndsInExe(std::string_view path) {
  if (path.size() < kExeSuffix.size()) return false;
  std::string_view end = Slice(path, path.size() - kExeSuffix.size());
  for (std::size_t i = 0; i < end.size(); ++i) {
    char c = end[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kExeSuffix[i]) return false;
  }
  return true;
}

bool IsRunnable(const char* host) {
  struct stat info;
  return stat(host, &info) == 0 && S_ISREG(info.st_mode) && access(host, X_OK) == 0;
}

// Fills the argument list with the program and the words of the tail; false
// when the tail is longer than any caller can hand over, rather than run the
// program with words cut short.
bool SplitWords(char* program, std::string_view tail, ChildArguments& arguments) {
  if (tail.size() > kTextMax) return false;
  std::size_t count = 0;
  arguments.list[count++] = program;
  std::size_t put = 0;
  std::size_t at = 0;
  for (;;) {
    while (at < tail.size() && IsBlank(tail[at])) ++at;
    if (at == tail.size()) break;
    arguments.list[count++] = arguments.words + put;
    while (at < tail.size() && !IsBlank(tail[at])) arguments.words[put++] = tail[at++];
    arguments.words[put++] = '\0';
  }
  arguments.list[count] = nullptr;
  return true;
}

bool FindOnPath(std::string_view name, Text<kTextMax>& found) {
  const char* path_variable = std::getenv("PATH");
  std::string_view search = path_variable ? path_variable : kDefaultSearchPath;
  for (;;) {
    std::size_t colon = search.find(':');
    std::string_view directory = Slice(search, 0, colon);
    Clear(found);
    // An empty entry is the current directory, as for the shell.
    bool fits = directory.empty() ||
                (Append(found, directory) && (directory.back() == '/' || AppendChar(found, '/')));
    if (fits && Append(found, name) && IsRunnable(CString(found))) return true;
    if (colon == std::string_view::npos) return false;
    search.remove_prefix(colon + 1);
  }
}

bool FindAsGiven(std::string_view path, Text<kTextMax>& found) {
  if (!HasSeparator(path)) return FindOnPath(path, found);
  return ToHostPath(path, found) && IsRunnable(CString(found));
}

[[noreturn]] void StartChild(const ChildArguments& arguments) {
  struct sigaction system_default = {};
  system_default.sa_handler = SIG_DFL;
  sigemptyset(&system_default.sa_mask);
  for (int signal_number : kChildDefaultSignals) sigaction(signal_number, &system_default, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execv(arguments.list[0], arguments.list);
  // Nothing is said: a program that cannot start is passed over.
  _exit(kCannotStart);
}

void WaitForChild(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

// DOS names the program "PGP.EXE"; on this host it is "pgp".
bool FindProgram(std::string_view path, Text<kTextMax>& found) {
  if (FindAsGiven(path, found)) return true;
  return EndsInExe(path) && FindAsGiven(Slice(path, 0, path.size() - kExeSuffix.size()), found);
}

bool TakeProgramArgument(int argc, char** argv, Text<kTextMax>& argument) {
  Clear(argument);
  return argc < 2 || argv[1] == nullptr || Assign(argument, argv[1]);
}

bool RunProgram(std::string_view path, std::string_view tail) {
  if (!FindProgram(path, child_program)) return true;
  // A tail longer than a text could only reach the child cut.
  if (!SplitWords(child_program.bytes, tail, child_arguments)) return false;

  SuspendConsole();
  // As system(3) does: while the child runs, Ctrl-C and Ctrl-\ are its own.
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction old_interrupt;
  struct sigaction old_quit;
  sigaction(SIGINT, &ignore, &old_interrupt);
  sigaction(SIGQUIT, &ignore, &old_quit);

  pid_t child = fork();
  if (child == 0) StartChild(child_arguments);
  if (child > 0) WaitForChild(child);

  sigaction(SIGINT, &old_interrupt, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  ResumeConsole();
  return true;
}

void WriteError(std::string_view text) {
  while (!text.empty()) {
    ssize_t put = write(STDERR_FILENO, text.data(), text.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(put));
  }
}

}  // namespace mw
