// Times the staging and the rewrite of a reply against cut and cat on the same
// files in the same run, and reads each run's peak resident memory.
//   bench_reply [FOLDER] [SIZES_MB...]   (default /tmp/mailwax-bench, 1 100 1024)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Measure {
  double seconds = 0;
  long peak_kib = 0;
};

// Runs argv to its end; wall time and the child's peak resident set.
Measure RunOnce(const std::vector<std::string>& words, const fs::path& cwd) {
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "failed: %s\n", words[0].c_str());
    std::exit(1);
  }
  return {std::chrono::duration<double>(end - start).count(), usage.ru_maxrss};
}

Measure Best(int runs, const std::vector<std::string>& words, const fs::path& cwd,
             const std::function<void()>& before = nullptr) {
  Measure best{1e30, 0};
  for (int i = 0; i < runs; ++i) {
    if (before) before();
    Measure m = RunOnce(words, cwd);
    best.seconds = std::min(best.seconds, m.seconds);
    best.peak_kib = std::max(best.peak_kib, m.peak_kib);
  }
  return best;
}

// A reply quoting a long message: five-character prefixes, CR LF lines.
void MakeQuotedMessage(const fs::path& path, long long bytes) {
  std::ofstream out(path, std::ios::binary);
  std::string line;
  unsigned seed = 12345;
  long long written = 0;
  while (written < bytes) {
    line = " AB> ";
    int length = 20 + static_cast<int>(seed % 60);
    for (int i = 0; i < length; ++i) {
      seed = seed * 1103515245u + 12345u;
      line += static_cast<char>('!' + (seed >> 16) % 90);
    }
    line += "\r\n";
    out << line;
    written += static_cast<long long>(line.size());
  }
}

std::vector<std::string> Shell(const std::string& command) {
  return {"/bin/sh", "-c", command};
}

}  // namespace

int main(int argc, char** argv) {
  fs::path folder = argc > 1 ? argv[1] : "/tmp/mailwax-bench";
  std::vector<long long> sizes_mb;
  for (int i = 2; i < argc; ++i) sizes_mb.push_back(std::atoll(argv[i]));
  if (sizes_mb.empty()) sizes_mb = {1, 100, 1024};
  fs::path reply = folder / "reply";
  fs::create_directories(reply);
  std::string base = folder.string() + "/";
  const int runs = 3;

  std::printf("%-8s %-10s %10s %10s %10s %8s %8s %10s\n", "size", "step", "mailwax s", "cut s",
              "cat s", "/cut", "/cat", "peak KiB");
  for (long long mb : sizes_mb) {
    fs::path message = reply / "BENCH.001";
    MakeQuotedMessage(message, mb << 20);
    std::string m = message.string();
    std::string out = (folder / "out.txt").string();

    Measure cut = Best(runs, Shell("cut -c6- '" + m + "' > '" + out + "'"), reply);
    Measure cat = Best(runs, Shell("cat '" + m + "' > '" + out + "'"), reply);
    // The commands leave no working files behind, so each staging starts
    // without them, as it does in use.
    Measure strip = Best(runs, {STAGE_REPLY_BIN, "strip", base, m}, reply,
                         [&] { fs::remove(reply / "work.tmp"); });
    std::printf("%-8lld %-10s %10.3f %10.3f %10.3f %8.2f %8.2f %10ld\n", mb, "staging",
                strip.seconds, cut.seconds, cat.seconds, strip.seconds / cut.seconds,
                strip.seconds / cat.seconds, strip.peak_kib);

    // The rewrite makes the new message durable, so its yardstick is a
    // durable copy too.
    fs::path armored = reply / "BENCH.asc";
    Measure cat_sync =
        Best(runs, Shell("cat '" + m + "' > '" + out + "' && sync '" + out + "'"), reply);
    fs::path source = folder / "armored.src";
    fs::copy_file(message, source, fs::copy_options::overwrite_existing);
    Measure assemble = Best(runs, {STAGE_REPLY_BIN, "assemble", base, m, "BENCH.asc"}, reply, [&] {
      fs::copy_file(source, armored, fs::copy_options::overwrite_existing);
    });
    std::printf("%-8lld %-10s %10.3f %10s %10.3f %8s %8.2f %10ld\n", mb, "rewrite",
                assemble.seconds, "-", cat_sync.seconds, "-", assemble.seconds / cat_sync.seconds,
                assemble.peak_kib);
    std::fflush(stdout);
    fs::remove(source);
    fs::remove(out);
    fs::remove(reply / "work.tmp");
  }
  fs::remove_all(folder);
  return 0;
}
