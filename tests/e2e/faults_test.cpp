// Faults from outside while mailwax works on the only copy of a reply: a
// reply folder that fills up, turns read-only or immutable in the middle of
// a command, a message file that goes away under it, signals at every place
// it can wait and in the middle of a write, Ctrl-C while PGP asks for a pass
// phrase, a temporary file left by a killed run, and a terminal that goes
// away. Each case checks the reply
// byte for byte afterwards, and where a run was cut short, that the next run
// works in the same folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/fanotify.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/support/gpg_rings.h"
#include "tests/support/pgp_folder.h"
#include "tests/support/shell_folder.h"

namespace e2e {
namespace {

const std::string kReadOnlyLine =
    "The message file is read-only: the message is unchanged. Press any key.";
const std::string kNotWrittenLine =
    "The new message could not be written: the message is unchanged. Press any key.";
// Where Encrypt's PGP has wiped the message, the line says where the reply is.
const std::string kNotWrittenWipedLine =
    "The new message could not be written: the reply is still in ABCD.asc. Press any key.";
const std::string kNoArmoredLine = "PGP left no ABCD.asc: the message is unchanged. Press any key.";
// What the console writes from its SIGTERM and SIGHUP handler.
const std::string kSignalReset =
    "\x1b"
    "7\x1b[r\x1b"
    "8\x1b[0m\x1b(B\x1b[?25h";

std::string ArmoredOf(size_t size) {
  std::string armored = "-----BEGIN PGP MESSAGE-----\r\n";
  while (armored.size() < size) armored += "hQEMA5WlJZ8fake0armored0line0of0the0reply0Zm9vYmFy\r\n";
  return armored + "-----END PGP MESSAGE-----\r\n";
}

// Whether a process that is not the test's child has ended: gone, or a
// zombie that nobody has reaped yet. Read with plain calls, since a read of
// /proc fails while the process exits.
bool Gone(const std::string& pid) {
  int fd = open(("/proc/" + pid + "/stat").c_str(), O_RDONLY);
  if (fd < 0) return true;
  char bytes[512];
  ssize_t got = read(fd, bytes, sizeof bytes - 1);
  close(fd);
  if (got <= 0) return true;
  std::string stat(bytes, static_cast<size_t>(got));
  size_t end = stat.rfind(") ");
  return end == std::string::npos || stat[end + 2] == 'Z' || stat[end + 2] == 'X';
}

// A folder whose PGP, or editor, is the fault_step fake: the recording fake
// runs, then the step waits with its output in place until the test has
// done its harm and releases it.
struct StepFolder : PgpFolder {
  std::string ready() const { return path() + "/step-ready"; }
  std::string release() const { return path() + "/step-release"; }

