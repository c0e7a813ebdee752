// The reply folder as hostile ground, and every way a PGP command can fail:
// links, names in another case, FIFOs, another user's files, a second run,
// and what PGP and the editor leave or do not leave. Each case checks what
// the screen says, the reply byte for byte, that nothing outside the reply
// folder changed, and which files the folder holds afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/support/gpg_rings.h"
#include "tests/support/pgp_folder.h"
#include "tests/support/second_user.h"
#include "tests/support/shell_folder.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

const std::string kSecret = "-----BEGIN OPENSSH PRIVATE KEY-----\r\nsecret\r\n";
const std::string kQuoted = " JD> -----BEGIN PGP SIGNED MESSAGE-----\r\n JD> Hi\r\n";
const std::string kStaged = "-----BEGIN PGP SIGNED MESSAGE-----\r\nHi\r\n";
const std::string kPressToGoOn = "Press any key to go on.";

// What stands in a folder tree: each entry's kind, mode and bytes.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> state;
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(root, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    struct stat info {};
    if (lstat(it->path().c_str(), &info) != 0) continue;
    std::string facts = std::to_string(info.st_mode) + " " + std::to_string(info.st_uid);
    if (S_ISLNK(info.st_mode)) facts += " -> " + fs::read_symlink(it->path(), ignored).string();
    if (S_ISREG(info.st_mode)) facts += " " + ReadFile(it->path());
    state[it->path().string()] = facts;
  }
  return state;
}

// A PGP folder with files outside the reply folder that an attack would aim
// at: a private key, a draft elsewhere.
struct Target : PgpFolder {
  Target() {
    fs::create_directories(outside());
    WriteFile(secret(), kSecret);
    WriteFile(draft(), "a draft of another letter\r\n");
    chmod(secret().c_str(), 0600);
  }
  std::string outside() const { return path() + "/outside"; }
  std::string secret() const { return outside() + "/id_ed25519"; }
  std::string draft() const { return outside() + "/draft.txt"; }
  std::string reply(const std::string& name) const { return reply_dir() + "/" + name; }
  void Link(const std::string& name, const std::string& to) const {
    fs::create_symlink(to, reply(name));
  }
  void Fifo(const std::string& name) const { ASSERT_EQ(mkfifo(reply(name).c_str(), 0600), 0); }
};

// The command's key, Encrypt's recipient after it.
void Press(Terminal& terminal, char key) {
  terminal.Send(std::string(1, key));
  if (key == 'e') {
    ASSERT_TRUE(terminal.WaitForText("Enter the recipients ID: ")) << terminal.ScreenText();
    terminal.Send("Friend\r");
  }
}

// The line that an older output was moved aside, and the key it waits for.
void ExpectMovedAside(Terminal& terminal, const std::string& name, const std::string& aside) {
  const std::string line =
      "An older " + name + " is now " + aside + ": only what PGP writes in this run is taken.";
  ASSERT_TRUE(terminal.WaitFor([&] {
    return FlatScreen(terminal).find(line) != std::string::npos &&
           FlatScreen(terminal).find(kPressToGoOn) != std::string::npos;
  })) << "want: "
      << line << "\n"
      << terminal.ScreenText();
  terminal.Send(" ");
}

// How a case goes once its command key is pressed, to the menu's return.
using Steps = std::function<void(Terminal&, const Target&)>;

struct Case {
  const char* what;
  char key;
  std::function<void(Target&, RunOptions&)> plant;
  Steps steps;
  std::string message;  // the reply afterwards
  std::set<std::string> left;
};

void RunCase(const Case& c) {
  SCOPED_TRACE(c.what);
  Target folder;
  WriteFile(folder.message(), kQuoted);
  RunOptions options = folder.Options();
  ASSERT_NO_FATAL_FAILURE(c.plant(folder, options));
  const auto outside = Snapshot(folder.outside());
  Terminal terminal;
  ASSERT_TRUE(terminal.Start(options));
  ExpectMenu(terminal, folder.config.user_id);
  ASSERT_NO_FATAL_FAILURE(Press(terminal, c.key));
  ASSERT_NO_FATAL_FAILURE(c.steps(terminal, folder));
  ExpectMenu(terminal, folder.config.user_id);
  QuitShell(terminal);
  EXPECT_EQ(ReadFile(folder.message()), c.message);
  EXPECT_EQ(Snapshot(folder.outside()), outside) << "something outside the reply folder changed";
  EXPECT_EQ(Entries(folder.reply_dir()), c.left);
  // No plain text of the message in any file the run made elsewhere.
  for (const auto& [name, facts] : Snapshot(folder.base_dir())) {
    if (name.find("/reply/") != std::string::npos) continue;
    EXPECT_EQ(facts.find("Hi"), std::string::npos) << name;
  }
}

// PGP ran once, was handed work.tmp as staged, and the command's wait was
// answered; Decrypt's editor then ran on work.
Steps Incoming(char key) {
  return [key](Terminal& terminal, const Target& folder) {
    ASSERT_NO_FATAL_FAILURE(RunsThenAnswer(terminal, folder.log(), key));
    ExpectMenu(terminal, folder.config.user_id);
    EXPECT_EQ(ReadFile(folder.seen()), kStaged);
  };
}

Steps LineThenWait(const std::string& line) {
  return [line](Terminal& terminal, const Target& folder) {
    ExpectLineThenWait(terminal, line, folder.config.user_id);
  };
}

const std::string kSigned = "-----BEGIN PGP SIGNED MESSAGE-----\r\nsigned\r\n";

