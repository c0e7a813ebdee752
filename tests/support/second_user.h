// Whether a second user can run the programs under test: root is needed to
// become one (setpriv) and to hand them files (chown), and every folder
// above the build must let other users pass, which a checkout in a private
// home (mode 0700) does not.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/e2e/harness.h"

namespace e2e {

// Why no second user can run them, or "" when one can.
inline std::string WhyNoSecondUser(const std::string& program) {
  if (geteuid() != 0) return "a second user needs root (setpriv and chown)";
  for (std::filesystem::path folder = std::filesystem::path(program).parent_path(); !folder.empty();
       folder = folder.parent_path()) {
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0 || (info.st_mode & S_IXOTH) == 0) {
      return folder.string() +
             " lets no other user pass, so a second user cannot run the programs built below "
             "it: build in a folder others can enter";
    }
    if (folder == folder.root_path()) break;
  }
  return "";
}

// `options` run as user `uid`, with its group and no other, through setpriv.
inline void RunAsUser(RunOptions& options, uid_t uid) {
  const std::string id = std::to_string(uid);
  options.args.insert(options.args.begin(),
                      {"--reuid=" + id, "--regid=" + id, "--clear-groups", options.program});
  options.program = "/usr/bin/setpriv";
}

// A shell command run to its end as user `uid`; its status as system() gives it.
inline int ShellAsUser(uid_t uid, const std::string& command) {
  const std::string id = std::to_string(uid);
  return std::system(("/usr/bin/setpriv --reuid=" + id + " --regid=" + id +
                      " --clear-groups /bin/sh -c '" + command + "'")
                         .c_str());
}

}  // namespace e2e

// Skips the test, saying why, where no second user can run `program`.
#define SKIP_WITHOUT_SECOND_USER(program)                                    \
  if (const std::string why = e2e::WhyNoSecondUser(program); !why.empty()) { \
    GTEST_SKIP() << why;                                                     \
  }
