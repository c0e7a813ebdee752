// The recording fakes of tests/fakes: where the build leaves them, put where
// the programs under test look for theirs, and the records they log.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace testing_support {

// FAKES_DIR comes with linking mailwax_fakes.
inline std::string FakesFolder() {
  return FAKES_DIR;
}

inline std::string FakePath(const std::string& name) {
  return FakesFolder() + "/" + name;
}

// Links the fake `name` in as `program`, making the folders on the way.
inline void LinkFake(const std::string& name, const std::string& program) {
  std::filesystem::path folder = std::filesystem::path(program).parent_path();
  if (!folder.empty()) std::filesystem::create_directories(folder);
  std::filesystem::create_symlink(FakePath(name), program);
}

// One run of a fake: where it ran, its words, and the facts it logged.
struct FakeRun {
  std::string cwd;
  std::vector<std::string> argv;  // argv[0] on
  std::string tty;
  std::map<std::string, std::string> facts;
};

// Reads the records of tests/fakes/fake_record.h.
inline std::vector<FakeRun> ReadFakeLog(const std::string& path) {
  std::string bytes = ReadFile(path);
  std::vector<FakeRun> runs;
  size_t at = 0;
  auto next_line = [&](std::string& line) {
    size_t end = bytes.find('\n', at);
    if (end == std::string::npos) return false;
    line = bytes.substr(at, end - at);
    at = end + 1;
    return true;
  };
  std::string line;
  while (next_line(line)) {
    if (line != "run") continue;
    FakeRun run;
    for (;;) {
      size_t key_start = at;
      size_t equals = bytes.find('=', at);
      size_t newline = bytes.find('\n', at);
      if (newline == std::string::npos) return runs;
      if (equals == std::string::npos || newline < equals) {
        at = newline + 1;
        if (bytes.compare(key_start, newline - key_start, "end") == 0) break;
        continue;
      }
      std::string key = bytes.substr(key_start, equals - key_start);
      if (key == "argc" || key == "tty") {
        std::string value = bytes.substr(equals + 1, newline - equals - 1);
        if (key == "tty") run.tty = value;
        at = newline + 1;
        continue;
      }
      size_t colon = bytes.find(':', equals);
      size_t length = std::stoul(bytes.substr(equals + 1, colon - equals - 1));
      std::string value = bytes.substr(colon + 1, length);
      at = colon + 1 + length + 1;
      if (key == "cwd") {
        run.cwd = value;
      } else if (key.rfind("argv[", 0) == 0) {
        run.argv.push_back(value);
      } else {
        run.facts[key] = value;
      }
    }
    runs.push_back(run);
  }
  return runs;
}

}  // namespace testing_support