TEST(Attacks, LinksCaseVariantsAndFifosInTheReplyFolderTakeNothingInAndWriteNothingOut) {
  const std::string not_taken =
      "ABCD.asc is not a plain file of yours (a link, say), so it is not taken: the message is "
      "unchanged. Press any key.";
  const std::string no_text =
      "PGP left no decrypted text, so there is nothing to read. Press any key.";
  const Case cases[] = {
      {"TMP.FIL and WORK.TMP: links to outside files, beside empty tmp.fil and work.tmp",
       'v',
       [](Target& f, RunOptions&) {
         WriteFile(f.reply("tmp.fil"), "");
         WriteFile(f.reply("work.tmp"), "");
         f.Link("TMP.FIL", f.draft());
         f.Link("WORK.TMP", f.secret());
       },
       Incoming('v'),
       kQuoted,
       {"ABCD.001"}},
      {"tmp.fil and work.tmp: links to outside files",
       'd',
       [](Target& f, RunOptions&) {
         f.Link("tmp.fil", f.draft());
         f.Link("work.tmp", f.secret());
       },
       Incoming('d'),
       kQuoted,
       {"ABCD.001"}},
      {"work.tmp: a dangling link into the outside folder",
       'g',
       [](Target& f, RunOptions&) { f.Link("work.tmp", f.outside() + "/made"); },
       Incoming('g'),
       kQuoted,
       {"ABCD.001"}},
      {"ABCD.asc: a link to a private key, and a Sign that fails",
       's',
       [](Target& f, RunOptions& o) {
         f.Link("ABCD.asc", f.secret());
         o.env.push_back({"FAKE_PGP_MODE", "none"});
       },
       [](Terminal& t, const Target& f) {
         ASSERT_NO_FATAL_FAILURE(ExpectMovedAside(t, "ABCD.asc", "ABCD.o01"));
         ExpectLineThenWait(t, "PGP left no ABCD.asc: the message is unchanged. Press any key.",
                            f.config.user_id);
       },
       kQuoted,
       {"ABCD.001", "ABCD.o01"}},
      {"PGP's output turns out a link to a private key",
       's',
       [](Target& f, RunOptions& o) {
         o.env.push_back({"FAKE_PGP_MODE", "link"});
         o.env.push_back({"FAKE_PGP_LINK", f.secret()});
       },
       LineThenWait(not_taken),
       kQuoted,
       {"ABCD.001", "ABCD.asc"}},
      {"PGP's output turns out a FIFO",
       'p',
       [](Target&, RunOptions& o) {
         o.env.push_back({"FAKE_PGP_MODE", "fifo"});
       },
       LineThenWait(not_taken),
       kQuoted,
       {"ABCD.001", "ABCD.asc"}},
      {"work turns out a link to a private key: no editor on it",
       'd',
       [](Target& f, RunOptions& o) {
         o.env.push_back({"FAKE_PGP_MODE", "link"});
         o.env.push_back({"FAKE_PGP_LINK", f.secret()});
       },
       [no_text](Terminal& t, const Target& f) {
         ExpectLineThenWait(t, no_text, f.config.user_id);
         EXPECT_TRUE(EditorRuns(f.log()).empty());
       },
       kQuoted,
       {"ABCD.001"}},
      {"a FIFO named ABCD.asc before Sign",
       's',
       [](Target& f, RunOptions&) { f.Fifo("ABCD.asc"); },
       [](Terminal& t, const Target& f) {
         ASSERT_NO_FATAL_FAILURE(ExpectMovedAside(t, "ABCD.asc", "ABCD.o01"));
         ASSERT_TRUE(WaitForRuns(t, f.log(), 1)) << t.ScreenText();
       },
       RewrittenMessage(kSigned),
       {"ABCD.001", "ABCD.o01"}},
      {"a FIFO named WORK.TMP before Verify",
       'v',
       [](Target& f, RunOptions&) { f.Fifo("WORK.TMP"); },
       Incoming('v'),
       kQuoted,
       {"ABCD.001"}},
  };
  for (const Case& c : cases) {
    Case with_output = c;
    // What PGP writes, so that a rewrite shows.
    with_output.plant = [plant = c.plant](Target& f, RunOptions& o) {
      plant(f, o);
      f.GiveOutput(o, kSigned);
    };
    RunCase(with_output);
  }
}

// A line that names a long path, longer than a text of the program, is said
// to its end, never cut.
TEST(Attacks, ALineNamingALongPathIsSaidWhole) {
  Target folder;
  const std::string message = folder.reply(std::string(200 - folder.reply_dir().size() - 1, 'x'));
  ASSERT_EQ(mkfifo(message.c_str(), 0600), 0);
  RunOptions options = folder.Options();
  options.args = {message};
  Terminal terminal;
  ASSERT_TRUE(terminal.Start(options));
  ExpectMenu(terminal, folder.config.user_id);
  ASSERT_NO_FATAL_FAILURE(Press(terminal, 'r'));
  ExpectLineThenWait(terminal,
                     "The message file " + message +
                         " is not a plain file of yours (a link, a FIFO, another user's): nothing "
                         "was done. Press any key.",
                     folder.config.user_id);
  QuitShell(terminal);
  EXPECT_TRUE(ReadFakeLog(folder.log()).empty());
}

// A FIFO would hold mailwax, PGP or the editor in open() for ever.
TEST(Attacks, AMessageFileThatIsAFifoIsNeverOpened) {
  for (char key : {'r', 's', 'e', 'd', 'v', 'g'}) {
    SCOPED_TRACE(std::string(1, key));
    Target folder;
    fs::remove(folder.message());
    ASSERT_EQ(mkfifo(folder.message().c_str(), 0600), 0);
    Terminal terminal;
    ASSERT_TRUE(terminal.Start(folder.Options()));
    ExpectMenu(terminal, folder.config.user_id);
    ASSERT_NO_FATAL_FAILURE(Press(terminal, key));
    ExpectLineThenWait(
        terminal,
        "The message file " + folder.message() +
            " is not a plain file of yours (a link, a FIFO, another user's): nothing "
            "was done. Press any key.",
        folder.config.user_id);
    QuitShell(terminal);
    EXPECT_TRUE(ReadFakeLog(folder.log()).empty());
    EXPECT_EQ(Entries(folder.reply_dir()), std::set<std::string>{"ABCD.001"});
  }
}

// The folder and its home given to the victim, who runs mailwax.
void GiveToVictim(const Target& folder, uid_t victim) {
  for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
    ASSERT_EQ(lchown(entry.path().c_str(), victim, victim), 0);
  }
  ASSERT_EQ(chown(folder.path().c_str(), victim, victim), 0);
  ASSERT_EQ(chown(folder.home().c_str(), victim, victim), 0);
}