  void StepAsPgp() {
    LinkFake("fault_step", path() + "/step-pgp/pgp");
    config.pgp_dir = path() + "/step-pgp/";
    WriteConfig();
    step_runs_ = FakePath("fake_pgp");
  }
  void StepAsEditor() {
    config.editor = FakePath("fault_step");
    WriteConfig();
    step_runs_ = FakePath("fake_editor");
  }
  // The plain recording fakes again, for a next run.
  void PlainFakes() {
    config.pgp_dir = path() + "/pgp/";
    config.editor = FakePath("fake_editor");
    WriteConfig();
  }
  RunOptions Options() const {
    RunOptions options = PgpFolder::Options();
    options.env.push_back({"FAULT_STEP_RUN", step_runs_});
    options.env.push_back({"FAULT_STEP_READY", ready()});
    options.env.push_back({"FAULT_STEP_RELEASE", release()});
    return options;
  }
  bool WaitUntilStepWaits(Terminal& terminal) const {
    return terminal.WaitFor([&] { return Exists(ready()); });
  }
  // Lets the step end, and waits until it has: nothing may still run in the
  // folder when the test goes on or removes it.
  void Release() const {
    WriteFile(release(), "go\n");
    if (!Exists(ready())) return;
    std::string pid = ReadFile(ready());
    while (!pid.empty() && pid.back() == '\n') pid.pop_back();
    for (int i = 0; i < 2000; ++i) {
      if (Gone(pid)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "the fault step " << pid << " did not end";
  }

 private:
  std::string step_runs_;
};

// Sends a command key, and the recipient to Encrypt's prompt.
void Press(Terminal& terminal, char key, const std::string& recipient = "Friend\r") {
  terminal.Send(std::string(1, key));
  if (key == 'e') {
    ASSERT_TRUE(terminal.WaitForText("Enter the recipients ID: ")) << terminal.ScreenText();
    terminal.Send(recipient);
  }
}

// The terminal's line discipline as a shell needs it back.
::testing::AssertionResult IsCooked(const std::string& slave) {
  int fd = open(slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return ::testing::AssertionFailure() << "cannot open " << slave;
  termios mode{};
  int got = tcgetattr(fd, &mode);
  close(fd);
  if (got != 0) return ::testing::AssertionFailure() << "no termios for " << slave;
  std::string missing;
  if ((mode.c_lflag & ICANON) == 0) missing += " icanon";
  if ((mode.c_lflag & ECHO) == 0) missing += " echo";
  if ((mode.c_lflag & ISIG) == 0) missing += " isig";
  if ((mode.c_iflag & ICRNL) == 0) missing += " icrnl";
  if ((mode.c_oflag & OPOST) == 0) missing += " opost";
  if (missing.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << slave << " was left without" << missing;
}

std::string SlaveOf(const Terminal& terminal) {
  std::error_code ignored;
  return std::filesystem::read_symlink("/proc/" + std::to_string(terminal.Pid()) + "/fd/0", ignored)
      .string();
}

// A next run in the same folder, after whatever the fault left: Decrypt and
// Sign work, and nothing but the message stays in the reply folder.
void ExpectNextRunWorks(StepFolder& folder) {
  SCOPED_TRACE("the next run");
  folder.PlainFakes();
  std::filesystem::remove(folder.log());
  RunOptions options = folder.Options();
  folder.GiveOutput(options, "signed anew\r\n");
  Terminal terminal;
  ASSERT_TRUE(terminal.Start(options));
  ExpectMenu(terminal, folder.config.user_id);
  // An output the fault left (work, ABCD.asc) is kept aside, and said so
  // before PGP runs; with nothing left, PGP runs without a word.
  auto press_past_aside = [&](const std::string& key) {
    const size_t runs = ReadFakeLog(folder.log()).size();
    terminal.Send(key);
    bool said = false;
    ASSERT_TRUE(terminal.WaitFor([&] {
      said = FlatScreen(terminal).find("Press any key to go on.") != std::string::npos;
      return said || ReadFakeLog(folder.log()).size() > runs;
    })) << terminal.ScreenText();
    if (said) terminal.Send(" ");
  };
  ASSERT_NO_FATAL_FAILURE(press_past_aside("d"));
  ASSERT_NO_FATAL_FAILURE(RunsThenAnswer(terminal, folder.log(), 'd'));
  ExpectMenu(terminal, folder.config.user_id);
  ASSERT_NO_FATAL_FAILURE(press_past_aside("s"));
  WaitForRunsThenMenu(terminal, folder.log(), 3, folder.config.user_id);
  QuitShell(terminal);
  EXPECT_EQ(ReadFile(folder.message()), RewrittenMessage("signed anew\r\n"));
  std::set<std::string> left = Entries(folder.reply_dir());
  std::erase_if(left,
                [](const std::string& name) { return name == "work.o01" || name == "ABCD.o01"; });
  EXPECT_EQ(left, std::set<std::string>{"ABCD.001"});
}

// A tmpfs over the reply folder, which a test can fill or make read-only.
class ReplyDisk {
 public:
  ReplyDisk(const ShellFolder& folder, const std::string& size) : disk_(folder.reply_dir(), size) {
    if (disk_.mounted()) WriteFile(folder.message(), ShellFolder::kMessageText);
    dir_ = folder.reply_dir();
  }
  bool mounted() const { return disk_.mounted(); }
  std::string why_not() const {
    return "cannot mount a tmpfs over the reply folder (" + disk_.error() +
           "); the test needs root and mount rights";
  }
  bool Remount(unsigned long flags, const std::string& options = "") {
    return mount(nullptr, dir_.c_str(), nullptr, MS_REMOUNT | flags,
                 options.empty() ? nullptr : options.c_str()) == 0;
  }

 private:
  SmallDisk disk_;
  std::string dir_;
};

#define SKIP_WITHOUT(disk) \
  if (!(disk).mounted()) GTEST_SKIP() << (disk).why_not()

// Where the reply must be found after a fault: the message as it was, or,
// where PGP's -w has wiped the message, the armored file PGP left.
enum class KeptIn { kMessage, kArmoredFile };

void ExpectReplyKept(const StepFolder& folder, KeptIn kept, const std::string& armored) {
  if (kept == KeptIn::kMessage) {
    EXPECT_EQ(ReadFile(folder.message()), ShellFolder::kMessageText);
  } else {
    EXPECT_FALSE(Exists(folder.message()));
    EXPECT_TRUE(ReadFile(folder.armored()) == armored) << "the armored file is not PGP's output";
  }
  EXPECT_FALSE(Exists(folder.reply_dir() + "/mailwax.$$$"));
}

TEST(FaultDuringPgp, TheReplyFolderOrTheMessageTurnsReadOnly) {
  struct Case {
    const char* what;
    char key;
    bool on_tmpfs;  // the harm needs the reply folder on a mount of its own
    std::function<bool(ReplyDisk*, const StepFolder&)> harm;
    std::function<void(ReplyDisk*, const StepFolder&)> undo;
    std::string line;
    KeptIn kept;
  };
  auto folder_ro = [](ReplyDisk* disk, const StepFolder&) { return disk->Remount(MS_RDONLY); };
  auto folder_rw = [](ReplyDisk* disk, const StepFolder&) { disk->Remount(0); };
  auto message_ro = [](ReplyDisk*, const StepFolder& f) {
    return chmod(f.message().c_str(), 0444) == 0;
  };
  auto message_rw = [](ReplyDisk*, const StepFolder& f) { chmod(f.message().c_str(), 0644); };
  // Those that need no mount first: a skip ends the test.
  const Case cases[] = {
      {"message read-only, Sign", 's', false, message_ro, message_rw, kReadOnlyLine,
       KeptIn::kMessage},
      {"message read-only, Post", 'p', false, message_ro, message_rw, kReadOnlyLine,
       KeptIn::kMessage},
      {"reply folder read-only, Sign", 's', true, folder_ro, folder_rw, kReadOnlyLine,
       KeptIn::kMessage},
      {"reply folder read-only, Post", 'p', true, folder_ro, folder_rw, kReadOnlyLine,
       KeptIn::kMessage},
      // PGP's -w has wiped the message already: the new one cannot be made.
      {"reply folder read-only, Encrypt", 'e', true, folder_ro, folder_rw, kNotWrittenWipedLine,
       KeptIn::kArmoredFile},
  };
  const std::string armored = ArmoredOf(3000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StepFolder folder;
    std::optional<ReplyDisk> disk;
    if (c.on_tmpfs) {
      disk.emplace(folder, "1m");
      SKIP_WITHOUT(*disk);
    }
    ReplyDisk* mounted = disk ? &*disk : nullptr;
    folder.StepAsPgp();
    RunOptions options = folder.Options();
    folder.GiveOutput(options, armored);
    Terminal terminal;
    ASSERT_TRUE(terminal.Start(options));
    ExpectMenu(terminal, folder.config.user_id);
    Press(terminal, c.key);
    ASSERT_TRUE(folder.WaitUntilStepWaits(terminal)) << terminal.ScreenText();
    ASSERT_TRUE(c.harm(mounted, folder)) << std::strerror(errno);
    folder.Release();
    ExpectLineThenWait(terminal, c.line, folder.config.user_id);
    ExpectReplyKept(folder, c.kept, armored);
    if (c.kept == KeptIn::kMessage) {
      // The armored file stays for the user; the message kept its own mode.
      EXPECT_EQ(ReadFile(folder.armored()), armored);
    }
    // Once the harm is undone, the same run signs as ever.
    c.undo(mounted, folder);
    if (c.kept == KeptIn::kArmoredFile) WriteFile(folder.message(), ShellFolder::kMessageText);
    std::filesystem::remove(folder.ready());
    std::filesystem::remove(folder.release());
    terminal.Send("s");
    // What the failed rewrite left is kept aside, not taken as the next output.
    ASSERT_TRUE(terminal.WaitForText("An older ABCD.asc is now ABCD.o01")) << terminal.ScreenText();
    ASSERT_TRUE(terminal.WaitForText("Press any key to go on.")) << terminal.ScreenText();
    terminal.Send(" ");
    ASSERT_TRUE(folder.WaitUntilStepWaits(terminal)) << terminal.ScreenText();
    folder.Release();
    ExpectMenu(terminal, folder.config.user_id);
    QuitShell(terminal);
    EXPECT_EQ(ReadFile(folder.message()), RewrittenMessage(armored));
    EXPECT_EQ(ReadFile(folder.reply_dir() + "/ABCD.o01"), armored);
    EXPECT_EQ(Entries(folder.reply_dir()), (std::set<std::string>{"ABCD.001", "ABCD.o01"}));
  }
}

// Sets or clears the immutable attribute (chattr +i), which stops root too.
bool SetImmutable(const std::string& path, bool on) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  close(fd);
  return done;
}

// Gives a path its attribute back when the test ends, failed or not, so
// that the folder can be removed.
class ImmutableUntilEnd {
 public:
  explicit ImmutableUntilEnd(std::string path) : path_(std::move(path)) {}
  ~ImmutableUntilEnd() { SetImmutable(path_, false); }
  ImmutableUntilEnd(const ImmutableUntilEnd&) = delete;
  ImmutableUntilEnd& operator=(const ImmutableUntilEnd&) = delete;

 private:
  std::string path_;
};

TEST(FaultDuringPgp, TheMessageOrTheReplyFolderTurnsImmutable) {
  struct Case {
    const char* what;
    char key;
    bool folder;  // the reply folder, else the message file
    std::string line;
  };
  // The message is immutable before PGP runs, so Encrypt's -w cannot wipe
  // it; the folder turns immutable after PGP's output and wipe.
  const Case cases[] = {
      {"message, Sign", 's', false, kReadOnlyLine},
      {"message, Encrypt", 'e', false, kReadOnlyLine},
      {"reply folder, Sign", 's', true, kNotWrittenLine},
      {"reply folder, Encrypt", 'e', true, kNotWrittenWipedLine},
  };
  const std::string armored = ArmoredOf(3000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StepFolder folder;
    std::string target = c.folder ? folder.reply_dir() : folder.message();
    ImmutableUntilEnd restore(target);
    if (!SetImmutable(folder.message(), true) || !SetImmutable(folder.message(), false)) {
      GTEST_SKIP() << "the file system or the user cannot set the immutable attribute ("
                   << std::strerror(errno) << ")";
    }
    folder.StepAsPgp();
    RunOptions options = folder.Options();
    folder.GiveOutput(options, armored);
    Terminal terminal;
    ASSERT_TRUE(terminal.Start(options));
    ExpectMenu(terminal, folder.config.user_id);
    if (!c.folder) {
      ASSERT_TRUE(SetImmutable(target, true)) << std::strerror(errno);
    }
    Press(terminal, c.key);
    ASSERT_TRUE(folder.WaitUntilStepWaits(terminal)) << terminal.ScreenText();
    if (c.folder) {
      ASSERT_TRUE(SetImmutable(target, true)) << std::strerror(errno);
    }
    folder.Release();
    ExpectLineThenWait(terminal, c.line, folder.config.user_id);
    QuitShell(terminal);
    SetImmutable(target, false);
    ExpectReplyKept(folder, c.key == 'e' && c.folder ? KeptIn::kArmoredFile : KeptIn::kMessage,
                    armored);
  }
}

TEST(FaultDuringPgp, TheReplyFolderIsFullWhenTheRewriteStarts) {
  struct Case {
    const char* what;
    char key;
    std::string line;
    KeptIn kept;
  };
  const Case cases[] = {
      {"Sign", 's', kNotWrittenLine, KeptIn::kMessage},
      {"Post", 'p', kNotWrittenLine, KeptIn::kMessage},
      {"Encrypt, whose -w has wiped the message", 'e', kNotWrittenWipedLine, KeptIn::kArmoredFile},
  };
  const std::string armored = ArmoredOf(6000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StepFolder folder;
    ReplyDisk disk(folder, "1m");
    SKIP_WITHOUT(disk);
    folder.StepAsPgp();
    RunOptions options = folder.Options();
    folder.GiveOutput(options, armored);
    Terminal terminal;
    ASSERT_TRUE(terminal.Start(options));
    ExpectMenu(terminal, folder.config.user_id);
    Press(terminal, c.key);
    ASSERT_TRUE(folder.WaitUntilStepWaits(terminal)) << terminal.ScreenText();
    // Something else takes the rest of the disk while PGP runs.
    {
      std::ofstream filler(folder.reply_dir() + "/filler", std::ios::binary);
      std::string block(4096, 'f');
      while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) &&
             filler.flush()) {
      }
    }
    folder.Release();
    ExpectLineThenWait(terminal, c.line, folder.config.user_id);
    ExpectReplyKept(folder, c.kept, armored);
    // Room again: the same run's next Sign works.
    std::filesystem::remove(folder.reply_dir() + "/filler");
    if (c.kept == KeptIn::kArmoredFile) WriteFile(folder.message(), ShellFolder::kMessageText);
    std::filesystem::remove(folder.ready());
    std::filesystem::remove(folder.release());
    terminal.Send("s");
    // What the failed rewrite left is kept aside, not taken as the next output.
    ASSERT_TRUE(terminal.WaitForText("An older ABCD.asc is now ABCD.o01")) << terminal.ScreenText();
    ASSERT_TRUE(terminal.WaitForText("Press any key to go on.")) << terminal.ScreenText();
    terminal.Send(" ");
    ASSERT_TRUE(folder.WaitUntilStepWaits(terminal)) << terminal.ScreenText();
    folder.Release();
    ExpectMenu(terminal, folder.config.user_id);
    QuitShell(terminal);
    EXPECT_EQ(ReadFile(folder.message()), RewrittenMessage(armored));
    EXPECT_EQ(ReadFile(folder.reply_dir() + "/ABCD.o01"), armored);
    EXPECT_EQ(Entries(folder.reply_dir()), (std::set<std::string>{"ABCD.001", "ABCD.o01"}));
  }
}

// Under ulimit -f a write past the limit fails as a write: the staging of a
// large reply, or a new reply a few bytes over, is said as any failed
// write, and no working file or new reply is left; the terminal is given
// back.
TEST(FaultDuringPgp, AFileSizeLimitFailsTheWriteAndLeavesNoFile) {
  const std::string armored = ArmoredOf(300000);
  std::string large;
  while (large.size() < (1u << 20)) large += " JD> a line of the quoted reply\r\n";
  struct Case {
    const char* what;
    char key;
    std::string message;
    std::size_t limit;
    std::string line;
    int exit_code;  // after the line's key; -1: the menu comes back
  };
  const Case cases[] = {
      {"Decrypt's staging", 'd', large, 256 * 1024,
       "Cannot make the working files in the reply folder: mailwax ends. Press any key.", 1},
      {"Sign's new reply, just over", 's', ShellFolder::kMessageText, armored.size() + 5,
       kNotWrittenLine, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PgpFolder folder;
    WriteFile(folder.message(), c.message);
    RunOptions options = folder.Options();
    folder.GiveOutput(options, armored);
    options.args.insert(options.args.begin(),
                        {"--fsize=" + std::to_string(c.limit), options.program});
    options.program = "/usr/bin/prlimit";
    Terminal terminal;
    ASSERT_TRUE(terminal.Start(options));
    ExpectMenu(terminal, folder.config.user_id);
    terminal.Send(std::string(1, c.key));
    ASSERT_TRUE(terminal.WaitFor([&] {
      return FlatScreen(terminal).find(c.line) != std::string::npos;
    })) << terminal.ScreenText();
    terminal.Send(" ");
    if (c.exit_code < 0) {
      ExpectMenu(terminal, folder.config.user_id);
      QuitShell(terminal);
    } else {
      ASSERT_TRUE(terminal.WaitForExit()) << terminal.ScreenText();
      EXPECT_EQ(terminal.ExitCode(), c.exit_code);
    }
    EXPECT_EQ(ReadFile(folder.message()), c.message);
    std::set<std::string> left = {"ABCD.001"};
    if (c.key == 's') left.insert("ABCD.asc");  // PGP's output stays for the user
    EXPECT_EQ(Entries(folder.reply_dir()), left);
  }
}

TEST(FaultDuringPgp, AMessageThatVanishesIsMadeAgainFromPgpsOutput) {
  for (char key : {'s', 'p'}) {
    SCOPED_TRACE(std::string(1, key));
    StepFolder folder;
    folder.StepAsPgp();
    RunOptions options = folder.Options();
    options.env.push_back({"FAULT_STEP_REMOVE", folder.message()});
    const std::string armored = ArmoredOf(500);
    folder.GiveOutput(options, armored);
    Terminal terminal;
    ASSERT_TRUE(terminal.Start(options));
    ExpectMenu(terminal, folder.config.user_id);
    Press(terminal, key);
    ASSERT_TRUE(folder.WaitUntilStepWaits(terminal)) << terminal.ScreenText();
    // The test's own premise: the message has gone before the rewrite.
    ASSERT_FALSE(Exists(folder.message()));
    folder.Release();
    ExpectMenu(terminal, folder.config.user_id);
    QuitShell(terminal);
    EXPECT_EQ(ReadFile(folder.message()), RewrittenMessage(armored));
    EXPECT_EQ(Entries(folder.reply_dir()), std::set<std::string>{"ABCD.001"});
  }
}

// mailwax under strace, whose fault injection makes the calls `inject`
// names fail: mailwax's own calls only, never PGP's or the editor's.
RunOptions UnderStrace(RunOptions options, const std::vector<std::string>& inject,
                       const std::string& trace = "/dev/null") {
  std::vector<std::string> args = InjectingStrace(inject, trace);
  args.push_back(options.program);
  args.insert(args.end(), options.args.begin(), options.args.end());
  options.program = "/usr/bin/strace";
  options.args = args;
  options.env.push_back(TracedSanitizer());
  return options;
}

// A call that fails where nothing else is wrong: each is said, and the
// reply is where the line says.
TEST(FailedCall, IsSaidAndTheReplyIsWhereTheLineSays) {
  if (!HaveStrace()) GTEST_SKIP() << "strace is needed to make one call fail";
  struct Case {
    const char* what;
    char key;
    std::vector<std::string> inject;
    std::string line;
    std::string left;  // a file of the reply folder that stays, or none
  };
  const std::string armored = ArmoredOf(500);
  const Case cases[] = {
      // The decrypted text must not stay on the disk unsaid.
      // Shown from a folder of the run's own (#), which stays with it.
      {"Decrypt's output cannot be removed",
       'd',
       {"-P", "work", "-e", "inject=unlink,unlinkat:error=EACCES"},
       "PGP's output, the file work in the reply folder's #, could not be removed: the text it "
       "holds stays on the disk. Press any key.",
       "#"},
      {"Verify's output cannot be removed",
       'v',
       {"-P", "work", "-e", "inject=unlink,unlinkat:error=EACCES"},
       "PGP's output, the file work in the reply folder, could not be removed: the text it holds "
       "stays on the disk. Press any key.",
       "work"},
      // Sign's one fchmod gives the new message the old one's mode.
      {"the new message cannot take the old one's mode",
       's',
       {"-e", "inject=fchmod:error=EPERM"},
       kNotWrittenLine,
       "ABCD.asc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PgpFolder folder;
    RunOptions options = folder.Options();
    folder.GiveOutput(options, armored);
    Terminal terminal;
    ASSERT_TRUE(terminal.Start(UnderStrace(options, c.inject)));
    ExpectMenu(terminal, folder.config.user_id);
    terminal.Send(std::string(1, c.key));
    ASSERT_TRUE(WaitForRuns(terminal, folder.log(), 1)) << terminal.ScreenText();
    ASSERT_NO_FATAL_FAILURE(AnswerCommandWait(terminal, c.key));
    std::string line = c.line;
    std::string left = c.left;
    if (left == "#") {
      ASSERT_TRUE(terminal.WaitForText("stays on the disk")) << terminal.ScreenText();
      for (const std::string& name : Entries(folder.reply_dir())) {
        if (name.rfind("work-", 0) == 0) left = name;
      }
      ASSERT_EQ(Entries(folder.reply_dir() + "/" + left), std::set<std::string>{"work"});
      line.replace(line.find('#'), 1, left);
    }
    ExpectLineThenWait(terminal, line, folder.config.user_id);
    QuitShell(terminal);
    EXPECT_EQ(ReadFile(folder.message()), ShellFolder::kMessageText);
    EXPECT_EQ(Entries(folder.reply_dir()), (std::set<std::string>{"ABCD.001", left}));
  }
}

// Each step is on the disk before the next one relies on it, in the order
// strace sees mailwax's own calls: the new reply synced, renamed over the
// message (by bare names in the reply folder held since the start), its
// folder synced, and only then PGP's armored file removed; the
// decrypted work overwritten and synced before it is removed.
TEST(Durability, EachStepIsOnTheDiskBeforeTheNextReliesOnIt) {
  if (!HaveStrace()) GTEST_SKIP() << "strace is needed to see the order of mailwax's calls";
  struct Case {
    const char* what;
    char key;
    // Each call in turn: the parts its line holds, @ for the reply folder.
    std::vector<std::vector<std::string>> steps;
  };
  const Case cases[] = {
      {"Sign's rewrite",
       's',
       {{"fsync(", "@/ABCD.001-"},
        {"rename(\"ABCD.001-", "\"ABCD.001\")"},
        {"fsync(", "<@>"},
        {"unlink", "\"ABCD.asc\""}}},
      {"Decrypt's work", 'd', {{"write", "/work>"}, {"fsync(", "/work>"}, {"unlink", "\"work\""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PgpFolder folder;
    RunOptions options = folder.Options();
    folder.GiveOutput(options, ArmoredOf(500));
    const std::string trace = folder.path() + "/trace";
    const std::vector<std::string> calls = {
        "-e",
        "trace=write,pwrite64,fsync,rename,renameat,renameat2,unlink,"
        "unlinkat"};
    Terminal terminal;
    ASSERT_TRUE(terminal.Start(UnderStrace(options, calls, trace)));
    ExpectMenu(terminal, folder.config.user_id);
    terminal.Send(std::string(1, c.key));
    ASSERT_TRUE(WaitForRuns(terminal, folder.log(), 1)) << terminal.ScreenText();
    ASSERT_NO_FATAL_FAILURE(AnswerCommandWait(terminal, c.key));
    ExpectMenu(terminal, folder.config.user_id);
    QuitShell(terminal);
    const std::vector<std::string> lines = LinesOf(ReadFile(trace));
    std::size_t at = 0;
    for (std::vector<std::string> parts : c.steps) {
      for (std::string& part : parts) {
        const std::size_t mark = part.find('@');
        if (mark != std::string::npos) part.replace(mark, 1, folder.reply_dir());
      }
      at = FindLine(lines, at, parts);
      ASSERT_LT(at, lines.size()) << "not in order: " << parts.back() << "\n" << ReadFile(trace);
    }
  }
}

// The message goes while the new one is written, and the rename that would
// put the new one in its place fails: the old one is no longer where it was,
// so the line never says "unchanged"; the reply stays in ABCD.asc.
TEST(FailedCall, AMessageGoneBeforeAFailedRenameIsNotCalledUnchanged) {
  if (!HaveStrace()) GTEST_SKIP() << "strace is needed to make one call fail";
  PgpFolder folder;
  RunOptions options = folder.Options();
  const std::string armored = ArmoredOf(500);
  folder.GiveOutput(options, armored);
  Terminal terminal;
  ASSERT_TRUE(terminal.Start(UnderStrace(options, {"-e", "inject=fsync:delay_enter=1500000:when=1",
                                                   "-e", "inject=rename:error=EIO"})));
  ExpectMenu(terminal, folder.config.user_id);
  terminal.Send("s");
  // The new message is being synced: the old one goes now.
  ASSERT_TRUE(terminal.WaitFor([&] {
    for (const std::string& name : Entries(folder.reply_dir())) {
      if (name.rfind("ABCD.001-", 0) == 0) return true;
    }
    return false;
  })) << terminal.ScreenText();
  std::filesystem::remove(folder.message());
  ExpectLineThenWait(terminal,
                     "The new message could not be put in place: the reply is still in ABCD.asc. "
                     "Press any key.",
                     folder.config.user_id);
  QuitShell(terminal);
  EXPECT_EQ(ReadFile(folder.armored()), armored);
}

// mailwax.cfg that cannot be read whole is no configuration: the run stops
// as without one, rather than start an editor or PGP its values named in
// part.
TEST(FailedCall, AConfigurationReadInPartStopsTheRun) {
  if (!HaveStrace()) GTEST_SKIP() << "strace is needed to make one call fail";
  ShellFolder folder;
  Terminal terminal;
  ASSERT_TRUE(terminal.Start(
      UnderStrace(folder.Options(), {"-P", "mailwax.cfg", "-e", "inject=read:error=EIO"})));
  ASSERT_TRUE(terminal.WaitForText("ERROR: MAILWAX.CFG Not Found.")) << terminal.ScreenText();
  ASSERT_TRUE(terminal.WaitForExit());
  EXPECT_TRUE(ReadFakeLog(folder.log()).empty());
}

// Every place mailwax can be when a signal comes.
struct Place {
  const char* what;
  std::function<void(StepFolder&)> arrange;
  std::function<void(Terminal&, StepFolder&)> reach;
  bool console_raw;  // mailwax has the terminal in raw mode there
  // PGP's output is written and waits to be put in place of the message.
  bool output_pending = false;
  // PGP's -w has wiped the message by then: the reply is its output alone.
  bool message_wiped = false;
};

const Place kPlaces[] = {
    {"at the menu", [](StepFolder&) {}, [](Terminal&, StepFolder&) {}, true},
    {"at Encrypt's recipient prompt", [](StepFolder&) {},
     [](Terminal& t, StepFolder&) {
       t.Send("e");
       ASSERT_TRUE(t.WaitForText("Enter the recipients ID: ")) << t.ScreenText();
       t.Send("Fri");
       ASSERT_TRUE(t.WaitForText("Enter the recipients ID: Fri")) << t.ScreenText();
     },
     true},
    {"at Change user ID's prompt", [](StepFolder&) {},
     [](Terminal& t, StepFolder&) {
       t.Send("c");
       ASSERT_TRUE(t.WaitForText(" Enter new user_id: ")) << t.ScreenText();
       t.Send("Someone");
       ASSERT_TRUE(t.WaitForText(" Enter new user_id: Someone")) << t.ScreenText();
     },
     true},
    {"at Verify's wait for a key", [](StepFolder&) {},
     [](Terminal& t, StepFolder&) {
       t.Send("v");
       ASSERT_TRUE(t.WaitForText("Press Any Key To Continue:")) << t.ScreenText();
     },
     true},
    {"while Sign's PGP runs, its output written", [](StepFolder& f) { f.StepAsPgp(); },
     [](Terminal& t, StepFolder& f) {
       t.Send("s");
       ASSERT_TRUE(f.WaitUntilStepWaits(t)) << t.ScreenText();
     },
     false, true},
    {"while Encrypt's PGP runs, its output written and the message wiped",
     [](StepFolder& f) { f.StepAsPgp(); },
     [](Terminal& t, StepFolder& f) {
       Press(t, 'e');
       ASSERT_TRUE(f.WaitUntilStepWaits(t)) << t.ScreenText();
     },
     false, true, true},
    {"while Decrypt's PGP runs on work.tmp", [](StepFolder& f) { f.StepAsPgp(); },
     [](Terminal& t, StepFolder& f) {
       t.Send("d");
       ASSERT_TRUE(f.WaitUntilStepWaits(t)) << t.ScreenText();
     },
     false},
    {"while the editor runs", [](StepFolder& f) { f.StepAsEditor(); },
     [](Terminal& t, StepFolder& f) {
       t.Send("r");
       ASSERT_TRUE(f.WaitUntilStepWaits(t)) << t.ScreenText();
     },
     false},
    // work is then in the folder of the run's own it is shown from: the next
    // Decrypt puts it back and keeps it aside as work.o01.
    {"while Decrypt's editor shows work", [](StepFolder& f) { f.StepAsEditor(); },
     [](Terminal& t, StepFolder& f) {
       t.Send("d");
       ASSERT_TRUE(t.WaitForText("Press any key to read the decrypted message.")) << t.ScreenText();
       t.Send(" ");
       ASSERT_TRUE(f.WaitUntilStepWaits(t)) << t.ScreenText();
     },
     false},
};

TEST(Signals, EndTheRunWithTheReplyIntactAndTheTerminalGivenBack) {
  // SIGQUIT and SIGABRT would leave a core file in the reply folder.
  rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  for (const Place& place : kPlaces) {
    for (int signal_number : {SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGKILL}) {
      // While a child runs SIGQUIT is ignored, as system(3) does.
      if (signal_number == SIGQUIT && !place.console_raw) continue;
      SCOPED_TRACE(std::string(place.what) + ", " + strsignal(signal_number));
      StepFolder folder;
      place.arrange(folder);
      RunOptions options = folder.Options();
      const std::string armored = ArmoredOf(2000);
      folder.GiveOutput(options, armored);
      Terminal terminal;
      ASSERT_TRUE(terminal.Start(options));
      ExpectMenu(terminal, folder.config.user_id);
      std::string slave = SlaveOf(terminal);
      ASSERT_FALSE(slave.empty());
      place.reach(terminal, folder);
      if (HasFatalFailure()) return;
      terminal.Kill(signal_number);
      ASSERT_TRUE(terminal.WaitForExit(2000));
      EXPECT_EQ(terminal.ExitSignal(), signal_number);
      // Nothing lives on to restore the terminal after SIGKILL in raw mode.
      if (signal_number != SIGKILL || !place.console_raw) {
        EXPECT_TRUE(IsCooked(slave));
      }
      if (signal_number != SIGKILL && place.console_raw) {
        EXPECT_TRUE(terminal.Output().ends_with(kSignalReset));
      }
      folder.Release();
      // A working file left by the kill holds message text: the owner's alone.
      struct stat staged {};
      if (stat((folder.reply_dir() + "/work.tmp").c_str(), &staged) == 0) {
        EXPECT_EQ(staged.st_mode & 0777, 0600u);
      }
      ExpectReplyKept(folder, place.message_wiped ? KeptIn::kArmoredFile : KeptIn::kMessage,
                      armored);
      if (place.message_wiped) WriteFile(folder.message(), ShellFolder::kMessageText);
      ExpectNextRunWorks(folder);
    }
  }
}

// Whether `name` is the watched file's: a watched name that ends in "-"
// stands for every name that starts so.
bool IsWatched(const std::string& watched, const std::string& name) {
  return watched.back() == '-' ? name.rfind(watched, 0) == 0 : name == watched;
}

// Signals mailwax while `name` in `dir` is half written, however slowly the
// machine runs: each read mailwax makes in `dir` waits on a fanotify
// permission check here, and the first that comes once `name` holds bytes
// gets the signal before it is let go. mailwax reads its source and writes
// the file in turns, so the signal lands between two writes of it.
class SignalMidWrite {
 public:
  SignalMidWrite(const std::string& dir, const std::string& name) : dir_(dir), name_(name) {
    fd_ = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_LARGEFILE);
    if (fd_ < 0) {
      why_not_ = std::string("fanotify_init: ") + strerror(errno);
    } else if (fanotify_mark(fd_, FAN_MARK_ADD, FAN_ACCESS_PERM | FAN_EVENT_ON_CHILD, AT_FDCWD,
                             dir.c_str()) != 0) {
      why_not_ = std::string("fanotify_mark: ") + strerror(errno);
    } else {
      thread_ = std::thread([this] { AnswerReads(); });
    }
  }
  ~SignalMidWrite() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    // Closing the group lets any read still waiting go on.
    if (fd_ >= 0) close(fd_);
  }
  SignalMidWrite(const SignalMidWrite&) = delete;
  SignalMidWrite& operator=(const SignalMidWrite&) = delete;
  // Empty when the reads can be held: fanotify's permission events need
  // CAP_SYS_ADMIN and a kernel built with them.
  const std::string& why_not() const { return why_not_; }
  void Arm(pid_t pid, int signal_number) {
    signal_number_ = signal_number;
    pid_ = pid;
  }
  bool killed() const { return killed_; }

 private:
  // Every read in the folder is answered, the test's own and a next run's
  // included, until the end.
  void AnswerReads() {
    alignas(fanotify_event_metadata) char buffer[4096];
    while (!stop_) {
      pollfd in{fd_, POLLIN, 0};
      if (poll(&in, 1, 20) <= 0) continue;
      ssize_t got = read(fd_, buffer, sizeof buffer);
      auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
      for (; FAN_EVENT_OK(event, got); event = FAN_EVENT_NEXT(event, got)) {
        if (!killed_ && pid_ > 0 && event->pid == pid_ && Written()) {
          // Told before it is done: the test sees the end as soon as it comes.
          killed_ = true;
          kill(pid_, signal_number_);
        }
        fanotify_response allow{event->fd, FAN_ALLOW};
        [[maybe_unused]] ssize_t put = write(fd_, &allow, sizeof allow);
        if (event->fd >= 0) close(event->fd);
      }
    }
  }
  bool Written() const {
    std::error_code failed;
    for (const auto& entry : std::filesystem::directory_iterator(dir_, failed)) {
      struct stat info {};
      if (IsWatched(name_, entry.path().filename().string()) &&
          stat(entry.path().c_str(), &info) == 0 && info.st_size > 0) {
        return true;
      }
    }
    return false;
  }

  int fd_ = -1;
  std::string dir_;
  std::string name_;
  std::string why_not_;
  std::thread thread_;
  std::atomic<int> signal_number_{0};
  std::atomic<pid_t> pid_{0};
  std::atomic<bool> stop_{false};
  std::atomic<bool> killed_{false};
};

TEST(SignalledMidWrite, TheMessageIsOneWholeVersionAndTheNextRunCleansUp) {
  struct Case {
    const char* what;
    char key;
    std::string watched;
    size_t message_size;  // of the message
    size_t armored_size;  // of PGP's output
  };
  // Many buffers' worth, so that the file is far from whole when the signal comes.
  const Case cases[] = {
      {"while the new message is written", 's', "ABCD.001-", 0, 4u << 20},
      {"while the working files are written", 'd', "tmp.fil", 4u << 20, 0},
  };
  rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  for (const auto& c : cases) {
    for (int signal_number : {SIGKILL, SIGTERM, SIGHUP, SIGQUIT, SIGABRT}) {
      SCOPED_TRACE(std::string(c.what) + ", " + strsignal(signal_number));
      StepFolder folder;
      std::string message = ShellFolder::kMessageText;
      while (message.size() < c.message_size) message += "> a quoted line of a long reply\r\n";
      WriteFile(folder.message(), message);
      RunOptions options = folder.Options();
      const std::string armored = ArmoredOf(c.armored_size);
      folder.GiveOutput(options, armored);
      SignalMidWrite killer(folder.reply_dir(), c.watched);
      if (!killer.why_not().empty())
        GTEST_SKIP() << "cannot hold mailwax's reads: " << killer.why_not();
      Terminal terminal;
      ASSERT_TRUE(terminal.Start(options));
      ExpectMenu(terminal, folder.config.user_id);
      std::string slave = SlaveOf(terminal);
      killer.Arm(terminal.Pid(), signal_number);
      terminal.Send(std::string(1, c.key));
      ASSERT_TRUE(terminal.WaitForExit(20000));
      ASSERT_TRUE(killer.killed());
      EXPECT_EQ(terminal.ExitSignal(), signal_number);
      if (signal_number != SIGKILL) {
        EXPECT_TRUE(IsCooked(slave));
      }
      // The test's own premise: the signal came while the file was being written.
      bool left = false;
      for (const std::string& name : Entries(folder.reply_dir())) {
        left = left || IsWatched(c.watched, name);
      }
      EXPECT_TRUE(left) << "signalled too late";
      std::string after = ReadFile(folder.message());
      EXPECT_TRUE(after == message || after == RewrittenMessage(armored))
          << "the message is neither the old nor the new one: " << after.size() << " bytes";
      std::filesystem::remove(folder.log());
      WriteFile(folder.message(), ShellFolder::kMessageText);
      ExpectNextRunWorks(folder);
    }
  }
}

TEST(LeftTempFile, TheNextRewriteReplacesItAndLeavesItsTargetAlone) {
  struct Case {
    const char* what;
    std::function<void(const std::string& temp, const std::string& outside)> leave;
  };
  const Case cases[] = {
      {"a half-written file",
       [](const std::string& temp, const std::string&) { WriteFile(temp, "-----BEGIN PGP"); }},
      {"a read-only file",
       [](const std::string& temp, const std::string&) {
         WriteFile(temp, "old");
         chmod(temp.c_str(), 0444);
       }},
      {"a link to a file elsewhere",
       [](const std::string& temp, const std::string& outside) {
         std::filesystem::create_symlink(outside, temp);
       }},
      {"a dangling link",
       [](const std::string& temp, const std::string& outside) {
         std::filesystem::create_symlink(outside + ".none", temp);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StepFolder folder;
    const std::string outside = folder.path() + "/outside";
    WriteFile(outside, "not the reply\r\n");
    c.leave(folder.reply_dir() + "/mailwax.$$$", outside);
    RunOptions options = folder.Options();
    folder.GiveOutput(options, "signed\r\n");
    Terminal terminal;
    ASSERT_TRUE(terminal.Start(options));
    ExpectMenu(terminal, folder.config.user_id);
    terminal.Send("s");
    WaitForRunsThenMenu(terminal, folder.log(), 1, folder.config.user_id);
    QuitShell(terminal);
    EXPECT_EQ(ReadFile(folder.message()), RewrittenMessage("signed\r\n"));
    EXPECT_EQ(Entries(folder.reply_dir()), std::set<std::string>{"ABCD.001"});
    EXPECT_EQ(ReadFile(outside), "not the reply\r\n");
    EXPECT_FALSE(Exists(outside + ".none"));
  }
}

// Each run writes a new file of its own beside the message, so an old name
// held by a folder is left alone and stops nothing.
TEST(LeftTempFile, AFolderUnderTheOldNameIsLeftAlone) {
  StepFolder folder;
  std::filesystem::create_directory(folder.reply_dir() + "/mailwax.$$$");
  RunOptions options = folder.Options();
  folder.GiveOutput(options, "signed\r\n");
  Terminal terminal;
  ASSERT_TRUE(terminal.Start(options));
  ExpectMenu(terminal, folder.config.user_id);
  terminal.Send("s");
  WaitForRunsThenMenu(terminal, folder.log(), 1, folder.config.user_id);
  QuitShell(terminal);
  EXPECT_EQ(ReadFile(folder.message()), RewrittenMessage("signed\r\n"));
  EXPECT_EQ(Entries(folder.reply_dir()), (std::set<std::string>{"ABCD.001", "mailwax.$$$"}));
}

TEST(CtrlC, WhilePgpAsksForThePassPhraseEndsPgpOnly) {
  struct Case {
    const char* what;
    char key;
    std::function<void(Terminal&, const StepFolder&)> after;  // until the menu is back
  };
  const Case cases[] = {
      {"Sign", 's',
       [](Terminal& t, const StepFolder& f) {
         ExpectLineThenWait(t, kNoArmoredLine, f.config.user_id);
       }},
      {"Encrypt", 'e',
       [](Terminal& t, const StepFolder& f) {
         ExpectLineThenWait(t, kNoArmoredLine, f.config.user_id);
       }},
      // PGP left no plain text: one line says so, and no editor is run.
      {"Decrypt", 'd',
       [](Terminal& t, const StepFolder& f) {
         ExpectLineThenWait(
             t, "PGP left no decrypted text, so there is nothing to read. Press any key.",
             f.config.user_id);
         EXPECT_TRUE(ReadFakeLog(f.log()).empty());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StepFolder folder;
    RunOptions options = folder.Options();
    options.env.push_back({"FAKE_ASK", "Enter pass phrase: "});
    Terminal terminal;
    ASSERT_TRUE(terminal.Start(options));
    ExpectMenu(terminal, folder.config.user_id);
    Press(terminal, c.key);
    ASSERT_TRUE(terminal.WaitForText("Enter pass phrase: ")) << terminal.ScreenText();
    terminal.Send("secr\x03");
    c.after(terminal, folder);
    EXPECT_FALSE(terminal.Exited());
    // PGP ended without its record; mailwax goes on and quits normally.
    EXPECT_TRUE(PgpRuns(folder.log()).empty());
    QuitShell(terminal);
    EXPECT_EQ(ReadFile(folder.message()), ShellFolder::kMessageText);
    EXPECT_EQ(Entries(folder.reply_dir()), std::set<std::string>{"ABCD.001"});
  }
}

double ChildCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Starts mailwax with SIGHUP blocked, as it is under a parent that holds it
// off: the terminal's going away then shows only as reads that fail.
bool StartWithHangupBlocked(Terminal& terminal, const RunOptions& options, bool blocked) {
  sigset_t hangup;
  sigset_t old;
  sigemptyset(&hangup);
  sigaddset(&hangup, SIGHUP);
  if (blocked) pthread_sigmask(SIG_BLOCK, &hangup, &old);
  bool started = terminal.Start(options);
  if (blocked) pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return started;
}

TEST(TerminalGone, EndsTheRunAtOnceWithoutSpinning) {
  for (const Place& place : kPlaces) {
    for (bool blocked : {false, true}) {
      SCOPED_TRACE(std::string(place.what) + (blocked ? ", SIGHUP blocked" : ", SIGHUP sent"));
      StepFolder folder;
      place.arrange(folder);
      RunOptions options = folder.Options();
      const std::string armored = ArmoredOf(2000);
      folder.GiveOutput(options, armored);
      double cpu_before = ChildCpuSeconds();
      Terminal terminal;
      ASSERT_TRUE(StartWithHangupBlocked(terminal, options, blocked));
      ExpectMenu(terminal, folder.config.user_id);
      place.reach(terminal, folder);
      if (HasFatalFailure()) return;
      terminal.Hangup();
      // A child that runs on keeps mailwax waiting for it, as it must.
      if (!place.console_raw) {
        if (!blocked) {
          ASSERT_TRUE(terminal.WaitForExit(2000));
        }
        folder.Release();
      }
      ASSERT_TRUE(terminal.WaitForExit(2000));
      if (blocked) {
        EXPECT_EQ(terminal.ExitCode(), 1);
      } else {
        EXPECT_EQ(terminal.ExitSignal(), SIGHUP);
      }
      EXPECT_LT(ChildCpuSeconds() - cpu_before, 0.5);
      // With SIGHUP held off, a command whose PGP had finished still puts its
      // output in place before the run ends.
      if (blocked && place.output_pending) {
        EXPECT_EQ(ReadFile(folder.message()), RewrittenMessage(armored));
        EXPECT_FALSE(Exists(folder.reply_dir() + "/mailwax.$$$"));
      } else {
        ExpectReplyKept(folder, place.message_wiped ? KeptIn::kArmoredFile : KeptIn::kMessage,
                        armored);
      }
      WriteFile(folder.message(), ShellFolder::kMessageText);
      ExpectNextRunWorks(folder);
    }
  }
}

}  // namespace
}  // namespace e2e
