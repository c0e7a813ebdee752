// Times the staging and the rewrite of a reply against floors and common
// tools, each command from the same state, in alternating rounds.
//   bench_reply [--runs N] [--step staging|rewrite] [FOLDER] [SIZES_MIB...]
//   (default 5 runs, both steps, /tmp/mailwax-bench, 1 100 1024)
//
// Before every timed run, whatever any command of the comparison writes is
// removed and the file system synced, outside the timing: every command
// starts onto fresh outputs with no dirty data of an earlier run pending.
// Within a round the commands run one after the other, the first moving on by
// one each round. Each ratio is taken within one round; the median of the
// rounds is given with their min and max.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// MAILWAX_STAGE_REPLY runs another build's runner, to hold two builds to the
// same floors in one run.
std::string StageReplyBin() {
  const char* other = std::getenv("MAILWAX_STAGE_REPLY");
  return other != nullptr && *other != '\0' ? other : STAGE_REPLY_BIN;
}

// MAILWAX_STAGE_REPLY_BEFORE adds an earlier build's staging to the same
// rounds, as "before", so that the two are compared under the same load.
std::string BeforeBin() {
  const char* before = std::getenv("MAILWAX_STAGE_REPLY_BEFORE");
  return before != nullptr ? before : "";
}

struct Command {
  std::string label;
  std::vector<std::string> argv;
  std::string stdout_path;  // made anew for the command's output; empty: none
};

// Runs one command to its end and gives its wall time.
double RunOnce(const Command& command, const fs::path& cwd) {
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    if (!command.stdout_path.empty()) {
      int fd = open(command.stdout_path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      if (fd < 0 || dup2(fd, 1) < 0) _exit(126);
      close(fd);
    }
    std::vector<char*> argv;
    for (const std::string& w : command.argv) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.label.c_str());
    std::exit(1);
  }
  return std::chrono::duration<double>(end - start).count();
}

void SyncFolder(const fs::path& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    syncfs(fd);
    close(fd);
  }
}

// Runs each command `runs` times in alternation; times[c][r] is command c in round r.
std::vector<std::vector<double>> Alternate(const std::vector<Command>& commands, int runs,
                                           const fs::path& cwd,
                                           const std::function<void()>& reset) {
  std::vector<std::vector<double>> times(commands.size());
  for (int round = 0; round < runs; ++round) {
    for (std::size_t k = 0; k < commands.size(); ++k) {
      std::size_t c = (static_cast<std::size_t>(round) + k) % commands.size();
      reset();
      SyncFolder(cwd);
      times[c].push_back(RunOnce(commands[c], cwd));
    }
  }
  reset();
  return times;
}

struct Spread {
  double median, min, max;
};

Spread SpreadOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  std::size_t n = values.size();
  double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {median, values.front(), values.back()};
}

Spread RatioOf(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < a.size(); ++i) ratios.push_back(a[i] / b[i]);
  return SpreadOf(ratios);
}

enum class Kind { kTypical, kLongLines, kCrOnly, kLfOnly };
struct KindInfo {
  Kind kind;
  const char* name;
  int min_length, spread;  // bytes of text after the prefix
  const char* line_end;
};
constexpr KindInfo kKinds[] = {
    {Kind::kTypical, "typical", 20, 60, "\r\n"},
    {Kind::kLongLines, "long", 1000, 8000, "\r\n"},
    {Kind::kCrOnly, "cr-only", 20, 60, "\r"},
    {Kind::kLfOnly, "lf-only", 20, 60, "\n"},
};

// A reply quoting a long message: five-character prefixes, printable text.
void MakeQuotedMessage(const fs::path& path, long long bytes, const KindInfo& kind) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) std::exit(1);
  static char line[16384];
  unsigned seed = 12345;
  long long written = 0;
  std::size_t end_length = std::strlen(kind.line_end);
  while (written < bytes) {
    std::memcpy(line, " AB> ", 5);
    seed = seed * 1103515245u + 12345u;
    std::size_t length = 5 + static_cast<std::size_t>(kind.min_length) +
                         (seed >> 8) % static_cast<unsigned>(kind.spread);
    for (std::size_t i = 5; i < length; ++i) {
      seed = seed * 1103515245u + 12345u;
      line[i] = static_cast<char>('!' + (seed >> 16) % 90);
    }
    std::memcpy(line + length, kind.line_end, end_length);
    length += end_length;
    std::fwrite(line, 1, length, out);
    written += static_cast<long long>(length);
  }
  std::fclose(out);
}

void PrintRow(long long mib, const char* kind, const char* step, const char* label,
              const std::vector<double>& times, const std::vector<double>* base) {
  std::printf("%-6lld %-8s %-8s %-15s", mib, kind, step, label);
  if (base == nullptr) {
    Spread s = SpreadOf(times);
    std::printf(" %8.4f %8.4f %8.4f\n", s.median, s.min, s.max);
  } else {
    Spread r = RatioOf(times, *base);
    std::printf(" %26s %5.2f (%4.2f-%4.2f)\n", "", r.median, r.min, r.max);
  }
}