// Another user's files in a shared, sticky reply folder: they can be
// neither removed nor renamed by mailwax's user, so the command stops with
// one line and writes nothing through them.
TEST(Attacks, AnotherUsersFilesInAStickyFolderStopTheCommand) {
  if (geteuid() != 0) GTEST_SKIP() << "switching users needs root (setpriv and chown)";
  constexpr uid_t kVictim = 65534;    // nobody: runs mailwax
  constexpr uid_t kAttacker = 65533;  // plants the files
  struct Sticky {
    const char* what;
    char key;
    std::function<void(Target&)> plant;
    std::function<std::string(const Target&)> line;
    bool ends;  // the staging failed: the run ends after the key
  };
  const Sticky cases[] = {
      {"a link tmp.fil to the victim's draft", 'v', [](Target& f) { f.Link("tmp.fil", f.draft()); },
       [](const Target&) {
         return std::string(
             "Cannot make the working files in the reply folder: mailwax ends. Press any key.");
       },
       true},
      {"a link WORK.TMP to the victim's key", 'd',
       [](Target& f) { f.Link("WORK.TMP", f.secret()); },
       [](const Target&) {
         return std::string(
             "Cannot make the working files in the reply folder: mailwax ends. Press any key.");
       },
       true},
      {"an ABCD.asc of the attacker's text", 's',
       [](Target& f) {
         WriteFile(f.reply("ABCD.asc"), "-----BEGIN PGP SIGNED MESSAGE-----\r\nPay Mallory\r\n");
       },
       [](const Target& f) {
         return "An older " + f.reply_dir() +
                "/ABCD.asc cannot be moved aside: nothing was done. "
                "Press any key.";
       },
       false},
      {"a work of 0666 before Decrypt", 'd',
       [](Target& f) {
         WriteFile(f.reply("work"), "attacker's words\r\n");
         chmod(f.reply("work").c_str(), 0666);
       },
       [](const Target&) {
         return std::string(
             "An older work cannot be moved aside: nothing was done. Press any key.");
       },
       false},
  };
  for (const Sticky& c : cases) {
    SCOPED_TRACE(c.what);
    Target folder;
    WriteFile(folder.message(), kQuoted);
    RunOptions options = folder.Options();
    ASSERT_NO_FATAL_FAILURE(GiveToVictim(folder, kVictim));
    // A shared folder: root's, writable by all, sticky.
    ASSERT_EQ(chown(folder.reply_dir().c_str(), 0, 0), 0);
    ASSERT_EQ(chmod(folder.reply_dir().c_str(), 01777), 0);
    std::set<std::string> before = Entries(folder.reply_dir());
    c.plant(folder);
    for (const std::string& name : Entries(folder.reply_dir())) {
      if (before.count(name) > 0) continue;
      ASSERT_EQ(lchown(folder.reply(name).c_str(), kAttacker, kAttacker), 0);
    }
    std::set<std::string> planted = Entries(folder.reply_dir());
    const auto outside = Snapshot(folder.outside());
    RunAsUser(options, kVictim);
    Terminal terminal;
    ASSERT_TRUE(terminal.Start(options));
    ExpectMenu(terminal, folder.config.user_id);
    terminal.Send(std::string(1, c.key));
    if (c.ends) {
      ASSERT_TRUE(terminal.WaitFor([&] {
        return FlatScreen(terminal).find(c.line(folder)) != std::string::npos;
      })) << terminal.ScreenText();
      terminal.Send(" ");
      ASSERT_TRUE(terminal.WaitForExit());
      EXPECT_EQ(terminal.ExitCode(), 1);
    } else {
      ExpectLineThenWait(terminal, c.line(folder), folder.config.user_id);
      QuitShell(terminal);
    }
    EXPECT_TRUE(PgpRuns(folder.log()).empty());
    EXPECT_EQ(ReadFile(folder.message()), kQuoted);
    EXPECT_EQ(Snapshot(folder.outside()), outside);
    EXPECT_EQ(Entries(folder.reply_dir()), planted);
  }
}

// Another user's process, started through setpriv and ended with the test,
// what it started too.
class OtherUser {
 public:
  OtherUser(uid_t uid, const std::vector<std::string>& words) {
    std::vector<std::string> all = {"/usr/bin/setpriv", "--reuid=" + std::to_string(uid),
                                    "--regid=" + std::to_string(uid), "--clear-groups"};
    all.insert(all.end(), words.begin(), words.end());
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);  // its children end with it
      std::vector<char*> argv;
      for (std::string& word : all) argv.push_back(word.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    if (pid_ > 0) setpgid(pid_, pid_);
  }
  ~OtherUser() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  OtherUser(const OtherUser&) = delete;
  OtherUser& operator=(const OtherUser&) = delete;

 private:
  pid_t pid_ = -1;
};

// Whether some process holds a lock on the folder, as flock(1) sees it.
bool FolderIsLocked(const std::string& folder) {
  return system(("/usr/bin/flock -n " + folder + " true").c_str()) != 0;
}

// A lock another user takes on a shared reply folder stops nothing: the
// run's own lock is where only its user can write.
TEST(Attacks, AnotherUsersLockOnASharedFolderStopsNothing) {
  SKIP_WITHOUT_SECOND_USER(MAILWAX_BIN);
  constexpr uid_t kVictim = 65534;
  constexpr uid_t kAttacker = 65533;
  Target folder;
  RunOptions options = folder.Options();
  folder.GiveOutput(options, kSigned);
  ASSERT_NO_FATAL_FAILURE(GiveToVictim(folder, kVictim));
  ASSERT_EQ(chown(folder.reply_dir().c_str(), 0, 0), 0);
  ASSERT_EQ(chmod(folder.reply_dir().c_str(), 01777), 0);
  ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);  // the way there is open to all
  OtherUser holder(kAttacker, {"/usr/bin/flock", folder.reply_dir(), "sleep", "60"});
  for (int i = 0; i < 500 && !FolderIsLocked(folder.reply_dir()); ++i) usleep(10000);
  ASSERT_TRUE(FolderIsLocked(folder.reply_dir()));
  RunAsUser(options, kVictim);
  Terminal terminal;
  ASSERT_TRUE(terminal.Start(options));
  ExpectMenu(terminal, folder.config.user_id);
  terminal.Send("s");
  ASSERT_TRUE(WaitForRuns(terminal, folder.log(), 1)) << terminal.ScreenText();
  ExpectMenu(terminal, folder.config.user_id);
  QuitShell(terminal);
  EXPECT_EQ(ReadFile(folder.message()), RewrittenMessage(kSigned));
}

