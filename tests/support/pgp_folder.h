// What the end-to-end tests of the six PGP commands share: a Blue Wave folder
// whose PGP directory holds the recording fake PGP, and the waits and checks
// around one command run from the menu.
#pragma once

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/support/expected_screen.h"
#include "tests/support/fakes.h"
#include "tests/support/files.h"
#include "tests/support/shell_folder.h"

namespace e2e {

using namespace testing_support;

inline constexpr const char* kTagline = "~~~ Mailwax 1.2";
inline const std::string kWorkingFiles[] = {"tmp.fil", "work.tmp", "work", "mailwax.$$$"};

// The message as the outgoing commands leave it: the armored file's lines,
// already in CR LF form here, an empty line and the tagline.
inline std::string RewrittenMessage(const std::string& armored_crlf) {
  return armored_crlf + "\r\n" + kTagline + "\r\n";
}

// A ShellFolder with the fake PGP in its PGP directory.
struct PgpFolder : ShellFolder {
  // mailwax looks for "<dir>pgp.exe"; on this host that is "<dir>pgp".
  PgpFolder() { LinkFake("fake_pgp", path() + "/pgp/pgp"); }
  std::string armored() const { return reply_dir() + "/ABCD.asc"; }
  std::string seen() const { return path() + "/pgp-input"; }
  std::string output_file() const { return path() + "/pgp-output"; }

  // mailwax, with the fake PGP copying what it was given to seen().
  RunOptions Options() const {
    RunOptions options = ShellFolder::Options();
    options.env.push_back({"FAKE_PGP_INPUT_COPY", seen()});
    return options;
  }
  // The fake PGP writes exactly `bytes` as its output.
  void GiveOutput(RunOptions& options, const std::string& bytes) const {
    WriteFile(output_file(), bytes);
    options.env.push_back({"FAKE_PGP_OUTPUT", output_file()});
  }
};

inline std::vector<FakeRun> PgpRuns(const std::string& log) {
  std::vector<FakeRun> pgp;
  for (const FakeRun& run : ReadFakeLog(log)) {
    if (run.facts.count("form") != 0) pgp.push_back(run);
  }
  return pgp;
}

inline std::vector<FakeRun> EditorRuns(const std::string& log) {
  std::vector<FakeRun> editor;
  for (const FakeRun& run : ReadFakeLog(log)) {
    if (run.facts.count("form") == 0) editor.push_back(run);
  }
  return editor;
}

// argv[1] on: the command tail as the runner split it at blanks.
inline std::vector<std::string> Words(const FakeRun& run) {
  if (run.argv.empty()) return {};
  return std::vector<std::string>(run.argv.begin() + 1, run.argv.end());
}

// The screen's rows joined without breaks, so text that wrapped at column 80
// reads as one.
inline std::string FlatScreen(const Terminal& terminal) {
  std::string flat;
  for (int row = 1; row <= 25; ++row) flat += terminal.RowText(row);
  return flat;
}

inline bool WaitForRuns(Terminal& terminal, const std::string& log, size_t count,
                        int timeout_ms = 5000) {
  return terminal.WaitFor([&] { return ReadFakeLog(log).size() >= count; }, timeout_ms);
}

// The names in a folder.
inline std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ignored)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

inline void ExpectNoWorkingFiles(const std::string& dir) {
  for (const std::string& name : kWorkingFiles) {
    EXPECT_FALSE(Exists(dir + "/" + name)) << dir << "/" << name << " was left";
  }
}

// A line that a command shows and then waits on: it must stay until a key,
// and the menu must come back after one.
inline void ExpectLineThenWait(Terminal& terminal, const std::string& line,
                               const std::string& user_id, const std::string& key = " ") {
  ASSERT_TRUE(terminal.WaitFor([&] {
    return FlatScreen(terminal).find(line) != std::string::npos;
  })) << "want: "
      << line << "\nscreen:\n"
      << terminal.ScreenText();
  EXPECT_EQ(Count(FlatScreen(terminal), line), 1u);
  // Longer than the console's wait for the rest of an escape sequence.
  terminal.Settle(300);
  EXPECT_FALSE(terminal.Exited());
  EXPECT_NE(FlatScreen(terminal).find(line), std::string::npos) << "did not wait for a key";
  terminal.Send(key);
  ExpectMenu(terminal, user_id);
}

// Ends the wait that Decrypt (any key, before the editor), Verify (any key)
// and Get (Enter) leave before the editor or the menu.
inline void AnswerCommandWait(Terminal& terminal, char key) {
  if (key == 'd') {
    ASSERT_TRUE(terminal.WaitForText("Press any key to read the decrypted message."))
        << terminal.ScreenText();
    terminal.Send(" ");
  } else if (key == 'v') {
    ASSERT_TRUE(terminal.WaitForText("Press Any Key To Continue:")) << terminal.ScreenText();
    terminal.Send(" ");
  } else if (key == 'g') {
    ASSERT_TRUE(terminal.WaitForText("Press Enter to continue:")) << terminal.ScreenText();
    terminal.Send("\r");
  }
}

// A command whose PGP leaves output: PGP's run, the command's wait answered,
// for Decrypt the editor's run after it. The outgoing commands have no wait:
// for them the menu drawn after the run is awaited, since the one still on
// the screen would pass for it, and a key typed while PGP runs is dropped.
inline void RunsThenAnswer(Terminal& terminal, const std::string& log, char key,
                           size_t before = 0) {
  ASSERT_TRUE(WaitForRuns(terminal, log, before + 1)) << terminal.ScreenText();
  ASSERT_NO_FATAL_FAILURE(AnswerCommandWait(terminal, key));
  if (key == 'd') {
    ASSERT_TRUE(WaitForRunsThenRedraw(terminal, log, before + 2)) << terminal.ScreenText();
  } else if (key == 's' || key == 'e' || key == 'p') {
    ASSERT_TRUE(WaitForRunsThenRedraw(terminal, log, before + 1)) << terminal.ScreenText();
  }
}

// A small tmpfs over a folder, for a disk that fills up. Unmounted again
// when the test ends, after the programs on it have.
class SmallDisk {
 public:
  SmallDisk(const std::string& dir, const std::string& size) : dir_(dir) {
    std::filesystem::create_directories(dir);
    std::string options = "size=" + size;
    mounted_ = mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (!mounted_) error_ = std::strerror(errno);
  }
  ~SmallDisk() {
    if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }

 private:
  std::string dir_;
  bool mounted_ = false;
  std::string error_;
};

}  // namespace e2e
