// Stands in for the user's text editor: records how it was started and,
// on request, shows the test what it was given and changes the file.
//
// FAKE_LOG           file that gets one record per run (see fake_record.h)
// FAKE_EDITOR_COPY   path that receives a copy of the file as it was given
// FAKE_EDITOR_APPEND a line appended to the file, ended by CR LF
// FAKE_EDITOR_MEND   a file; where it stands, its two lines FROM and TO mend
//                    the file (its first FROM becomes TO) and nothing is appended
// FAKE_EDITOR_SAY    bytes written to the terminal as they are, escapes included
// FAKE_ASK           a prompt; a line is then read from the terminal and logged
// FAKE_EDITOR_SLEEP_MS  milliseconds to wait, reading nothing, before it ends
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "fake_record.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The mend FAKE_EDITOR_MEND names, if it stands and its FROM is in `file`.
bool Mend(const std::string& file) {
  const char* mend = std::getenv("FAKE_EDITOR_MEND");
  if (mend == nullptr) return false;
  std::ifstream lines(mend, std::ios::binary);
  std::string from;
  std::string to;
  if (!std::getline(lines, from) || !std::getline(lines, to) || from.empty()) return false;
  std::string bytes = ReadAll(file);
  std::size_t at = bytes.find(from);
  if (at == std::string::npos) return false;
  bytes.replace(at, from.size(), to);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  fake::Record record(argc, argv);
  const char* copy = std::getenv("FAKE_EDITOR_COPY");
  const char* append = std::getenv("FAKE_EDITOR_APPEND");
  std::string file = argc > 1 ? fake::HostPath(argv[1]) : std::string();
  if (copy != nullptr && !file.empty()) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    record.Add("opened", in ? "yes" : "no");
    std::ofstream(copy, std::ios::binary) << bytes;
  }
  if (!file.empty() && Mend(file)) {
    record.Add("mended", "yes");
  } else if (append != nullptr && !file.empty()) {
    std::ofstream(file, std::ios::binary | std::ios::app) << append << "\r\n";
  }
  if (const char* say = std::getenv("FAKE_EDITOR_SAY")) std::fputs(say, stdout);
  std::fflush(stdout);
  record.Ask();
  if (const char* sleep = std::getenv("FAKE_EDITOR_SLEEP_MS")) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(sleep)));
  }
  record.Write();
  return 0;
}