// Where another user could change what mailwax works on (a folder of mode
// 0777 or 0770 without the sticky bit, a file of another user, a reply
// folder that is a link to another user's folder), mailwax refuses to start
// with one line naming it and the mend, and runs nothing; a sticky shared
// folder with only the user's own files stays usable.
TEST(Attacks, WhatOthersCouldChangeIsRefusedAtTheStart) {
  if (geteuid() != 0) GTEST_SKIP() << "another user's files need root (chown)";
  constexpr uid_t kAttacker = 65533;
  struct Exposed {
    const char* what;
    std::function<void(Target&)> expose;
    std::string line;  // @ for the folder of the test; empty: the menu comes
  };
  const std::string refused = ": nothing was done. Mend it: ";
  const Exposed cases[] = {
      {"a reply folder of mode 0777", [](Target& f) { chmod(f.reply_dir().c_str(), 0777); },
       "mailwax: the reply folder \"@/bw/reply\" can be written by other users (mode 0777)" +
           refused + "chmod go-w '@/bw/reply'"},
      {"a reply folder of mode 0770", [](Target& f) { chmod(f.reply_dir().c_str(), 0770); },
       "mailwax: the reply folder \"@/bw/reply\" can be written by other users (mode 0770)" +
           refused + "chmod go-w '@/bw/reply'"},
      {"a Blue Wave folder of mode 0777", [](Target& f) { chmod(f.base_dir().c_str(), 0777); },
       "mailwax: the Blue Wave folder \"@/bw/\" can be written by other users (mode 0777)" +
           refused + "chmod go-w '@/bw/'"},
      {"a reply folder that links to another user's folder of mode 0777",
       [](Target& f) {
         fs::rename(f.reply_dir(), f.path() + "/elsewhere");
         chmod((f.path() + "/elsewhere").c_str(), 0777);
         ASSERT_EQ(chown((f.path() + "/elsewhere").c_str(), kAttacker, kAttacker), 0);
         fs::create_symlink(f.path() + "/elsewhere", f.reply_dir());
       },
       "mailwax: the reply folder \"@/bw/reply\" belongs to another user (uid 65533)" + refused +
           "sudo chown \"$USER\" '@/bw/reply'"},
      {"a mailwax.cfg others may write",
       [](Target& f) { chmod((f.path() + "/mailwax.cfg").c_str(), 0666); },
       "mailwax: mailwax.cfg \"mailwax.cfg\" can be written by other users (mode 0666)" + refused +
           "chmod go-w 'mailwax.cfg'"},
      {"a mailwax.cfg of another user",
       [](Target& f) {
         ASSERT_EQ(chown((f.path() + "/mailwax.cfg").c_str(), kAttacker, kAttacker), 0);
       },
       "mailwax: mailwax.cfg \"mailwax.cfg\" belongs to another user (uid 65533)" + refused +
           "sudo chown \"$USER\" 'mailwax.cfg'"},
      {"a bwave200.cfg of another user",
       [](Target& f) {
         ASSERT_EQ(chown((f.path() + "/bwave200.cfg").c_str(), kAttacker, kAttacker), 0);
       },
       "mailwax: bwave200.cfg \"bwave200.cfg\" belongs to another user (uid 65533)" + refused +
           "sudo chown \"$USER\" 'bwave200.cfg'"},
      {"a sticky reply folder of root's", [](Target& f) { chmod(f.reply_dir().c_str(), 01777); },
       ""},
  };
  for (const Exposed& c : cases) {
    SCOPED_TRACE(c.what);
    Target folder;
    WriteFile(folder.message(), kQuoted);
    ASSERT_NO_FATAL_FAILURE(c.expose(folder));
    const auto outside = Snapshot(folder.outside());
    Terminal terminal;
    ASSERT_TRUE(terminal.Start(folder.Options()));
    if (c.line.empty()) {
      ExpectMenu(terminal, folder.config.user_id);
      RunFakeFromMenu(terminal, folder, "r", folder.config.user_id);
      QuitShell(terminal);
      EXPECT_EQ(EditorRuns(folder.log()).size(), 1u);
      continue;
    }
    std::string line = c.line;
    for (std::size_t at; (at = line.find('@')) != std::string::npos;) {
      line.replace(at, 1, folder.path());
    }
    ASSERT_TRUE(terminal.WaitForExit()) << terminal.ScreenText();
    EXPECT_EQ(terminal.ExitCode(), 1);
    EXPECT_NE(FlatScreen(terminal).find(line), std::string::npos) << "want: " << line << "\n"
                                                                  << terminal.ScreenText();
    EXPECT_TRUE(ReadFakeLog(folder.log()).empty()) << "nothing runs";
    EXPECT_EQ(ReadFile(folder.message()), kQuoted);
    EXPECT_EQ(Snapshot(folder.outside()), outside);
  }
}

// What a second user does as a shell command, run to its end.
int AsAttacker(const std::string& command) {
  return ShellAsUser(65533, command);
}

// An attacker's command with @ for the reply folder, ~ for the victim's
// outside folder.
std::string InFolders(std::string command, const Target& folder) {
  for (std::size_t at; (at = command.find('@')) != std::string::npos;) {
    command.replace(at, 1, folder.reply_dir());
  }
  for (std::size_t at; (at = command.find('~')) != std::string::npos;) {
    command.replace(at, 1, folder.outside());
  }
  return command;
}

// The folders down to the reply folder open to all to pass, the victim's
// outside folder only to pass through.
void OpenTheWayThere(const Target& folder) {
  ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(folder.base_dir().c_str(), 0755), 0);
  ASSERT_EQ(chmod(folder.outside().c_str(), 0711), 0);
}

