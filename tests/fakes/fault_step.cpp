// Stands in for PGP or the editor where a test must act in the middle of a
// run: it runs the program named by FAULT_STEP_RUN with its own words (the
// recording fake_pgp or fake_editor, so the run is logged as usual), and
// once that has ended:
//
// FAULT_STEP_REMOVE   a file it removes, as something else might
// FAULT_STEP_READY    a file it makes, holding its process id, when it waits
// FAULT_STEP_RELEASE  a file it waits for before it ends; it gives up after
//                     FAULT_STEP_WAIT_MS (20000 unless set), so that a test
//                     that fails never leaves it behind for long
//
// It ends with the exit code of the program it ran.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

const char* Setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

int RunFirst(const char* program, int argc, char** argv) {
  std::vector<char*> words;
  words.push_back(const_cast<char*>(program));
  for (int i = 1; i < argc; ++i) words.push_back(argv[i]);
  words.push_back(nullptr);
  pid_t child = fork();
  if (child < 0) return 126;
  if (child == 0) {
    execv(program, words.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool Exists(const char* path) {
  struct stat info {};
  return stat(path, &info) == 0;
}

void WaitForRelease(const char* release) {
  long wait_ms = 20000;
  if (const char* given = Setting("FAULT_STEP_WAIT_MS")) wait_ms = std::atol(given);
  timespec step{0, 5 * 1000 * 1000};
  for (long waited = 0; waited < wait_ms && !Exists(release); waited += 5)
    nanosleep(&step, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  int code = 0;
  if (const char* program = Setting("FAULT_STEP_RUN")) code = RunFirst(program, argc, argv);
  if (const char* remove = Setting("FAULT_STEP_REMOVE")) std::remove(remove);
  if (const char* ready = Setting("FAULT_STEP_READY")) {
    // Made whole under another name first, so that a test never reads half.
    std::string part = std::string(ready) + ".part";
    std::ofstream(part) << getpid() << "\n";
    std::rename(part.c_str(), ready);
  }
  if (const char* release = Setting("FAULT_STEP_RELEASE")) WaitForRelease(release);
  return code;
}
