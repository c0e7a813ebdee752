/*
 * These tests start real child programs and judge them by what they leave behind: a record file, a
 * log, captured output and the ChildEnd that the call returns. The first fixture names a record
 * file in the environment, calls RunProgram and splits the record into fields, where no record
 * means that nothing ran. The second builds a PipedChild whose sinks append to strings in the
 * fixture, and also reads the log its fake program writes. Tests that close or replace this
 * process's standard descriptors for piped children do so in a forked copy, which reports through
 * its exit status.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/fakes.h"
#include "tests/support/files.h"

namespace mw {
namespace {

using testing_support::CurrentFolder;
using testing_support::ReadFile;
using testing_support::TempFolder;
using testing_support::WriteFile;

using Words = std::vector<std::string>;

// What the recording program found when it was started.
struct Started {
  // The first three members stand in the order of the record's first three fields; whatever
  // follows them becomes the words.
  std::string cwd;
  std::string signals;
  std::string program;
  Words words;
};

std::string RecorderPath() {
  return testing_support::FakePath("echo_words");
}

// Only the slashes change and the letter case stays: "/tmp/a/pgp" becomes "C:\tmp\a\pgp".
std::string Dos(const std::string& host) {
  std::string dos = "C:" + host;
  std::replace(dos.begin(), dos.end(), '/', '\\');
  return dos;
}

// Replaces the whole mode with octal 0755, so the owner can write and everyone can run the file.
void MakeExecutable(const std::string& name) {
  std::filesystem::permissions(name, std::filesystem::perms(0755));
}

// The parent folders have to exist before the copy. copy_file throws if the target is already
// there, so a test uses each target name once.
void CopyRecorder(const std::string& to) {
  std::filesystem::create_directories(std::filesystem::path(to).parent_path());
  std::filesystem::copy_file(RecorderPath(), to);
  MakeExecutable(to);
}

// Everything written to standard output and error meanwhile.
template <typename Body>
std::string OutputOf(const std::string& capture, Body body) {
  // Text still in the stdio buffers would otherwise be flushed into the capture file later on.
  std::fflush(stdout);
  std::fflush(stderr);
  int saved_out = dup(1);
  int saved_err = dup(2);
  int into = open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Descriptors are swapped rather than streams, so a child that inherits them is captured too.
  // Both share one open file and so one write position, which keeps output and errors from
  // overwriting each other.
  dup2(into, 1);
  dup2(into, 2);
  close(into);
  body();
  // Puts the saved descriptors back before the capture is read, so later messages from the test
  // program go where they went before.
  dup2(saved_out, 1);
  dup2(saved_err, 2);
  close(saved_out);
  close(saved_err);
  return ReadFile(capture);
}

class RunProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body, so a missing recorder shows up
    // as this message and not as a row of odd failures.
    ASSERT_TRUE(std::filesystem::exists(RecorderPath())) << "build echo_words next to the tests";
    record_ = folder_ / "record";
    // The child learns the record's place through the environment it inherits, which leaves its
    // argument list free for the words under test.
    setenv("ECHO_WORDS_OUT", record_.c_str(), 1);
  }
  void TearDown() override { unsetenv("ECHO_WORDS_OUT"); }

  // Returns nothing when the child left no record, which is how tests see that no program ran. The
  // result of the call itself stays in end_ for checks afterwards.
  std::optional<Started> Run(const std::string& path, const std::string& tail) {
    // A record left by an earlier call in the same test would pass for the new child's; removing a
    // file that is not there is no error.
    std::filesystem::remove(record_);
    end_ = RunProgram(path, tail);
    if (!std::filesystem::exists(record_)) return std::nullopt;
    std::string bytes = ReadFile(record_);
    Words fields;
    // A zero byte ends each field, so two in a row give an empty field, and an empty signals text
    // still holds its place.
    for (std::size_t at = 0; at < bytes.size();) {
      std::size_t zero = bytes.find('\0', at);
      fields.push_back(bytes.substr(at, zero - at));
      at = zero + 1;
    }
    // Three fields exactly is a good record of a program started without words. ADD_FAILURE is
    // used because a fatal ASSERT works only in functions returning void.
    if (fields.size() < 3) {
      ADD_FAILURE() << "record cut short";
      return std::nullopt;
    }
    return Started{fields[0], fields[1], fields[2], Words(fields.begin() + 3, fields.end())};
  }

  TempFolder folder_;
  std::string record_;
  // Overwritten by each Run, so it has to be checked before the next one.
  ChildEnd end_;
};

struct WordsCase {
  std::string tail;
  Words words;
};

// Builds the longest tail allowed: one character, then two more per turn while the result stays
// within 255. That is 1 + 2 * 127 = 255 characters and 128 words, the count the table expects.
std::string ManyWords() {
  std::string tail = "w";
  while (tail.size() + 2 <= 255) tail += " w";
  return tail;
}

// A run of blanks and tabs separates like a single one, and at either end it yields no empty word.
// Quotes, wildcards, variables, backslashes, line feeds and carriage returns have no special
// meaning and reach the child as they are.
const WordsCase kWordsCases[] = {
    {"", {}},
    {"   \t ", {}},
    {"one", {"one"}},
    {" -sta message", {"-sta", "message"}},
    {"a  b\t\tc \t d ", {"a", "b", "c", "d"}},
    {"\"quoted words\" stay", {"\"quoted", "words\"", "stay"}},
    {"*.asc $HOME `id` a\\b;c|d>e", {"*.asc", "$HOME", "`id`", "a\\b;c|d>e"}},
    {"line\nfeed\rkept", {"line\nfeed\rkept"}},
    {ManyWords(), Words(128, "w")},
};

TEST_F(RunProgramTest, SplitsTheTailAtBlanksAndTabsOnly) {
  for (const WordsCase& c : kWordsCases) {
    std::optional<Started> started = Run(RecorderPath(), c.tail);
    ASSERT_TRUE(started) << c.tail;
    EXPECT_EQ(started->program, RecorderPath());
    EXPECT_EQ(started->words, c.words) << c.tail;
    EXPECT_TRUE(end_.started && end_.exited && end_.exit_code == 0) << c.tail;
  }
}

TEST_F(RunProgramTest, RefusesATailLongerThanATextRatherThanCutIt) {
  // One character more than the 255 that ManyWords fills, so the two together pin the limit from
  // both sides.
  EXPECT_FALSE(Run(RecorderPath(), std::string(256, 'x')));
  EXPECT_FALSE(end_.started);
  EXPECT_FALSE(end_.whole);
}

TEST_F(RunProgramTest, ChildSharesTheCurrentFolder) {
  std::filesystem::create_directory(folder_ / "reply");
  CurrentFolder inside(folder_ / "reply");
  std::optional<Started> started = Run(RecorderPath(), "x");
  ASSERT_TRUE(started);
  // Both sides are made canonical because a working folder may be reported with its symbolic links
  // resolved while the temporary path still contains one.
  EXPECT_EQ(std::filesystem::canonical(started->cwd),
            std::filesystem::canonical(folder_ / "reply"));
}

TEST_F(RunProgramTest, TriesADosProgramNameWithoutItsExtension) {
  CopyRecorder(folder_ / "Pgp/pgp");
  // No pgp.exe exists yet, so this can succeed only by dropping the drive, turning the
  // backslashes, matching PGP\PGP to Pgp/pgp whatever the case, and leaving off .EXE.
  std::optional<Started> started = Run(Dos(folder_.path()) + "\\PGP\\PGP.EXE", "-ka key");
  ASSERT_TRUE(started);
  EXPECT_EQ(started->program, folder_ / "Pgp/pgp");
  EXPECT_EQ(started->words, (Words{"-ka", "key"}));

  // The name as given wins where it is there.
  CopyRecorder(folder_ / "Pgp/pgp.exe");
  // Now both files exist, so the recorded program name shows which of them was chosen.
  started = Run(folder_ / "Pgp/pgp.exe", "");
  ASSERT_TRUE(started);
  EXPECT_EQ(started->program, folder_ / "Pgp/pgp.exe");
}

// Sets PATH for as long as the object lives and puts the old state back at the end of the scope,
// even when a failed assertion returns early.
class PathVariable {
 public:
  explicit PathVariable(const std::string& value) {
    // Copies the text, since the pointer from getenv may no longer be valid once setenv has
    // replaced the variable.
    if (const char* old = std::getenv("PATH")) old_ = old;
    setenv("PATH", value.c_str(), 1);
  }
  ~PathVariable() {
    if (old_) {
      setenv("PATH", old_->c_str(), 1);
    } else {
      unsetenv("PATH");
    }
  }
  // A copy would restore PATH a second time, perhaps after another object had set it.
  PathVariable(const PathVariable&) = delete;
  PathVariable& operator=(const PathVariable&) = delete;

 private:
  // Empty when PATH was not set at all, which differs from a PATH set to empty text and is
  // restored differently.
  std::optional<std::string> old_;
};

TEST_F(RunProgramTest, LooksUpABareNameOnThePath) {
  CopyRecorder(folder_ / "bin/mw-editor");
  // Not runnable, so passed by, as is a folder of the same name.
  std::filesystem::create_directory(folder_ / "first");
  WriteFile(folder_ / "first/mw-editor", "");
  std::filesystem::create_directories(folder_ / "second/mw-editor");
  // The "/" binds tighter than "+", so each path is complete before the pieces are joined; the
  // colons in them separate the entries. The order matters: a missing folder, a file without the
  // execute bit and a folder named like the program all have to be passed before bin is reached.
  PathVariable path(
      folder_ / "none:" + folder_ / "first:" + folder_ / "second/:" + folder_ / "bin");

  std::optional<Started> started = Run("mw-editor", "work");
  ASSERT_TRUE(started);
  EXPECT_EQ(started->program, folder_ / "bin/mw-editor");
  EXPECT_EQ(started->words, Words{"work"});

  // The search by bare name also falls back to the name without its extension, since bin holds no
  // mw-editor.EXE.
  started = Run("mw-editor.EXE", "");
  ASSERT_TRUE(started);
  EXPECT_EQ(started->program, folder_ / "bin/mw-editor");
}

// Empty and relative entries would name the current folder, where mailwax
// runs its children: the reply folder, which others may write to.
TEST_F(RunProgramTest, PassesOverEmptyAndRelativePathEntries) {
  // One copy sits in the current folder and one below it, so an empty entry, "." or "sub" would
  // each find a runnable program if it were followed.
  CopyRecorder(folder_ / "here/mw-editor");
  CopyRecorder(folder_ / "here/sub/mw-editor");
  CurrentFolder inside(folder_ / "here");
  for (const std::string& search :
       {std::string(""), std::string(":"), std::string("."), std::string("sub"),
        std::string("./sub:/nonexistent"), std::string("/nonexistent::")}) {
    PathVariable path(search);
    EXPECT_FALSE(Run("mw-editor", "x")) << "PATH=" << search;
  }
  // The copy in sub does start when its folder is given as an absolute path, so the refusals above
  // come from the form of the entry and not from the file.
  PathVariable path(folder_ / "here/sub");
  EXPECT_TRUE(Run("mw-editor", "x"));
}

TEST_F(RunProgramTest, PassesOverWhatCannotBeStarted) {
  // A folder usually has its execute bits set, so testing permission alone would take this for a
  // program.
  std::filesystem::create_directory(folder_ / "folder.exe");
  WriteFile(folder_ / "plain", "");
  // Without "#!" a shell would run this; the program must not.
  std::string marker = folder_ / "marker";
  // The kernel refuses to execute a file like this, and the execvp family then hands it to a
  // shell. Should that happen, "ran" would appear in the output and the marker would be created,
  // so it is noticed in two ways.
  WriteFile(folder_ / "script", "touch " + marker + "\necho ran\n");
  MakeExecutable(folder_ / "script");
  // Lets the bare name "script" find the same file through the search, so both ways of naming it
  // are covered.
  PathVariable path(folder_.path());

  // Capturing the output also shows that a failed start prints nothing, neither from this process
  // nor from a forked one that could not execute its program.
  std::string output = OutputOf(folder_ / "output", [&] {
    for (const std::string& program :
         {std::string("/no/such/program"), std::string("C:\\NO\\SUCH.EXE"),
          std::string("no-such-program-mw"), std::string(""), folder_ / "folder.exe",
          folder_ / "plain", folder_ / "script", std::string("script")}) {
      EXPECT_FALSE(Run(program, "x")) << program;
      EXPECT_FALSE(end_.started) << program;
    }
  });
  EXPECT_EQ(output, "");
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(RunProgramTest, CtrlCBelongsToTheChild) {
  struct sigaction mine = {};
  // A handler of its own rather than the default, so the check afterwards can tell by its address
  // that exactly this handler was put back.
  mine.sa_handler = [](int) {};
  sigemptyset(&mine.sa_mask);
  struct sigaction before_interrupt;
  struct sigaction before_quit;
  struct sigaction before_pipe;
  sigaction(SIGINT, &mine, &before_interrupt);
  sigaction(SIGQUIT, &mine, &before_quit);
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  // Ignored signals and the blocked mask survive exec, while handlers are reset to the default. An
  // ignored SIGPIPE and a blocked SIGTERM would therefore show up in the child unless they were
  // cleared for it.
  sigaction(SIGPIPE, &ignore, &before_pipe);
  sigset_t term;
  sigset_t before_mask;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  sigprocmask(SIG_BLOCK, &term, &before_mask);

  // The child signals this process; ignoring is all that keeps it alive.
  setenv("ECHO_WORDS_SIGNAL_PARENT", "1", 1);
  std::optional<Started> started = Run(RecorderPath(), "");
  unsetenv("ECHO_WORDS_SIGNAL_PARENT");

  struct sigaction after = {};
  // With a null second argument sigaction only reports the current setting and changes nothing.
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, mine.sa_handler);
  sigaction(SIGQUIT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, mine.sa_handler);

  // Everything is restored before the fatal assertion below, which could otherwise return with the
  // signals of the whole test program still changed.
  sigprocmask(SIG_SETMASK, &before_mask, nullptr);
  sigaction(SIGPIPE, &before_pipe, nullptr);
  sigaction(SIGQUIT, &before_quit, nullptr);
  sigaction(SIGINT, &before_interrupt, nullptr);

  ASSERT_TRUE(started);
  // Nothing follows either label: the child saw no ignored and no blocked signal, although this
  // process had one of each.
  EXPECT_EQ(started->signals, "ignored: blocked: ");
}

// A piped child: fake_gpg writes a clear-signed text to its stdout and a
// status line to the channel named after --status-fd.
class RunPipedChildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(FakeGpg())) << "build fake_gpg next to the tests";
    // These words come back inside kSignedText, so the expected output depends on this exact
    // content.
    WriteFile(folder_ / "text", "signed words\n");
    setenv("FAKE_LOG", (folder_ / "log").c_str(), 1);
  }
  void TearDown() override { unsetenv("FAKE_LOG"); }

  static std::string FakeGpg() { return testing_support::FakePath("fake_gpg"); }

  // Appends, because output may arrive in several pieces. It is static so that it fits a plain
  // function pointer, with the string to fill passed as the context.
  static bool Take(void* context, const char* bytes, std::size_t size) {
    static_cast<std::string*>(context)->append(bytes, size);
    return true;
  }

  // The words are the child's whole argument list, its own name first. The pointers built here
  // borrow from words and from the local program string, both of which outlive the call.
  ChildEnd Run(const std::vector<std::string>& words, bool with_output, bool with_status) {
    std::vector<const char*> arguments;
    for (const std::string& word : words) arguments.push_back(word.c_str());
    // The argument list is passed without a count, so a null pointer has to end it.
    arguments.push_back(nullptr);
    const std::string program = FakeGpg();
    PipedChild child;
    child.program = program.c_str();
    child.arguments = arguments.data();
    if (with_output) child.output = {&output_, Take};
    if (with_status) {
      child.status = {&status_, Take};
      child.status_option = "--status-fd";
    }
    return RunPipedChild(child);
  }

  std::string Log() const { return ReadFile(folder_ / "log"); }

  TempFolder folder_;
  // Both strings grow from one Run to the next and are not cleared, so a test that runs several
  // children sees their output together.
  std::string output_;
  std::string status_;
};

const std::string kSignedText =
    "-----BEGIN PGP SIGNED MESSAGE-----\nHash: SHA256\n\nsigned words\n"
    "-----BEGIN PGP SIGNATURE-----\n\nFAKE GPG SIGNATURE BY Tester\n"
    "-----END PGP SIGNATURE-----\n";

TEST_F(RunPipedChildTest, BringsBackOutputAndStatusAndNamesTheChannelAfterTheName) {
  const ChildEnd end =
      Run({"gpg", "--local-user", "Tester", "--clearsign", folder_ / "text"}, true, true);
  EXPECT_TRUE(end.started && end.exited && end.exit_code == 0);
  EXPECT_EQ(output_, kSignedText);
  EXPECT_EQ(status_, "[GNUPG:] SIG_CREATED C 1 8 01 1700000000 0123456789ABCDEF\n");
  const std::string log = Log();
  // The log gives each argument as its length and text. Five words were passed and argc is 7,
  // since the option and the descriptor number 3 were put in right after the name.
  EXPECT_NE(log.find("argc=7\nargv[0]=3:gpg\nargv[1]=11:--status-fd\nargv[2]=1:3\n"
                     "argv[3]=12:--local-user\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("status_fd_open=3:yes"), std::string::npos) << log;
}

// Without sinks the child's stdout stays where this process's goes, and the
// child is told of no status channel.
TEST_F(RunPipedChildTest, LeavesOutUnaskedPipes) {
  std::string terminal = OutputOf(folder_ / "stdout", [&] {
    const ChildEnd end =
        Run({"gpg", "--local-user", "Tester", "--clearsign", folder_ / "text"}, false, false);
    EXPECT_TRUE(end.started && end.exited && end.exit_code == 0);
  });
  EXPECT_EQ(terminal, kSignedText);
  EXPECT_EQ(output_, "");
  EXPECT_EQ(status_, "");
  const std::string log = Log();
  // The argument count is that of the five words passed, so no status option was added.
  EXPECT_NE(log.find("argc=5\nargv[0]=3:gpg\nargv[1]=12:--local-user\n"), std::string::npos) << log;
  EXPECT_NE(log.find("status_fd_open=2:no"), std::string::npos) << log;
}

// Started by a program that closed its standard input and output, this
// process gets its pipes on the lowest descriptors, those the child's ends
// are placed on: each must still reach its place in the child.
TEST_F(RunPipedChildTest, BringsBackBothWhenThisProcessHasNoStandardInputOrOutput) {
  // The descriptors are closed in a forked copy, leaving the test program's own alone. The sinks
  // fill that copy's strings, so the result has to be judged there and passed back as an exit
  // code.
  const pid_t tester = fork();
  ASSERT_GE(tester, 0);
  if (tester == 0) {
    close(STDIN_FILENO);
    close(STDOUT_FILENO);
    const ChildEnd end =
        Run({"gpg", "--local-user", "Tester", "--clearsign", folder_ / "text"}, true, true);
    const bool whole = end.started && end.exited && end.exit_code == 0 && output_ == kSignedText &&
                       status_.find("SIG_CREATED") != std::string::npos;
    // _exit runs no exit handlers and flushes no stdio buffers copied by the fork, so the rest of
    // the test program is not run or printed twice.
    _exit(whole ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(tester, &status, 0), tester);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // The log is a file, so unlike the strings it can be read from this side of the fork.
  EXPECT_NE(Log().find("status_fd_open=3:yes"), std::string::npos) << Log();
}

// Every pipe end and the signal wake-up are closed on exec: one left open
// in the child would reach its own children (gpg's agent), and a pipe held
// open by them never ends. The shell tries each descriptor above its
// standard three.
TEST_F(RunPipedChildTest, TheChildHoldsNoDescriptorOfThisProcess) {
  const pid_t tester = fork();
  ASSERT_GE(tester, 0);
  if (tester == 0) {
    // What the test program itself holds is not the platform's to close.
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    // Called after the closing loop, which would otherwise close what this call opens, and before
    // the child starts, so that the child could inherit it.
    CatchEndingSignals();
    const char* const arguments[] = {
        "sh", "-c",
        "printf open:; for fd in 3 4 5 6 7 8 9; do "
        "if eval \"true >&$fd\" 2>/dev/null; then printf ' %s' $fd; fi; done; echo",
        nullptr};
    PipedChild child;
    child.program = "/bin/sh";
    child.arguments = arguments;
    child.output = {&output_, Take};
    const ChildEnd end = RunPipedChild(child);
    const bool none = end.started && end.exited && end.exit_code == 0 && output_ == "open:\n";
    // Standard error is unbuffered, so the message gets out although _exit flushes nothing.
    if (!none)
      std::fprintf(stderr, "the child found: %s (exit code %d)\n", output_.c_str(), end.exit_code);
    _exit(none ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(tester, &status, 0), tester);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Two children run at once: the first waits for a mark the second makes,
// and would wait in vain if they ran one after the other. The first runs
// apart from the terminal: it reads the null device, not this process's
// input, and its standard error comes back through its own pipe.
TEST_F(RunPipedChildTest, RunsTwoAtOnceAndOneApartFromTheTerminal) {
  const std::string mark = folder_ / "mark";
  // Looks for the mark up to 500 times with a pause of 0.01 seconds, about five seconds in all, so
  // a failure ends and does not hang. The last command decides the exit code: without the mark
  // "met" is not printed and the code is not 0.
  const std::string waiter =
      "echo in:$(readlink /proc/self/fd/0); echo said >&2; i=0; "
      "while [ ! -e '" +
      mark +
      "' ] && [ $i -lt 500 ]; do sleep 0.01; "
      "i=$((i+1)); done; [ -e '" +
      mark + "' ] && echo met";
  const std::string maker = "touch '" + mark + "'; echo made";
  const pid_t tester = fork();
  ASSERT_GE(tester, 0);
  if (tester == 0) {
    // This process's input and error are pipes, which a child on the
    // terminal would share.
    int input[2];
    int error[2];
    // A code of its own tells a failed setup from the verdict 1 below.
    if (pipe(input) != 0 || pipe(error) != 0) _exit(2);
    dup2(input[0], STDIN_FILENO);
    dup2(error[1], STDERR_FILENO);
    const char* const waits[] = {"sh", "-c", waiter.c_str(), nullptr};
    const char* const makes[] = {"sh", "-c", maker.c_str(), nullptr};
    std::string out[2];
    std::string said;
    PipedChild children[2];
    children[0].program = "/bin/sh";
    children[0].arguments = waits;
    children[0].output = {&out[0], Take};
    children[0].apart = true;
    children[0].error = {&said, Take};
    children[1].program = "/bin/sh";
    children[1].arguments = makes;
    children[1].output = {&out[1], Take};
    ChildEnd ends[2];
    // The waiting child comes first in the array; if the call ran the children in order, it would
    // give up before the second one could make the mark.
    RunPipedChildren(children, 2, ends);
    const bool both =
        ends[0].exited && ends[0].exit_code == 0 && ends[1].exited && ends[1].exit_code == 0;
    const bool right = out[0] == "in:/dev/null\nmet\n" && said == "said\n" && out[1] == "made\n";
    if (!both || !right) {
      std::fprintf(stdout, "first: %s|%s second: %s\n", out[0].c_str(), said.c_str(),
                   out[1].c_str());
    }
    _exit(both && right ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(tester, &status, 0), tester);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(RunPipedChildTest, TellsTheExitCodeAndWhatCouldNotStart) {
  ChildEnd end = Run({"gpg", "--unknown"}, true, true);
  // A child that ran and failed still counts as started and exited; only the exit code differs
  // from success.
  EXPECT_TRUE(end.started && end.exited);
  EXPECT_EQ(end.exit_code, 2);

  // More arguments than a piped child takes start nothing rather than some.
  std::vector<std::string> many(kPipedArgumentsMax + 1, "--clearsign");
  many[0] = "gpg";
  // The log is taken before and after the refused call. Had a child run with part of the
  // arguments, it would have added to it.
  const std::string before = Log();
  EXPECT_FALSE(Run(many, true, true).started);
  EXPECT_EQ(Log(), before);

  std::string script = folder_ / "script";
  WriteFile(script, "echo ran\n");
  MakeExecutable(script);
  // A missing file, an executable text without "#!" and a folder: in each case exec fails in the
  // child, and that has to come back as not started.
  for (const std::string& program : {folder_ / "missing", script, folder_.path()}) {
    const char* const arguments[] = {"gpg", nullptr};
    PipedChild child;
    child.program = program.c_str();
    child.arguments = arguments;
    child.output = {&output_, Take};
    end = RunPipedChild(child);
    EXPECT_FALSE(end.started) << program;
  }
  // No Run in this test cleared the string, so this covers the refused programs and the failed gpg
  // alike.
  EXPECT_EQ(output_, "");
}

// The flag whole is the return value expected, and argument is what the text should hold
// afterwards, even when the call refuses.
struct ArgumentCase {
  std::vector<std::string> argv;
  std::string argument;
  bool whole;
};

// A path cut short could name another file, so a long one is refused.
TEST(TakeProgramArgument, TakesTheFirstArgumentOrRefusesOneTooLong) {
  // The limit is 255 characters. At 256 the call returns false and the text holds the first 255,
  // so a caller has to check the result before using it.
  const ArgumentCase cases[] = {
      {{"mailwax"}, "", true},
      {{"mailwax", "D:\\BW\\REPLY\\FIDO.001"}, "D:\\BW\\REPLY\\FIDO.001", true},
      {{"mailwax", "first", "second"}, "first", true},
      {{"mailwax", ""}, "", true},
      {{"mailwax", std::string(255, 'p')}, std::string(255, 'p'), true},
      {{"mailwax", std::string(256, 'p')}, std::string(255, 'p'), false},
  };
  for (const ArgumentCase& c : cases) {
    std::vector<char*> argv;
    // The cast only meets the type of main's argv; the characters still belong to the strings in
    // c.
    for (const std::string& word : c.argv) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    Text<kTextMax> argument;
    // Old content makes sure that a missing or empty argument really empties the text and does not
    // just leave it alone.
    ASSERT_TRUE(Assign(argument, "stale"));
    EXPECT_EQ(TakeProgramArgument(static_cast<int>(c.argv.size()), argv.data(), argument), c.whole);
    EXPECT_EQ(View(argument), c.argument);
  }
}

}  // namespace
}  // namespace mw