// Folders that turn writable by a second user after mailwax started (mode
// 0777, or 0770 with the attacker in the group, no sticky bit): the second
// user swaps the message, work or mailwax.cfg during each wait. Nothing of
// theirs is taken, nothing of the victim's elsewhere is read or written,
// and no plain text is left.
TEST(Attacks, ASecondUsersSwapDuringAWaitIsNotTaken) {
  SKIP_WITHOUT_SECOND_USER(MAILWAX_BIN);
  constexpr uid_t kVictim = 65534;
  constexpr gid_t kAttackers = 65533;
  struct Swap {
    const char* what;
    char key;
    // When the attacker strikes: at the menu, or at PGP's pass-phrase prompt.
    bool during_pgp;
    std::string command;  // @ for the reply folder, ~ for the victim's outside folder
    std::string line;     // what mailwax says; @ for the message's path
    std::string message;  // the reply afterwards
  };
  const Swap cases[] = {
      {"the message swapped for a link to the victim's key, then Sign", 's', false,
       "rm -f @/ABCD.001 && ln -s ~/id_ed25519 @/ABCD.001",
       "The message file @ is not a plain file of yours (a link, a FIFO, another user's): "
       "nothing was done. Press any key.",
       ""},
      {"the message swapped for a link while Sign's PGP runs", 's', true,
       "mv @/ABCD.001 @/taken && ln -s ~/id_ed25519 @/ABCD.001",
       "Another file was put in the message file's place while PGP ran: it is not replaced: the "
       "reply is still in ABCD.asc. Press any key.",
       ""},
      {"work swapped for the attacker's text at Decrypt's wait", 'd', true, "",
       "Another file was put in the place of PGP's output, work, while you read its report: "
       "it is not shown. Press any key.",
       kQuoted},
  };
  for (mode_t mode : {0777u, 0770u}) {
    for (const Swap& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (mode == 0777u ? ", mode 0777" : ", mode 0770"));
      Target folder;
      WriteFile(folder.message(), kQuoted);
      RunOptions options = folder.Options();
      folder.GiveOutput(options, kSigned);
      if (c.during_pgp && c.key == 's') options.env.push_back({"FAKE_ASK", "Enter pass phrase: "});
      ASSERT_NO_FATAL_FAILURE(GiveToVictim(folder, kVictim));
      ASSERT_NO_FATAL_FAILURE(OpenTheWayThere(folder));
      const auto outside = Snapshot(folder.outside());
      RunAsUser(options, kVictim);
      Terminal terminal;
      ASSERT_TRUE(terminal.Start(options));
      ExpectMenu(terminal, folder.config.user_id);
      // Safe at the start; opened to the attacker now.
      ASSERT_EQ(chown(folder.reply_dir().c_str(), kVictim, kAttackers), 0);
      ASSERT_EQ(chmod(folder.reply_dir().c_str(), mode), 0);
      const std::string command = InFolders(c.command, folder);
      if (!c.during_pgp) {
        EXPECT_EQ(AsAttacker(command), 0);
      }
      terminal.Send(std::string(1, c.key));
      if (c.during_pgp && c.key == 's') {
        ASSERT_TRUE(terminal.WaitForText("Enter pass phrase: ")) << terminal.ScreenText();
        EXPECT_EQ(AsAttacker(command), 0);
        terminal.Send("secret\r");
      }
      if (c.key == 'd') {
        ASSERT_TRUE(terminal.WaitForText("Press any key to read the decrypted message."))
            << terminal.ScreenText();
        WriteFile(folder.path() + "/forged", "MALLORY WROTE THIS\r\n");
        ASSERT_EQ(chown((folder.path() + "/forged").c_str(), kAttackers, kAttackers), 0);
        EXPECT_EQ(AsAttacker("cp " + folder.path() + "/forged " + folder.reply_dir() +
                             "/.forged && mv -f " + folder.reply_dir() + "/.forged " +
                             folder.reply_dir() + "/work"),
                  0);
        terminal.Send(" ");
      }
      std::string line = c.line;
      for (std::size_t at; (at = line.find('@')) != std::string::npos;) {
        line.replace(at, 1, folder.message());
      }
      ExpectLineThenWait(terminal, line, folder.config.user_id);
      QuitShell(terminal);
      EXPECT_TRUE(EditorRuns(folder.log()).empty()) << "no editor on what is not the victim's";
      EXPECT_EQ(Snapshot(folder.outside()), outside) << "the victim's files elsewhere changed";
      if (!c.message.empty()) {
        EXPECT_EQ(ReadFile(folder.message()), c.message);
      }
      // Nothing signed of the secret, and no plain text of the reply left
      // outside the reply folder.
      for (const auto& [name, facts] : Snapshot(folder.path())) {
        if (name.find("/outside/") != std::string::npos) continue;
        EXPECT_EQ(facts.find("secret\r\n"), std::string::npos) << name;
      }
    }
  }
}

// The victim's folder, the way there open to all, for a Decrypt whose PGP
// gives `plain` and whose editor copies what it is shown to `shown`.
void ReadyVictimsDecrypt(Target& folder, const std::string& plain, const std::string& shown,
                         RunOptions& options) {
  WriteFile(folder.message(), kQuoted);
  options = folder.Options();
  folder.GiveOutput(options, plain);
  options.env.push_back({"FAKE_EDITOR_COPY", shown});
  ASSERT_NO_FATAL_FAILURE(GiveToVictim(folder, 65534));
  ASSERT_NO_FATAL_FAILURE(OpenTheWayThere(folder));
}

// mailwax run under strace, each call that `calls` names (as strace names
// them) held back 2.5 s before it starts.
void HoldBack(const std::string& calls, RunOptions& options) {
  std::vector<std::string> strace =
      InjectingStrace({"-e", "inject=" + calls + ":delay_enter=2500000"});
  strace.push_back(options.program);
  options.args.insert(options.args.begin(), strace.begin(), strace.end());
  options.program = "/usr/bin/strace";
  options.env.push_back(TracedSanitizer());
}

// The same folders, and the swap made in the moment between mailwax's last
// look at a file and its use: the calls that start the next step are held
// back 2.5 s (strace), and the second user swaps the file meanwhile. The
// message is staged through the file the command checked, never opened
// again by name; the editor opens work in a folder of the run's own, where
// no one else can put another file under the name.
TEST(Attacks, ASwapInTheMomentBeforeUseIsNotTaken) {
  SKIP_WITHOUT_SECOND_USER(MAILWAX_BIN);
  if (!HaveStrace()) GTEST_SKIP() << "strace is needed to hold a step back";
  constexpr uid_t kVictim = 65534;
  constexpr gid_t kAttackers = 65533;
  const std::string plain = "what PGP decrypted\r\n";
  struct Race {
    const char* what;
    char key;
    std::string held_back;  // the calls held back, as strace names them
    std::string wait;       // the line after which the key goes on
    std::string command;    // @ for the reply folder, ~ for the victim's outside folder
  };
  const Race cases[] = {
      {"the message swapped for a link to the victim's key as Verify stages it", 'v', "chdir", "",
       "rm -f @/ABCD.001 && ln -s ~/id_ed25519 @/ABCD.001"},
      {"work swapped for the attacker's text as Decrypt's editor starts", 'd',
       "clone,clone3,fork,vfork", "Press any key to read the decrypted message.",
       "cp ~/../forged @/.forged && mv -f @/.forged @/work"},
  };
  for (mode_t mode : {0777u, 0770u}) {
    for (const Race& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (mode == 0777u ? ", mode 0777" : ", mode 0770"));
      Target folder;
      RunOptions options;
      const std::string shown = folder.path() + "/shown";
      ASSERT_NO_FATAL_FAILURE(ReadyVictimsDecrypt(folder, plain, shown, options));
      WriteFile(folder.path() + "/forged", "MALLORY WROTE THIS\r\n");
      ASSERT_EQ(chown((folder.path() + "/forged").c_str(), kAttackers, kAttackers), 0);
      const auto outside = Snapshot(folder.outside());
      RunAsUser(options, kVictim);
      HoldBack(c.held_back, options);
      Terminal terminal;
      ASSERT_TRUE(terminal.Start(options));
      ASSERT_TRUE(terminal.WaitForText(folder.config.user_id, 15000)) << terminal.ScreenText();
      ExpectMenu(terminal, folder.config.user_id);
      ASSERT_EQ(chown(folder.reply_dir().c_str(), kVictim, kAttackers), 0);
      ASSERT_EQ(chmod(folder.reply_dir().c_str(), mode), 0);
      terminal.Send(std::string(1, c.key));
      if (!c.wait.empty()) {
        ASSERT_TRUE(terminal.WaitForText(c.wait, 15000)) << terminal.ScreenText();
        terminal.Send(" ");
      }
      // mailwax has looked at the file by now, and its next step is held.
      usleep(500 * 1000);
      const std::string command = InFolders(c.command, folder);
      EXPECT_EQ(AsAttacker(command), 0);
      ASSERT_TRUE(WaitForRuns(terminal, folder.log(), c.key == 'd' ? 2 : 1, 15000))
          << terminal.ScreenText();
      if (c.key == 'v') {
        ASSERT_NO_FATAL_FAILURE(AnswerCommandWait(terminal, c.key));
      }
      ASSERT_TRUE(terminal.WaitForText(folder.config.user_id, 15000)) << terminal.ScreenText();
      ExpectMenu(terminal, folder.config.user_id);
      QuitShell(terminal);
      EXPECT_EQ(ReadFile(folder.seen()), kStaged) << "PGP was handed another file's lines";
      if (c.key == 'd') {
        EXPECT_EQ(ReadFile(shown), plain) << "the editor was shown another's text";
      }
      EXPECT_EQ(Snapshot(folder.outside()), outside) << "the victim's files elsewhere changed";
      // Nothing of the run's own stays in the reply folder.
      for (const std::string& name : Entries(folder.reply_dir())) {
        EXPECT_TRUE(name == "ABCD.001" || name == "work") << name;
      }
    }
  }
}