void RemoveIfThere(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

void BenchStaging(const fs::path& folder, const fs::path& reply, long long mib, int runs) {
  fs::path message = reply / "BENCH.001";
  fs::path out = folder / "out.txt";
  fs::path out_b = folder / "out-b.txt";
  for (const KindInfo& kind : kKinds) {
    MakeQuotedMessage(message, mib << 20, kind);
    std::string m = message.string();
    std::string base = folder.string() + "/";
    std::vector<Command> commands = {
        {"mailwax", {StageReplyBin(), "strip", base, m}, ""},
        {"two-writes", {YARDSTICK_BIN, "two-writes", m, out.string(), out_b.string()}, ""},
        {"cut -c6-", {"cut", "-c6-", m}, out.string()},
        {"cat", {"cat", m}, out.string()},
    };
    const std::string before = BeforeBin();
    if (!before.empty()) commands.push_back({"before", {before, "strip", base, m}, ""});
    auto times = Alternate(commands, runs, reply, [&] {
      for (const char* name : {"work.tmp", "tmp.fil"}) RemoveIfThere(reply / name);
      RemoveIfThere(out);
      RemoveIfThere(out_b);
    });
    auto print_staging = [&](const char* label, const std::vector<double>& staging) {
      PrintRow(mib, kind.name, "staging", label, staging, nullptr);
      PrintRow(mib, kind.name, "staging", "  /two-writes", staging, &times[1]);
      PrintRow(mib, kind.name, "staging", "  /cut -c6-", staging, &times[2]);
      PrintRow(mib, kind.name, "staging", "  /cat", staging, &times[3]);
    };
    print_staging("mailwax", times[0]);
    PrintRow(mib, kind.name, "staging", "two-writes", times[1], nullptr);
    PrintRow(mib, kind.name, "staging", "cut -c6-", times[2], nullptr);
    PrintRow(mib, kind.name, "staging", "cat", times[3], nullptr);
    if (times.size() > 4) print_staging("before", times[4]);
    std::fflush(stdout);
  }
  RemoveIfThere(message);
}

void BenchRewrite(const fs::path& folder, const fs::path& reply, long long mib, int runs) {
  fs::path message = reply / "BENCH.001";
  fs::path armored = reply / "BENCH.asc";
  fs::path source = folder / "armored.src";
  MakeQuotedMessage(message, mib << 20, kKinds[0]);
  fs::copy_file(message, source, fs::copy_options::overwrite_existing);
  std::string base = folder.string() + "/";
  std::vector<Command> commands = {
      {"mailwax", {StageReplyBin(), "assemble", base, message.string(), "BENCH.asc"}, ""},
      {"durable-copy", {YARDSTICK_BIN, "durable-copy", armored.string(), message.string()}, ""},
  };
  // Both start from the same message and a fresh armored file, and both
  // remove the armored file at the end, as the rewrite must.
  auto times = Alternate(commands, runs, reply, [&] {
    RemoveIfThere(armored);
    fs::copy_file(source, armored);
  });
  PrintRow(mib, "typical", "rewrite", "mailwax", times[0], nullptr);
  PrintRow(mib, "typical", "rewrite", "  /durable-copy", times[0], &times[1]);
  PrintRow(mib, "typical", "rewrite", "durable-copy", times[1], nullptr);
  std::fflush(stdout);
  for (const fs::path& p : {message, armored, source}) RemoveIfThere(p);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  int first = 1;
  std::string step;  // empty: both
  while (argc > first + 1 && argv[first][0] == '-') {
    if (std::strcmp(argv[first], "--runs") == 0) runs = std::max(1, std::atoi(argv[first + 1]));
    if (std::strcmp(argv[first], "--step") == 0) step = argv[first + 1];
    first += 2;
  }
  fs::path folder = argc > first ? argv[first] : "/tmp/mailwax-bench";
  std::vector<long long> sizes_mib;
  for (int i = first + 1; i < argc; ++i) sizes_mib.push_back(std::atoll(argv[i]));
  if (sizes_mib.empty()) sizes_mib = {1, 100, 1024};
  folder = fs::absolute(folder);
  fs::path reply = folder / "reply";
  fs::create_directories(reply);

  std::printf("%d alternating runs; seconds: median min max; ratio: median (min-max) of rounds\n",
              runs);
  std::printf("%-6s %-8s %-8s %-15s %8s %8s %8s %s\n", "MiB", "reply", "step", "command", "median",
              "min", "max", "ratio");
  for (long long mib : sizes_mib) {
    if (step.empty() || step == "staging") BenchStaging(folder, reply, mib, runs);
    if (step.empty() || step == "rewrite") BenchRewrite(folder, reply, mib, runs);
  }
  fs::remove_all(folder);
  return 0;
}
