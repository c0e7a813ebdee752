// A throw-away folder laid out as Blue Wave leaves it for mailwax, and the
// runs of the fakes that commands from its menu start.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "tests/e2e/harness.h"
#include "tests/support/expected_screen.h"
#include "tests/support/fakes.h"
#include "tests/support/files.h"
#include "tests/support/test_locale.h"

namespace e2e {

using namespace testing_support;

// A folder as Blue Wave leaves it for mailwax: bwave200.cfg naming <tmp>/bw/,
// the reply folder, a message file in it, and mailwax.cfg.
class ShellFolder {
 public:
  struct Config {
    std::string editor;
    std::string bluewave;
    std::string user_id = "Test User";
    std::string pgp_dir;
  };

  ShellFolder() {
    std::filesystem::create_directories(reply_dir());
    // The first field ends at a zero byte; the rest of the 31 bytes and
    // beyond is the reader's own and means nothing here.
    std::string cfg = base_dir();
    cfg += '\0';
    cfg += std::string(200 - cfg.size(), 'Z');
    WriteFile(path() + "/bwave200.cfg", cfg);
    WriteFile(message(), kMessageText);
    config.editor = FakePath("fake_editor");
    config.bluewave = base_dir();
    config.pgp_dir = path() + "/pgp/";
    WriteConfig();
  }

  static constexpr const char* kMessageText = "Hello there,\r\nthis is the reply.\r\n";

  const std::string& path() const { return dir_.path(); }
  std::string base_dir() const { return path() + "/bw/"; }
  std::string reply_dir() const { return path() + "/bw/reply"; }
  std::string message() const { return reply_dir() + "/ABCD.001"; }
  std::string log() const { return path() + "/fake.log"; }

  void WriteConfig() {
    WriteFile(path() + "/mailwax.cfg", config.editor + "\r\n" + config.bluewave + "\r\n" +
                                           config.user_id + "\r\n" + config.pgp_dir + "\r\n");
  }

  // mailwax on the message file, with this folder current and a UTF-8 locale
  // so that the box characters come out as their glyphs.
  RunOptions Options() const {
    RunOptions options;
    options.program = MAILWAX_BIN;
    options.args = {message()};
    options.cwd = path();
    // A home of the test's own, where the run keeps its lock.
    options.env = InTestLocale({{"FAKE_LOG", log()}, {"HOME", home()}, {"XDG_RUNTIME_DIR", ""}});
    return options;
  }
  const std::string& home() const { return home_.path(); }

  Config config;

 private:
  TempFolder dir_;
  TempFolder home_;
};

// Sends a key that names no command and expects the menu to stay or come
// back, with nothing run; the screen may well not change at all, so the
// menu is then shown to still answer.
inline void ExpectMenuAgainAfter(Terminal& terminal, const ShellFolder& folder,
                                 const std::function<void()>& press,
                                 size_t editor_runs_before = 0) {
  press();
  // Longer than the console's wait for the rest of an escape sequence.
  terminal.Settle(300);
  ExpectMenu(terminal, folder.config.user_id);
  EXPECT_FALSE(terminal.Exited());
  EXPECT_EQ(ReadFakeLog(folder.log()).size(), editor_runs_before);
  ExpectMenuStillAnswers(terminal, folder.config.user_id);
  EXPECT_EQ(ReadFakeLog(folder.log()).size(), editor_runs_before);
}

// Quit, and the run ends with exit code 0.
inline void QuitShell(Terminal& terminal) {
  terminal.Send("q");
  ASSERT_TRUE(terminal.WaitForExit()) << terminal.ScreenText();
  EXPECT_EQ(terminal.ExitCode(), 0);
}

// Waits for `count` runs in the fakes' log and then for the menu that
// mailwax draws anew once the last child has ended. Keys typed before that
// are dropped with the child's input, so a test types on only after it.
inline bool WaitForRunsThenRedraw(Terminal& terminal, const std::string& log, size_t count) {
  // The menu mailwax draws once the child has ended comes after the key that
  // started it (or answered the last wait before it).
  const size_t from = terminal.OutputAtLastKey();
  return terminal.WaitFor([&] { return ReadFakeLog(log).size() >= count; }) &&
         terminal.WaitFor(
             [&] { return terminal.Output().find(kMenuUserIdCaption, from) != std::string::npos; });
}

inline void WaitForRunsThenMenu(Terminal& terminal, const std::string& log, size_t count,
                                const std::string& user_id) {
  EXPECT_TRUE(WaitForRunsThenRedraw(terminal, log, count)) << terminal.ScreenText();
  ExpectMenu(terminal, user_id);
}

// Runs a menu command that starts a fake and waits for the menu to be back.
inline void RunFakeFromMenu(Terminal& terminal, const std::string& log, const std::string& key,
                            const std::string& user_id) {
  size_t before = ReadFakeLog(log).size();
  terminal.Send(key);
  WaitForRunsThenMenu(terminal, log, before + 1, user_id);
}

inline void RunFakeFromMenu(Terminal& terminal, const ShellFolder& folder, const std::string& key,
                            const std::string& user_id) {
  RunFakeFromMenu(terminal, folder.log(), key, user_id);
}

}  // namespace e2e
