// A fresh folder for a test, made current for its run and removed after.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace testing_support {

// Makes a uniquely named folder under the system's temporary directory, enters it unless told not
// to, and on destruction goes back and deletes it, while two helpers move whole files as raw
// bytes, so that CR LF and Ctrl-Z pass unchanged.
class TempFolder {
 public:
  explicit TempFolder(bool enter = true) {
    std::string pattern = (std::filesystem::temp_directory_path() / "mailwax-test-XXXXXX").string();
    // mkdtemp fills in the six X's in place, so it needs a writable buffer.
    path_ = mkdtemp(pattern.data());
    if (enter) {
      previous_ = std::filesystem::current_path();
      std::filesystem::current_path(path_);
    }
  }
  ~TempFolder() {
    // Goes back before the removal; an empty previous_ means the folder was not entered.
    if (!previous_.empty()) std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace testing_support
