// The log record that the fake editor and the fake PGP append per run, so
// tests see exactly how the shell started them.
//
// A record is text lines ended by LF:
//   run
//   cwd=<length>:<bytes>
//   argc=<n>
//   argv[<i>]=<length>:<bytes>     for i = 0 .. n-1
//   tty=<cooked|raw|none>          ICANON and ECHO on: cooked
//   <key>=<length>:<bytes>         further facts of the fake
//   end
// The length prefix shows blanks and any other byte exactly.
#pragma once

#include <fcntl.h>
#include <unistd.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <termios.h>
#endif

#include <climits>
#include <cstdlib>
#include <iostream>
#include <string>

namespace fake {

// The product hands over DOS-style texts; the fakes open them as the host does.
inline std::string HostPath(std::string path) {
#ifndef _WIN32  // on Windows DOS paths are the host's own
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    path.erase(0, 2);
  }
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
#endif
  return path;
}

class Record {
 public:
  Record(int argc, char** argv) {
    text_ = "run\n";
    char cwd[PATH_MAX];
    Add("cwd", getcwd(cwd, sizeof cwd) != nullptr ? cwd : "?");
    text_ += "argc=" + std::to_string(argc) + "\n";
    for (int i = 0; i < argc; ++i) Add("argv[" + std::to_string(i) + "]", argv[i]);
    text_ += "tty=" + TerminalMode() + "\n";
  }

  // Line input with echo, as the user's shell leaves it: cooked.
  static std::string TerminalMode() {
#ifdef _WIN32
    DWORD mode = 0;
    if (!GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode)) return "none";
    const DWORD cooked = ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;
    return (mode & cooked) == cooked ? "cooked" : "raw";
#else
    termios mode{};
    if (tcgetattr(0, &mode) != 0) return "none";
    bool cooked = (mode.c_lflag & ICANON) != 0 && (mode.c_lflag & ECHO) != 0;
    return cooked ? "cooked" : "raw";
#endif
  }

  void Add(const std::string& key, const std::string& value) {
    text_ += key + "=" + std::to_string(value.size()) + ":" + value + "\n";
  }

  // FAKE_ASK: prompt on the terminal and log the line typed back.
  void Ask() {
    const char* prompt = std::getenv("FAKE_ASK");
    if (prompt == nullptr) return;
    std::cout << prompt << std::flush;
    std::string line;
    std::getline(std::cin, line);
    Add("answer", line);
  }

  // One write per record, so runs never interleave.
  void Write() {
    const char* log = std::getenv("FAKE_LOG");
    if (log == nullptr) return;
    text_ += "end\n";
#ifndef O_BINARY
#define O_BINARY 0  // the record's LFs must stay LFs on Windows
#endif
    int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_BINARY, 0600);
    if (fd < 0) return;
#ifdef _WIN32
    int written = write(fd, text_.data(), static_cast<unsigned>(text_.size()));
#else
    ssize_t written = write(fd, text_.data(), text_.size());
#endif
    (void)written;
    close(fd);
  }

 private:
  std::string text_;
};

}  // namespace fake