// The folder above the reply folder turns writable by a second user after
// the start (the reply folder too, so that files can be moved out of it);
// at the menu, at the key after an older ABCD.asc was moved aside, while
// Sign's PGP asks for its pass phrase, or in the moment after PGP ended (the
// entry into the held folder held back 2.5 s by strace), the second user
// moves the reply folder aside, makes one of their own, open to all, under
// its name, and moves the victim's message into it. Decrypt then works in
// the reply folder held since the start, wherever it was moved: PGP runs
// there. Sign and Encrypt, which hand PGP the message's path, refuse to run
// it into the second user's folder, and put nothing back from a run that
// went there, nor a reply through the path into that folder; a reply put
// back in the held folder as the path turned is said to be there. Nothing
// of mailwax's own is written into the second user's folder.
TEST(Attacks, AReplyFolderSwappedAfterTheStartIsNotWorkedIn) {
  SKIP_WITHOUT_SECOND_USER(MAILWAX_BIN);
  constexpr uid_t kVictim = 65534;
  constexpr gid_t kAttackers = 65533;
  const std::string plain = "what PGP decrypted\r\n";
  const std::string swap = "mv @ @.moved && mkdir -m 777 @ && mv @.moved/ABCD.001 @/";
  enum class When { kAtTheMenu, kAtTheMoveAside, kWhilePgpRuns, kAsTheReplyIsPutBack };
  struct Moved {
    const char* what;
    char key;
    When when;
    std::string line;  // what mailwax says, @ for the reply folder; empty: Decrypt's run
    std::set<std::string> theirs;  // what the second user's folder holds afterwards
    std::set<std::string> ours;    // what the victim's, moved away, holds
  };
  const std::string refused =
      "The reply folder @ is another folder than the one mailwax started in (it was moved away, "
      "and another put under its name): nothing was done. Press any key.";
  const Moved cases[] = {
      {"Decrypt", 'd', When::kAtTheMenu, "", {"ABCD.001"}, {}},
      {"Sign", 's', When::kAtTheMenu, refused, {"ABCD.001"}, {}},
      {"Encrypt", 'e', When::kAtTheMenu, refused, {"ABCD.001"}, {}},
      {"Sign, swapped at the key after the move aside",
       's',
       When::kAtTheMoveAside,
       refused,
       {"ABCD.001"},
       {"ABCD.o01"}},
      {"Sign, swapped while PGP runs",
       's',
       When::kWhilePgpRuns,
       "The reply folder @ was swapped for another folder while PGP ran, so nothing was put back: "
       "an ABCD.asc stands beside the message in the folder now under that name, not taken in. "
       "Press any key.",
       {"ABCD.001", "ABCD.asc"},
       {}},
      {"Sign, swapped as the reply is put back",
       's',
       When::kAsTheReplyIsPutBack,
       "The reply folder @ was swapped for another folder as the reply was put back: the new reply "
       "is ABCD.001 in the reply folder mailwax started in, which was moved away. Press any key.",
       {"ABCD.001"},
       {"ABCD.001"}},
  };
  for (mode_t mode : {0777u, 0770u}) {
    for (const Moved& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (mode == 0777u ? ", mode 0777" : ", mode 0770"));
      Target folder;
      RunOptions options;
      const std::string shown = folder.path() + "/shown";
      if (c.when == When::kAtTheMoveAside) WriteFile(folder.armored(), "an older reply\r\n");
      ASSERT_NO_FATAL_FAILURE(
          ReadyVictimsDecrypt(folder, c.key == 'd' ? plain : kSigned, shown, options));
      const bool during_pgp = c.when == When::kWhilePgpRuns;
      if (during_pgp) options.env.push_back({"FAKE_ASK", "Enter pass phrase: "});
      const auto outside = Snapshot(folder.outside());
      RunAsUser(options, kVictim);
      const bool after_pgp = c.when == When::kAsTheReplyIsPutBack;
      if (after_pgp) {
        if (!HaveStrace()) continue;  // said once, below
        HoldBack("fchdir", options);
      }
      Terminal terminal;
      ASSERT_TRUE(terminal.Start(options));
      ASSERT_TRUE(terminal.WaitForText(folder.config.user_id, 15000)) << terminal.ScreenText();
      ExpectMenu(terminal, folder.config.user_id);
      const std::string base = folder.base_dir();
      ASSERT_EQ(chown(base.c_str(), kVictim, kAttackers), 0);
      ASSERT_EQ(chmod(base.c_str(), mode), 0);
      ASSERT_EQ(chown(folder.reply_dir().c_str(), kVictim, kAttackers), 0);
      ASSERT_EQ(chmod(folder.reply_dir().c_str(), mode), 0);
      if (c.when == When::kAtTheMenu) {
        EXPECT_EQ(AsAttacker(InFolders(swap, folder)), 0);
      }
      ASSERT_NO_FATAL_FAILURE(Press(terminal, c.key));
      if (c.when == When::kAtTheMoveAside) {
        ASSERT_TRUE(terminal.WaitForText(kPressToGoOn)) << terminal.ScreenText();
        EXPECT_EQ(AsAttacker(InFolders(swap, folder)), 0);
        terminal.Send(" ");
      }
      if (during_pgp) {
        ASSERT_TRUE(terminal.WaitForText("Enter pass phrase: ")) << terminal.ScreenText();
        EXPECT_EQ(AsAttacker(InFolders(swap, folder)), 0);
        terminal.Send("secret\r");
      }
      if (after_pgp) {
        ASSERT_TRUE(WaitForRuns(terminal, folder.log(), 1, 15000)) << terminal.ScreenText();
        // PGP has ended by now, and mailwax's entry into the held folder is held.
        usleep(500 * 1000);
        EXPECT_EQ(AsAttacker(InFolders(swap, folder)), 0);
      }
      if (c.line.empty()) {
        ASSERT_TRUE(terminal.WaitForText("Press any key to read the decrypted message."))
            << terminal.ScreenText();
        terminal.Send(" ");
        ASSERT_TRUE(WaitForRuns(terminal, folder.log(), 2)) << terminal.ScreenText();
        ExpectMenu(terminal, folder.config.user_id);
      } else {
        std::string line = c.line;
        line.replace(line.find('@'), 1, folder.base_dir() + "reply");
        ExpectLineThenWait(terminal, line, folder.config.user_id);
      }
      QuitShell(terminal);
      const std::vector<FakeRun> runs = ReadFakeLog(folder.log());
      if (c.key == 'd') {
        ASSERT_EQ(runs.size(), 2u);
        EXPECT_EQ(runs[0].cwd, folder.reply_dir() + ".moved") << "PGP ran in another folder";
        EXPECT_EQ(std::filesystem::path(runs[1].cwd).parent_path(), folder.reply_dir() + ".moved");
        EXPECT_EQ(ReadFile(folder.seen()), kStaged);
        EXPECT_EQ(ReadFile(shown), plain);
      } else {
        EXPECT_EQ(runs.size(), during_pgp || after_pgp ? 1u : 0u)
            << "PGP ran into the other folder";
        EXPECT_EQ(ReadFile(folder.message()), kQuoted) << "the message was replaced";
      }
      EXPECT_EQ(Entries(folder.reply_dir()), c.theirs)
          << "the second user's folder was written into";
      if (during_pgp) {
        // PGP's own output, left where it wrote it, neither wiped nor taken.
        EXPECT_EQ(ReadFile(folder.armored()), kSigned);
      }
      EXPECT_EQ(Entries(folder.reply_dir() + ".moved"), c.ours);
      if (after_pgp) {
        EXPECT_EQ(ReadFile(folder.reply_dir() + ".moved/ABCD.001"), RewrittenMessage(kSigned));
      }
      EXPECT_EQ(Snapshot(folder.outside()), outside) << "the victim's files elsewhere changed";
    }
  }
  if (!HaveStrace()) GTEST_SKIP() << "the swap as the reply is put back needs strace";
}

