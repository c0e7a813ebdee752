// What the fuzz targets share: a private folder to work in, files in and out
// of it, the plain model of the text-file rules, and a way to put an input's
// bytes across the edge of the reader's buffer.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text_file.h"

namespace fuzz_support {

// Stops the run with a message libFuzzer keeps beside the crashing input.
[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

inline void Expect(bool holds, const char* what) {
  if (!holds) Fail(what);
}

inline std::filesystem::path& FolderPath() {
  static std::filesystem::path folder;
  return folder;
}

// Memory, where there is a file system in it: on a disk file system every
// file emptied and rewritten is flushed on close, thousands of times a second.
// run_fuzz_target.sh names one it removes afterwards, crashes or not.
inline std::filesystem::path TempRoot() {
  if (const char* root = std::getenv("MAILWAX_FUZZ_TMP"); root != nullptr && *root != '\0') {
    return root;
  }
  std::error_code error;
  if (std::filesystem::is_directory("/dev/shm", error) && access("/dev/shm", W_OK) == 0) {
    return "/dev/shm";
  }
  return std::filesystem::temp_directory_path();
}

// The readers open files by name in the current directory: each target works
// in a folder of its own, made once and removed at the end of the run.
inline void EnterPrivateFolder() {
  if (!FolderPath().empty()) return;
  std::string pattern = (TempRoot() / "mailwax-fuzz-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) Fail("cannot make a private folder");
  FolderPath() = pattern;
  if (chdir(pattern.c_str()) != 0) Fail("cannot enter the private folder");
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(FolderPath(), ignored);
  });
}

// Back to the folder's top, for targets whose code under test moves elsewhere.
inline void ReturnToFolder() {
  if (chdir(FolderPath().c_str()) != 0) Fail("cannot return to the private folder");
}

inline void WriteFile(const std::string& name, std::string_view bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) Fail("cannot write an input file");
}

inline bool Exists(const std::string& name) {
  return std::filesystem::exists(name);
}

inline std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary | std::ios::ate);
  if (!in) Fail("cannot read an output file");
  std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
    Fail("cannot read an output file");
  }
  return bytes;
}

// True when ShapeText put a filler ahead of the input.
inline bool Shaped(const std::uint8_t* data, std::size_t size) {
  return size > 0 && (data[0] & 0xF0) == 0xF0;
}

// The text-file rules, plainly: a line ends at CR LF, a lone CR or a lone LF;
// a Ctrl-Z ends the text; a last line without a line end is a line.
inline std::vector<std::string> ModelLines(std::string_view text) {
  text = text.substr(0, text.find('\x1a'));
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t stop = std::min(text.find_first_of("\r\n", at), text.size());
    lines.emplace_back(text.substr(at, stop - at));
    at = stop;
    if (at == text.size()) break;
    at += text.compare(at, 2, "\r\n") == 0 ? 2 : 1;
  }
  return lines;
}

// Each line without its first `skip` bytes, ended by CR LF.
inline std::string ModelWritten(const std::vector<std::string>& lines, std::size_t skip) {
  std::string out;
  for (const std::string& line : lines) {
    if (line.size() > skip) out.append(line, skip);
    out += "\r\n";
  }
  return out;
}

// Inputs are a few kilobytes, the reader's buffer is far larger: without help
// no line would ever cross its edge. A first byte of the input with its top
// four bits set asks for a filler ahead of the rest that ends a little short
// of the edge, or a little past it. Filler is one long line or CR LF lines
// of a kilobyte, which the fast copy takes in one run. Other first bytes add
// nothing: big inputs are slow, so only some are big.
inline std::string ShapeText(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return {};
  const std::uint8_t shape = data[0];
  std::string text;
  if (Shaped(data, size)) {
    const std::size_t edge = mw::kTextFileBuffer;
    const std::size_t offset = shape & 0x03;  // how far from the edge
    const std::size_t length = (shape & 0x04) ? edge + offset : edge - offset - 1;
    text.assign(length, 'q');
    if (shape & 0x08) {
      for (std::size_t at = 1022; at + 2 < length; at += 1024) text.replace(at, 2, "\r\n");
    }
  }
  text.append(reinterpret_cast<const char*>(data) + 1, size - 1);
  return text;
}

}  // namespace fuzz_support
