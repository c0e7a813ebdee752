// A folder of its own for each test, removed with everything in it.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace mw::testing {

class TempFolder {
 public:
  TempFolder() {
    // mkdtemp creates the folder and writes its unique letters over the X's in place, so pattern
    // is the real name only after the call.
    std::string pattern = (std::filesystem::temp_directory_path() / "mailwax-test-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    if (made == nullptr) ADD_FAILURE() << "no temporary folder";
    path_ = pattern;
  }
  ~TempFolder() {
    // A test may have taken the owner's rights from the folder, and remove_all needs them. Errors
    // are swallowed, since an exception leaving a destructor would end the run.
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  // A copy would delete the folder while the other object still used it.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline void WriteWholeFile(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << bytes;
  // A failed ASSERT returns from this function only; the calling test runs on.
  ASSERT_TRUE(out.good()) << name;
}

inline std::string ReadWholeFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline unsigned PermissionsOf(const std::string& name) {
  struct stat info {};
  // A masked mode is at most 0777, so this value cannot pass for the permissions of a real file.
  if (stat(name.c_str(), &info) != 0) return ~0u;
  return info.st_mode & 0777u;
}

// Runs the test body from inside another folder and comes back.
class CurrentFolder {
 public:
  explicit CurrentFolder(const std::string& path) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
  }
  ~CurrentFolder() { std::filesystem::current_path(old_); }
  CurrentFolder(const CurrentFolder&) = delete;
  CurrentFolder& operator=(const CurrentFolder&) = delete;

 private:
  std::filesystem::path old_;
};

}  // namespace mw::testing