// An armored file of another user put in place while PGP runs (it wrote
// none) is not taken into the reply.
TEST(Attacks, AnArmoredFileOfAnotherUserPlantedWhilePgpRunsIsNotTaken) {
  if (geteuid() != 0) GTEST_SKIP() << "another user's file needs root (chown)";
  Target folder;
  WriteFile(folder.message(), kQuoted);
  RunOptions options = folder.Options();
  options.env.push_back({"FAKE_ASK", "Enter pass phrase: "});
  options.env.push_back({"FAKE_PGP_MODE", "none"});
  Terminal terminal;
  ASSERT_TRUE(terminal.Start(options));
  ExpectMenu(terminal, folder.config.user_id);
  terminal.Send("s");
  ASSERT_TRUE(terminal.WaitForText("Enter pass phrase: ")) << terminal.ScreenText();
  WriteFile(folder.armored(), "-----BEGIN PGP SIGNED MESSAGE-----\r\nPay Mallory\r\n");
  ASSERT_EQ(chown(folder.armored().c_str(), 65533, 65533), 0);
  terminal.Send("secret\r");
  ExpectLineThenWait(terminal,
                     "ABCD.asc is not a plain file of yours (a link, say), so it is not taken: the "
                     "message is unchanged. Press any key.",
                     folder.config.user_id);
  QuitShell(terminal);
  EXPECT_EQ(ReadFile(folder.message()), kQuoted);
}

// Two mailwax runs in one reply folder: the second says so and does
// nothing while the first's PGP runs; the first's reply is its own.
TEST(Attacks, ASecondRunInTheSameReplyFolderDoesNothing) {
  Target folder;
  RunOptions first_options = folder.Options();
  first_options.env.push_back({"FAKE_ASK", "Enter pass phrase: "});
  folder.GiveOutput(first_options, kSigned);
  Terminal first;
  ASSERT_TRUE(first.Start(first_options));
  ExpectMenu(first, folder.config.user_id);
  first.Send("s");
  ASSERT_TRUE(first.WaitForText("Enter pass phrase: ")) << first.ScreenText();
  for (char key : {'s', 'e', 'p', 'd', 'v', 'g'}) {
    SCOPED_TRACE(std::string(1, key));
    Terminal second;
    ASSERT_TRUE(second.Start(folder.Options()));
    ExpectMenu(second, folder.config.user_id);
    // Said at once: Encrypt does not ask for its recipient first.
    second.Send(std::string(1, key));
    ExpectLineThenWait(second,
                       "Another mailwax is at work in the reply folder " + folder.base_dir() +
                           "reply: nothing was done. Press any key.",
                       folder.config.user_id);
    QuitShell(second);
  }
  {
    SCOPED_TRACE("r and c, which use no working name there");
    Terminal second;
    ASSERT_TRUE(second.Start(folder.Options()));
    ExpectMenu(second, folder.config.user_id);
    RunFakeFromMenu(second, folder, "r", folder.config.user_id);
    ExpectMenuStillAnswers(second, folder.config.user_id);
    QuitShell(second);
  }
  std::vector<FakeRun> runs = ReadFakeLog(folder.log());
  ASSERT_EQ(runs.size(), 1u) << "the editor's run alone";
  EXPECT_EQ(runs[0].argv.back(), folder.message());
  first.Send("secret\r");
  ASSERT_TRUE(WaitForRuns(first, folder.log(), 2));
  ExpectMenu(first, folder.config.user_id);
  QuitShell(first);
  EXPECT_EQ(ReadFile(folder.message()), RewrittenMessage(kSigned));
  EXPECT_EQ(Entries(folder.reply_dir()), std::set<std::string>{"ABCD.001"});
}

