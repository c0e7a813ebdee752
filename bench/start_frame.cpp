// start_frame: how soon the first menu frame is complete in a pseudo-terminal
// after the fork, for the real mailwax against `cat` of the very bytes of
// that frame, with a terminal that answers a cursor query at once, 100 ms
// late or never. Runs alternate; the median, minimum and maximum are given.
//
//   start_frame MAILWAX RUNS
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

enum class Answer { kAtOnce, kLate, kNever };

struct Run {
  double ms = 0;       // fork to the frame's last byte
  std::string frame;   // the bytes up to and with the cursor's place after "Select:"
  bool asked = false;  // the program asked where the cursor is
};

constexpr const char* kFrameEnd = "\x1b[17;42H";

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Forks `argv` on a fresh 80 x 25 pty in `folder` and reads until `done`.
Run Time(const std::vector<std::string>& argv, const std::string& folder, Answer answer,
         size_t frame_length) {
  Run run;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  std::vector<char*> args;
  std::vector<std::string> copy = argv;
  for (auto& a : copy) args.push_back(a.data());
  args.push_back(nullptr);
  int master = -1;
  auto start = Clock::now();
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(126);
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    execv(args[0], args.data());
    _exit(127);
  }
  auto answer_at = Clock::time_point::max();
  for (;;) {
    int wait_ms = 2000;
    if (answer_at != Clock::time_point::max()) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(answer_at - Clock::now());
      wait_ms = left.count() < 0 ? 0 : static_cast<int>(left.count());
    }
    pollfd p{master, POLLIN, 0};
    int ready = poll(&p, 1, wait_ms);
    if (answer_at != Clock::time_point::max() && Clock::now() >= answer_at) {
      ssize_t ignored = write(master, "\x1b[1;1R", 6);
      (void)ignored;
      answer_at = Clock::time_point::max();
      if (ready <= 0) continue;
    }
    if (ready <= 0) {
      if (answer_at == Clock::time_point::max() && ready == 0) break;  // nothing more comes
      continue;
    }
    char buffer[8192];
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    run.frame.append(buffer, static_cast<size_t>(n));
    if (!run.asked && run.frame.find("\x1b[6n") != std::string::npos) {
      run.asked = true;
      if (answer == Answer::kAtOnce) answer_at = Clock::now();
      if (answer == Answer::kLate) answer_at = Clock::now() + std::chrono::milliseconds(100);
    }
    bool complete = frame_length > 0 ? run.frame.size() >= frame_length
                                     : run.frame.find(kFrameEnd) != std::string::npos;
    if (complete) {
      run.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      break;
    }
  }
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  return run;
}

void Report(const char* name, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  std::printf("%-34s median %7.2f ms  min %7.2f  max %7.2f  (%zu runs)\n", name, ms[ms.size() / 2],
              ms.front(), ms.back(), ms.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: start_frame MAILWAX RUNS\n");
    return 2;
  }
  std::string mailwax = argv[1];
  int runs = std::atoi(argv[2]);
  auto folder =
      std::filesystem::temp_directory_path() / ("start_frame." + std::to_string(getpid()));
  std::filesystem::create_directories(folder / "bw" / "reply");
  std::string base = (folder / "bw").string() + "/";
  WriteFile((folder / "bwave200.cfg").string(), base + std::string(1, '\0') + std::string(40, 'Z'));
  WriteFile((folder / "mailwax.cfg").string(),
            "/bin/true\r\n" + base + "\r\nTest User\r\n/none/\r\n");
  std::string message = (folder / "bw" / "reply" / "ABCD.001").string();
  WriteFile(message, "Hello\r\n");

  // The frame as the program sends it, for cat to send the same bytes.
  Run first = Time({mailwax, message}, folder.string(), Answer::kAtOnce, 0);
  std::string frame =
      first.frame.substr(0, first.frame.find(kFrameEnd) + std::string(kFrameEnd).size());
  std::string frame_file = (folder / "frame").string();
  WriteFile(frame_file, frame);
  std::printf("first menu frame: %zu bytes; cursor asked before it: %s\n", frame.size(),
              first.asked ? "yes" : "no");

  const struct {
    const char* name;
    Answer answer;
  } modes[] = {{"mailwax, queries answered at once", Answer::kAtOnce},
               {"mailwax, queries answered 100 ms late", Answer::kLate},
               {"mailwax, queries never answered", Answer::kNever}};
  std::vector<double> times[3];
  std::vector<double> cat_times;
  for (int i = 0; i < runs; ++i) {
    for (int m = 0; m < 3; ++m) {
      times[m].push_back(
          Time({mailwax, message}, folder.string(), modes[m].answer, frame.size()).ms);
      cat_times.push_back(
          Time({"/bin/cat", frame_file}, folder.string(), Answer::kNever, frame.size()).ms);
    }
  }
  for (int m = 0; m < 3; ++m) Report(modes[m].name, times[m]);
  Report("cat of the same frame", cat_times);
  std::vector<double> cat_sorted = cat_times;
  std::sort(cat_sorted.begin(), cat_sorted.end());
  for (int m = 0; m < 3; ++m) {
    std::vector<double> sorted = times[m];
    std::sort(sorted.begin(), sorted.end());
    std::printf("%-34s %.2f x cat (medians)\n", modes[m].name,
                sorted[sorted.size() / 2] / cat_sorted[cat_sorted.size() / 2]);
  }
  std::filesystem::remove_all(folder);
  return 0;
}
