// Records how it was started, for the tests of running programs: into the file
// named by ECHO_WORDS_OUT it writes, each followed by a zero byte, its current
// directory, the signals it found ignored or blocked, then every argv entry.
// With ECHO_WORDS_SIGNAL_PARENT set it first sends SIGINT and SIGQUIT to its
// parent, which must be ignoring them.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>

namespace {

std::string SignalState() {
  const std::pair<int, const char*> watched[] = {
      {SIGINT, "INT"}, {SIGQUIT, "QUIT"}, {SIGTERM, "TERM"}, {SIGHUP, "HUP"}, {SIGPIPE, "PIPE"}};
  sigset_t blocked;
  sigprocmask(SIG_SETMASK, nullptr, &blocked);
  std::string ignored_names;
  std::string blocked_names;
  for (const auto& [number, name] : watched) {
    struct sigaction action {};
    sigaction(number, nullptr, &action);
    if (action.sa_handler == SIG_IGN) ignored_names += std::string(name) + " ";
    if (sigismember(&blocked, number)) blocked_names += std::string(name) + " ";
  }
  return "ignored: " + ignored_names + "blocked: " + blocked_names;
}

}  // namespace

int main(int argc, char** argv) {
  const char* out_name = std::getenv("ECHO_WORDS_OUT");
  if (out_name == nullptr) return 2;
  if (std::getenv("ECHO_WORDS_SIGNAL_PARENT") != nullptr) {
    kill(getppid(), SIGINT);
    kill(getppid(), SIGQUIT);
  }
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) == nullptr) return 2;
  std::ofstream out(out_name, std::ios::binary | std::ios::trunc);
  out << cwd << '\0' << SignalState() << '\0';
  for (int i = 0; i < argc; ++i) out << argv[i] << '\0';
  return out ? 0 : 2;
}