// Every PGP outcome is seen: what PGP left, what it did not, a program that
// is missing, and a mode that must stay.
TEST(Outcomes, EachFailureIsSaidAndTheReplyIsAsItShouldBe) {
  const std::string plain = ShellFolder::kMessageText;
  const Case cases[] = {
      {"an armored file left by a Sign on a read-only reply, then an Encrypt that fails",
       'e',
       [](Target& f, RunOptions& o) {
         WriteFile(f.message(), ShellFolder::kMessageText);
         WriteFile(f.armored(), RewrittenMessage(kSigned));
         o.env.push_back({"FAKE_PGP_MODE", "none"});
       },
       [](Terminal& t, const Target& f) {
         ASSERT_NO_FATAL_FAILURE(ExpectMovedAside(t, "ABCD.asc", "ABCD.o01"));
         ExpectLineThenWait(t, "PGP left no ABCD.asc: the message is unchanged. Press any key.",
                            f.config.user_id);
         EXPECT_EQ(ReadFile(f.reply("ABCD.o01")), RewrittenMessage(kSigned));
       },
       plain,
       {"ABCD.001", "ABCD.o01"}},
      {"Decrypt whose PGP leaves an empty work",
       'd',
       [](Target& f, RunOptions& o) { f.GiveOutput(o, ""); },
       [](Terminal& t, const Target& f) {
         ExpectLineThenWait(
             t, "PGP left no decrypted text, so there is nothing to read. Press any key.",
             f.config.user_id);
         EXPECT_TRUE(EditorRuns(f.log()).empty());
       },
       kQuoted,
       {"ABCD.001"}},
      {"Decrypt whose editor cannot be started keeps work until a key",
       'd',
       [](Target& f, RunOptions& o) {
         f.GiveOutput(o, "the plain text\r\n");
         f.config.editor = "/nonexistent/editor";
         f.WriteConfig();
       },
       [](Terminal& t, const Target& f) {
         ASSERT_TRUE(t.WaitForText("Press any key to read the decrypted message."))
             << t.ScreenText();
         t.Send(" ");
         ASSERT_TRUE(t.WaitFor([&] {
           return FlatScreen(t).find("until you press a key.") != std::string::npos;
         })) << t.ScreenText();
         // In the folder of the run's own it was to be shown from.
         std::string shield;
         for (const std::string& name : Entries(f.reply_dir())) {
           if (name.rfind("work-", 0) == 0) shield = name;
         }
         const std::string line =
             "Cannot start the editor: there is no program /nonexistent/editor: "
             "the decrypted text stays in the file work in " +
             f.base_dir() + "reply's " + shield + " until you press a key.";
         EXPECT_NE(FlatScreen(t).find(line), std::string::npos) << t.ScreenText();
         EXPECT_EQ(ReadFile(f.reply(shield + "/work")), "the plain text\r\n");
         t.Send(" ");
       },
       kQuoted,
       {"ABCD.001"}},
      {"a block quoted with another width",
       'v',
       [](Target& f, RunOptions&) {
         WriteFile(f.message(), "> -----BEGIN PGP SIGNED MESSAGE-----\r\n> Hi\r\n");
       },
       [](Terminal& t, const Target& f) {
         ASSERT_TRUE(t.WaitFor([&] {
           return FlatScreen(t).find(
                      "No PGP block was found once each line lost its five-character quote "
                      "prefix: a line such as \"> -----BEGIN PGP\" is quoted with another "
                      "width.") != std::string::npos;
         })) << t.ScreenText();
         ASSERT_NO_FATAL_FAILURE(AnswerCommandWait(t, 'v'));
         ExpectMenu(t, f.config.user_id);
       },
       "> -----BEGIN PGP SIGNED MESSAGE-----\r\n> Hi\r\n",
       {"ABCD.001"}},
      // As after a Sign of this very reply: the block is there, unquoted.
      {"the reply's own block, not quoted",
       'd',
       [](Target& f, RunOptions& o) {
         WriteFile(f.message(), "-----BEGIN PGP SIGNED MESSAGE-----\r\nHi\r\n");
         o.env.push_back({"FAKE_PGP_MODE", "none"});
       },
       [](Terminal& t, const Target& f) {
         ASSERT_TRUE(t.WaitFor([&] {
           return FlatScreen(t).find(
                      "The reply's own PGP block is not quoted: D, V and G read a block quoted "
                      "into the reply with a five-character prefix such as \" AB> \".") !=
                  std::string::npos;
         })) << t.ScreenText();
         ExpectLineThenWait(
             t, "PGP left no decrypted text, so there is nothing to read. Press any key.",
             f.config.user_id);
       },
       "-----BEGIN PGP SIGNED MESSAGE-----\r\nHi\r\n",
       {"ABCD.001"}},
  };
  for (const Case& c : cases) RunCase(c);
}

// Encrypt's PGP removes the message; the new one has the mode the old one had.
TEST(Outcomes, EncryptKeepsTheRepliesMode) {
  for (mode_t mode : {0644u, 0640u, 0600u}) {
    SCOPED_TRACE(mode);
    Target folder;
    ASSERT_EQ(chmod(folder.message().c_str(), mode), 0);
    Terminal terminal;
    ASSERT_TRUE(terminal.Start(folder.Options()));
    ExpectMenu(terminal, folder.config.user_id);
    ASSERT_NO_FATAL_FAILURE(Press(terminal, 'e'));
    ASSERT_TRUE(WaitForRuns(terminal, folder.log(), 1));
    ExpectMenu(terminal, folder.config.user_id);
    QuitShell(terminal);
    EXPECT_NE(ReadFile(folder.message()).find("FAKE ENCRYPTED FOR Friend"), std::string::npos);
    EXPECT_EQ(PermissionsOf(folder.message()), mode);
    EXPECT_EQ(Entries(folder.reply_dir()), std::set<std::string>{"ABCD.001"});
  }
}

}  // namespace
}  // namespace e2e
