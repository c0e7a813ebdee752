// Stands in for PGP 2.x: records how it was started and leaves behind the
// files that PGP would, with recognisable contents.
//
// FAKE_LOG       file that gets one record per run (see fake_record.h)
// FAKE_PGP_MODE  normal (default) | none: writes no file | garbage: the output
//                holds binary bytes (NUL, CR, LF, Ctrl-Z among them) | exit:
//                ends at once with exit code 2, writing nothing | link: the
//                output is a symbolic link to FAKE_PGP_LINK | fifo: the output
//                is a FIFO (POSIX only)
// FAKE_PGP_SAY   a text printed on the terminal, as PGP talks to the user
// FAKE_ASK       a prompt; a line is then read from the terminal and logged
// FAKE_PGP_OUTPUT     a file whose bytes are written as the output instead
// FAKE_PGP_INPUT_COPY path that receives the input file's bytes as PGP found them
//
// Forms: -sta FILE -u ID...; -seaw FILE RCPT... -u ID...; -kxa ID... FILE;
// -ka FILE; FILE (decrypt or verify).
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "fake_record.h"

namespace {

std::string Join(const std::vector<std::string>& words, size_t from, size_t to) {
  std::string joined;
  for (size_t i = from; i < to && i < words.size(); ++i) {
    if (!joined.empty()) joined += ' ';
    joined += words[i];
  }
  return joined;
}

// PGP's rule: the extension of the last component replaced, or `added` put on.
std::string ReplaceExtension(const std::string& path, const std::string& added) {
  size_t name = path.find_last_of("/\\:");
  name = name == std::string::npos ? 0 : name + 1;
  size_t dot = path.find('.', name);
  return (dot == std::string::npos ? path : path.substr(0, dot)) + added;
}

// The input's lines as a DOS text reader sees them, each ended by CR LF.
std::string InputLines(const std::string& file, bool& found) {
  std::ifstream in(fake::HostPath(file), std::ios::binary);
  found = static_cast<bool>(in);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t end = bytes.find('\x1a');
  if (end != std::string::npos) bytes.resize(end);
  std::string lines;
  std::string line;
  for (size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      lines += line + "\r\n";
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines += line + "\r\n";
  return lines;
}

std::string Garbage() {
  std::mt19937 random(std::random_device{}());
  std::string bytes = std::string("\0\r\n\x1a\r\x1a\n", 7);
  for (int i = 0; i < 600; ++i) bytes += static_cast<char>(random() & 0xFF);
  bytes += std::string("\0\x1a", 2);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  fake::Record record(argc, argv);
  std::vector<std::string> words(argv + 1, argv + argc);
  std::string mode = std::getenv("FAKE_PGP_MODE") != nullptr ? std::getenv("FAKE_PGP_MODE") : "";
  if (mode.empty()) mode = "normal";

  const char* say = std::getenv("FAKE_PGP_SAY");
  if (say != nullptr) std::cout << say << "\n" << std::flush;

  std::string form;
  std::string input;   // the file PGP reads, as named
  std::string output;  // the file PGP writes, as named; empty for none
  std::string contents;
  bool found = false;
  size_t u = words.size();
  for (size_t i = 0; i < words.size(); ++i) {
    if (words[i] == "-u") {
      u = i;
      break;
    }
  }
  if (!words.empty() && words[0] == "-sta" && words.size() >= 2) {
    form = "sign";
    input = words[1];
    record.Add("user", Join(words, u + 1, words.size()));
    output = ReplaceExtension(input, ".asc");
    contents = "-----BEGIN PGP SIGNED MESSAGE-----\r\n\r\n" + InputLines(input, found) +
               "\r\n-----BEGIN PGP SIGNATURE-----\r\nFAKE SIGNATURE BY " +
               Join(words, u + 1, words.size()) + "\r\n-----END PGP SIGNATURE-----\r\n";
  } else if (!words.empty() && words[0] == "-seaw" && words.size() >= 2) {
    form = "encrypt";
    input = words[1];
    record.Add("recipient", Join(words, 2, u));
    record.Add("user", Join(words, u + 1, words.size()));
    output = ReplaceExtension(input, ".asc");
    contents = "-----BEGIN PGP MESSAGE-----\r\nFAKE ENCRYPTED FOR " + Join(words, 2, u) + " BY " +
               Join(words, u + 1, words.size()) + "\r\n" + InputLines(input, found) +
               "-----END PGP MESSAGE-----\r\n";
  } else if (!words.empty() && words[0] == "-kxa" && words.size() >= 2) {
    form = "extract";
    input = words.back();
    std::string id = Join(words, 1, words.size() - 1);
    record.Add("user", id);
    output = ReplaceExtension(input, ".asc");
    contents = "-----BEGIN PGP PUBLIC KEY BLOCK-----\r\nFAKE KEY OF " + id +
               "\r\n-----END PGP PUBLIC KEY BLOCK-----\r\n";
    found = true;
  } else if (!words.empty() && words[0] == "-ka" && words.size() >= 2) {
    form = "add";
    input = words[1];
    InputLines(input, found);
  } else if (words.size() == 1 && !words[0].empty() && words[0][0] != '-') {
    form = "decrypt";
    input = words[0];
    output = ReplaceExtension(input, "");
    contents = "FAKE PGP PLAINTEXT\r\n" + InputLines(input, found);
  } else {
    form = "unknown";
  }
  record.Add("form", form);
  record.Add("input", input);
  record.Add("input_found", found ? "yes" : "no");
  record.Add("output", output);
  record.Add("mode", mode);
  if (const char* copy = std::getenv("FAKE_PGP_INPUT_COPY")) {
    std::ifstream in(fake::HostPath(input), std::ios::binary);
    std::ofstream(copy, std::ios::binary | std::ios::trunc) << in.rdbuf();
  }
  if (const char* given = std::getenv("FAKE_PGP_OUTPUT")) {
    std::ifstream in(given, std::ios::binary);
    contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  if (mode == "exit") {
    record.Write();
    return 2;
  }
  record.Ask();
  if (mode == "link" || mode == "fifo") {
#ifndef _WIN32
    const char* target = std::getenv("FAKE_PGP_LINK");
    std::string made = fake::HostPath(output);
    int done = mode == "fifo" ? mkfifo(made.c_str(), 0600)
                              : symlink(target != nullptr ? target : "/nonexistent", made.c_str());
    record.Add("made", done == 0 ? "yes" : "no");
#endif
  } else if (mode != "none" && !output.empty()) {
    if (mode == "garbage") contents = Garbage();
    std::ofstream(fake::HostPath(output), std::ios::binary | std::ios::trunc) << contents;
  }
  // -w: PGP wipes the plain text once the armored output is written.
  if (form == "encrypt" && mode == "normal" && found) {
    std::remove(fake::HostPath(input).c_str());
  }
  record.Write();
  return 0;
}
