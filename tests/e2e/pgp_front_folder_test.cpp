// The pgp front in a reply folder that others may have laid out: its wipe
// goes through no link, its outputs are never wider than the message, and
// neither gpg nor the key ring is taken from the folder itself.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/support/files.h"
#include "tests/support/gpg_rings.h"
#include "tests/support/pgp_work.h"

namespace {

namespace fs = std::filesystem;
using e2e::FrontLines;
using e2e::HaveStrace;
using e2e::InjectingStrace;
using e2e::KeyRing;
using e2e::ReadFile;
using e2e::Result;
using e2e::RunProgram;
using e2e::TracedEnv;
using e2e::WriteFile;
using testing_support::Entries;
using testing_support::FindLine;
using testing_support::LinesOf;
using testing_support::PermissionsOf;

constexpr const char* kMessage = "Hello Bob,\r\nsee you at noon.\r\n";
// Broken at a word into rows of the 80-column screen.
const std::vector<std::string> kTooLargeRows = {
    "pgp: the decrypted text is larger than 16 MiB, more than any mail: gpg was",
    "pgp: stopped and nothing was written"};

bool SaysTooLarge(const std::vector<std::string>& lines) {
  return std::search(lines.begin(), lines.end(), kTooLargeRows.begin(), kTooLargeRows.end()) !=
         lines.end();
}

class PgpFrontFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    root_ = dir_.path();
    reply_ = root_ / "reply";
    fs::create_directories(reply_);
    ring_.Make(root_ / "ring");
    ring_.AddKey("Alice Example <alice@example.org>");
    WriteFile(reply_ / "ABCD.001", kMessage);
  }
  void TearDown() override { ring_.StopAgent(); }

  Result Pgp(std::vector<std::string> args,
             std::vector<std::pair<std::string, std::string>> env = {}) const {
    return ring_.RunFront(PGP_BIN, std::move(args), reply_, std::move(env));
  }

  e2e::TempFolder dir_;  // removed after TearDown has stopped the agents
  fs::path root_;
  fs::path reply_;
  KeyRing ring_;
};

// -w on a message that is a hard link to a draft elsewhere, or a link to it:
// the draft keeps its text; only the message's own name goes.
TEST_F(PgpFrontFolderTest, TheWipeGoesThroughNoLink) {
  const fs::path draft = root_ / "draft.txt";
  struct Case {
    const char* what;
    bool hard;
  };
  for (const Case& c : {Case{"a hard link", true}, Case{"a link", false}}) {
    SCOPED_TRACE(c.what);
    WriteFile(draft, kMessage);
    fs::remove(reply_ / "ABCD.001");
    if (c.hard) {
      fs::create_hard_link(draft, reply_ / "ABCD.001");
    } else {
      fs::create_symlink(draft, reply_ / "ABCD.001");
    }
    const Result run = Pgp({"-seaw", "ABCD.001", "alice@example.org", "-u", "Alice"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(ReadFile(draft), kMessage) << "the draft elsewhere is not overwritten";
    EXPECT_EQ(Entries(reply_), std::vector<std::string>{"ABCD.asc"});
    fs::remove(reply_ / "ABCD.asc");
  }
}

// The armored output takes the message's mode, never wider than rw-r--r--,
// whatever the umask; no temporary is left.
TEST_F(PgpFrontFolderTest, OutputsAreNeverWiderThanTheMessage) {
  struct Case {
    mode_t umask;
    unsigned message;
    unsigned output;
  };
  const Case cases[] = {{0, 0666, 0644}, {0, 0600, 0600}, {022, 0640, 0640}, {077, 0644, 0644}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "umask " << c.umask << ", message " << c.message);
    fs::permissions(reply_ / "ABCD.001", static_cast<fs::perms>(c.message));
    const mode_t before = umask(c.umask);
    const Result run = Pgp({"-sta", "ABCD.001", "-u", "Alice"});
    umask(before);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(PermissionsOf((reply_ / "ABCD.asc").string()), c.output);
    EXPECT_EQ(Entries(reply_), (std::vector<std::string>{"ABCD.001", "ABCD.asc"}));
  }
  // The decrypted text is the owner's alone, whatever the message's mode.
  fs::rename(reply_ / "ABCD.asc", reply_ / "work.tmp");
  fs::permissions(reply_ / "work.tmp", static_cast<fs::perms>(0644));
  const mode_t before = umask(0);
  const Result run = Pgp({"work.tmp"});
  umask(before);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(PermissionsOf((reply_ / "work").string()), 0600u);
}

// A gpg planted in the reply folder is never run, by an empty or relative
// PATH entry; nor is a key ring named relative to it.
TEST_F(PgpFrontFolderTest, NeitherGpgNorTheRingIsTakenFromTheFolder) {
  const fs::path marker = root_ / "planted-ran";
  WriteFile(reply_ / "gpg", "#!/bin/sh\ntouch " + marker.string() + "\n");
  fs::permissions(reply_ / "gpg", static_cast<fs::perms>(0755));
  for (const std::string& path :
       {std::string(":/nonexistent"), std::string("."), std::string("/nonexistent:reply/..:.")}) {
    SCOPED_TRACE("PATH=" + path);
    const Result run = Pgp({"-sta", "ABCD.001", "-u", "Alice"}, {{"PATH", path}});
    EXPECT_NE(run.exit_code, 0);
    EXPECT_NE(run.err.find("pgp: gpg (GnuPG) was not found on PATH"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(marker));
  }
  fs::remove(reply_ / "gpg");

  fs::create_directories(reply_ / "planted");
  const Result run = Pgp({"ABCD.001"}, {{"GNUPGHOME", "planted"}});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "pgp: GNUPGHOME must be an absolute path, not planted\n");
  EXPECT_FALSE(fs::exists(reply_ / "ABCD"));
  EXPECT_EQ(ReadFile(reply_ / "ABCD.001"), kMessage);
}

// -seaw: the ciphertext is on the disk under its name before the plain text
// is wiped. A power loss in between must not lose both.
TEST_F(PgpFrontFolderTest, TheCiphertextIsDurableBeforeThePlainTextIsWiped) {
  if (!HaveStrace()) GTEST_SKIP() << "strace is needed to see the order of the front's calls";
  const Result run = RunProgram(
      {"strace",
       {"-qq", "-y", "-e", "trace=fsync,fdatasync,rename,renameat,renameat2,unlink,unlinkat", "-o",
        (root_ / "trace").string(), PGP_BIN, "-seaw", "ABCD.001", "alice@example.org", "-u",
        "Alice"},
       reply_.string(),
       TracedEnv(ring_),
       ""});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::string trace = ReadFile(root_ / "trace");
  const std::vector<std::string> lines = LinesOf(trace);
  const std::string folder = reply_.string();
  const std::size_t output_synced = FindLine(lines, 0, {"fsync(", "<" + folder + "/ABCD.asc-"});
  const std::size_t renamed = FindLine(lines, output_synced, {"rename", "\"ABCD.asc\""});
  const std::size_t folder_synced = FindLine(lines, renamed, {"fsync(", "<" + folder + ">"});
  const std::size_t wiped = FindLine(lines, folder_synced, {"fsync(", "<" + folder + "/ABCD.001>"});
  const std::size_t removed = FindLine(lines, wiped, {"unlink", "\"ABCD.001\""});
  EXPECT_LT(removed, lines.size()) << "in order: the output synced, renamed into place, its "
                                      "folder synced, the message overwritten and synced, "
                                      "removed\n"
                                   << trace;
  EXPECT_EQ(FindLine(lines, 0, {"unlink", "\"ABCD.001\""}), removed) << trace;
}

// A path from outside (a base folder that sets the terminal's title, a C1
// CSI) reaches the terminal with its control codes as escapes, never raw.
TEST_F(PgpFrontFolderTest, ControlCodesInAPathAreShownEscaped) {
  const Result run = Pgp({"-ka",
                          "\x1b]2;owned\x07\xc2\x9b"
                          "2J/work.tmp"},
                         {{"LC_ALL", "C.UTF-8"}});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(FrontLines(run.err),
            std::vector<std::string>{"pgp: cannot read \\x1b]2;owned\\x07\\x9b2J/work.tmp"})
      << run.err;
  EXPECT_EQ(run.err.find_first_of("\x1b\x07"), std::string::npos) << run.err;
}

// A failure line whose path would run past the 80-column screen goes on in
// a row of its own, so that the terminal cuts no word of it.
TEST_F(PgpFrontFolderTest, AFailureLineBreaksBeforeALongPath) {
  const std::string name = std::string(60, 'n') + ".tmp";
  const Result run = Pgp({"-ka", name});
  EXPECT_EQ(run.exit_code, 1);
  const std::vector<std::string> lines = FrontLines(run.err);
  EXPECT_EQ(lines, (std::vector<std::string>{"pgp: cannot read", "pgp: " + name})) << run.err;
}

// A wipe that fails, made to by strace's fault injection in the front's own
// calls (gpg's are not traced), is said: what the file held may still be on
// the disk.
TEST_F(PgpFrontFolderTest, AWipeThatFailsIsSaid) {
  if (!HaveStrace()) GTEST_SKIP() << "strace is needed to make one call fail";
  struct Case {
    const char* what;
    std::string message;
    std::vector<std::string> args;
    std::vector<std::string> inject;
    int exit_code;
    std::string line;  // "*" stands for the one file left beside those of `left`
    std::vector<std::string> left;
  };
  const Case cases[] = {
      // A text with a Ctrl-Z is signed through a copy of the text before it.
      {"the copy of a text",
       "Hello Bob,\r\n\x1a",
       {"-sta", "ABCD.001", "-u", "Alice"},
       {"-e", "inject=unlink,unlinkat:error=EACCES"},
       0,
       "pgp: could not wipe *: what it held may still be on the disk",
       {"ABCD.001", "ABCD.asc"}},
      // The overwrite is on the disk, but a close that fails is no wipe.
      {"the message, its close failing",
       kMessage,
       {"-seaw", "ABCD.001", "alice@example.org", "-u", "Alice"},
       {"-P", "ABCD.001", "-e", "inject=close:error=EIO"},
       1,
       "pgp: encrypted, but could not wipe ABCD.001",
       {"ABCD.asc"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : Entries(reply_)) fs::remove(reply_ / name);
    WriteFile(reply_ / "ABCD.001", c.message);
    std::vector<std::string> args = InjectingStrace(c.inject);
    args.push_back(PGP_BIN);
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result run = RunProgram({"strace", args, reply_.string(), TracedEnv(ring_), ""});
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    std::vector<std::string> extra;
    for (const std::string& name : Entries(reply_)) {
      if (std::find(c.left.begin(), c.left.end(), name) == c.left.end()) extra.push_back(name);
    }
    std::string line = c.line;
    if (const std::size_t star = line.find('*'); star != std::string::npos) {
      ASSERT_EQ(extra.size(), 1u) << "the copy stays, under its own name";
      line.replace(star, 1, extra[0]);
      extra.clear();
    }
    EXPECT_TRUE(extra.empty()) << extra[0];
    EXPECT_EQ(FrontLines(run.err), std::vector<std::string>{line}) << run.err;
  }
}

// Something in the way of the output (here a folder named work): one line
// after the summary, no output, nothing of the front's left.
TEST_F(PgpFrontFolderTest, AnOutputThatCannotBePutInPlaceIsOneLine) {
  WriteFile(reply_ / "work.tmp", ring_.Output({"--clearsign", (reply_ / "ABCD.001").string()}));
  fs::create_directory(reply_ / "work");
  const Result run = Pgp({"work.tmp"});
  EXPECT_EQ(run.exit_code, 1);
  const std::vector<std::string> lines = FrontLines(run.err);
  ASSERT_FALSE(lines.empty()) << run.err;
  EXPECT_EQ(lines.back(), "pgp: cannot put the output in place (something is in its way): work")
      << run.err;
  EXPECT_EQ(e2e::Count(run.err, "cannot put"), 1u) << run.err;
  EXPECT_TRUE(fs::is_directory(reply_ / "work"));
  EXPECT_TRUE(fs::is_empty(reply_ / "work"));
  EXPECT_EQ(Entries(reply_), (std::vector<std::string>{"ABCD.001", "work", "work.tmp"}));
}

// A small message that inflates past any mail: the front stops gpg at its
// limit, says so, and leaves no part of the text. The 6.8 KB fixture is
// 4 GiB of zeros, bzip2-compressed and stored: gpg left to run on it would
// take many seconds more after the limit.
TEST_F(PgpFrontFolderTest, ADecryptionThatInflatesPastTheLimitStopsGpgAndWritesNothing) {
  WriteFile(root_ / "big.txt", std::string(17u << 20, 'a'));
  struct Case {
    const char* what;
    std::string file;
  };
  const Case cases[] = {
      {"17 MiB encrypted", ring_.Output({"--armor", "--encrypt", "--recipient", "alice@example.org",
                                         (root_ / "big.txt").string()})},
      {"4 GiB stored, compressed", ReadFile(fs::path(FIXTURES_DIR) / "inflates-to-4-gib.asc")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_LT(c.file.size(), 100000u);
    WriteFile(reply_ / "work.tmp", c.file);
    const auto start = std::chrono::steady_clock::now();
    const Result run = Pgp({"work.tmp"});
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(FrontLines(run.err),
              (std::vector<std::string>{kTooLargeRows[0], kTooLargeRows[1], "pgp: summary:",
                                        "pgp:   block 1 of 1, line 1: NOT decrypted: over 16 MiB"}))
        << run.err;
    EXPECT_EQ(Entries(reply_), (std::vector<std::string>{"ABCD.001", "work.tmp"}));
    EXPECT_LT(took, std::chrono::seconds(5)) << "gpg went on after the limit";
  }
}

// The limit holds to the byte. What one decryption writes, marks and all,
// stays within 16 MiB: a block's text follows the lines that head it and
// leaves room for two marks of at most 319 bytes (a line of text and its
// frame) after it. A text that fills the rest is written whole; one byte
// more is not.
TEST_F(PgpFrontFolderTest, TheLimitHoldsToTheByte) {
  const auto decrypt = [&](const std::string& text) {
    WriteFile(root_ / "text.txt", text);
    WriteFile(reply_ / "work.tmp",
              ring_.Output({"--armor", "--encrypt", "--recipient", "alice@example.org",
                            (root_ / "text.txt").string()}));
    return Pgp({"work.tmp"});
  };
  // What heads a block's text, measured on a short one.
  ASSERT_EQ(decrypt("short\r\n").exit_code, 0);
  const std::size_t head = ReadFile(reply_ / "work").find("short\r\n");
  ASSERT_NE(head, std::string::npos);
  fs::remove(reply_ / "work");
  constexpr std::size_t kMarksRoom = 2 * 319;
  const std::size_t most = (16u << 20) - head - kMarksRoom;
  std::string text;
  text.reserve(most + 1);
  while (text.size() < most) text += std::string(62, 'a') + "\r\n";
  text.resize(most - 2);
  text += "\r\n";
  for (bool over : {false, true}) {
    SCOPED_TRACE(over ? "one byte over" : "the most it may be");
    const Result run = decrypt(over ? "b" + text : text);
    const std::vector<std::string> lines = FrontLines(run.err);
    const bool refused = SaysTooLarge(lines);
    EXPECT_EQ(refused, over) << (lines.empty() ? std::string() : lines.front());
    ASSERT_EQ(fs::exists(reply_ / "work"), !over);
    if (!over) {
      const std::string work = ReadFile(reply_ / "work");
      EXPECT_EQ(work.compare(head, text.size(), text), 0) << "the text is not whole";
      EXPECT_LE(work.size(), 16u << 20);
    }
    fs::remove(reply_ / "work");
  }
}

// The limit is of what is written, for the whole reply: the line ends gpg
// gives turn CR LF, which can double them, and the blocks of one reply
// share it. Past it nothing is written, as of a single message; small
// blocks still decrypt.
TEST_F(PgpFrontFolderTest, TheLimitHoldsForTheWrittenTextOfAllBlocks) {
  const auto encrypt = [&](const std::string& text) {
    WriteFile(root_ / "text.txt", text);
    return ring_.Output({"--armor", "--encrypt", "--recipient", "alice@example.org",
                         (root_ / "text.txt").string()});
  };
  const std::string nine_mib = encrypt(std::string(9u << 20, 'a'));
  const std::string line_ends = encrypt(std::string(9u << 20, '\n'));
  struct Case {
    const char* what;
    std::string file;
    bool refused;
  };
  const Case cases[] = {
      {"two blocks of 9 MiB", "Quoted:\n" + nine_mib + "\n" + nine_mib, true},
      {"9 MiB of line ends, 18 MiB as CR LF", line_ends, true},
      {"two small blocks", encrypt("first\n") + encrypt("second\n"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_LT(c.file.size(), 100000u);
    WriteFile(reply_ / "work.tmp", c.file);
    const Result run = Pgp({"work.tmp"});
    const std::vector<std::string> lines = FrontLines(run.err);
    EXPECT_EQ(SaysTooLarge(lines), c.refused) << run.err;
    if (c.refused) {
      EXPECT_EQ(run.exit_code, 1);
      EXPECT_EQ(Entries(reply_), (std::vector<std::string>{"ABCD.001", "work.tmp"}));
    } else {
      EXPECT_EQ(run.exit_code, 0) << run.err;
      const std::string work = ReadFile(reply_ / "work");
      EXPECT_NE(work.find("first\r\n"), std::string::npos) << work;
      EXPECT_NE(work.find("second\r\n"), std::string::npos) << work;
    }
    fs::remove(reply_ / "work");
  }
}

// Under ulimit -f, a write past the limit fails as a write: the front says
// it cannot write, wipes what it wrote, and ends with 1 rather than being
// killed with its temporary left, the decrypted text at its start.
TEST_F(PgpFrontFolderTest, AFileSizeLimitLeavesNoTemporary) {
  std::string text;
  while (text.size() < (1u << 20)) text += "a line of plain text\r\n";
  WriteFile(root_ / "text.txt", text);
  const std::string encrypted = ring_.Output(
      {"--armor", "--encrypt", "--recipient", "alice@example.org", (root_ / "text.txt").string()});
  struct Case {
    const char* what;
    std::string file;  // in the reply folder
    bool encrypted;    // the text encrypted, or as it is
    std::vector<std::string> args;
    const char* line;
    std::vector<std::string> left;
  };
  const Case cases[] = {
      {"Decrypt", "m.tmp", true, {"m.tmp"}, "pgp: cannot write m", {"ABCD.001", "m.tmp"}},
      {"Sign",
       "BIG.001",
       false,
       {"-sta", "BIG.001", "-u", "Alice"},
       "pgp: cannot write BIG.asc",
       {"ABCD.001", "BIG.001"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(reply_ / c.file, c.encrypted ? encrypted : text);
    std::vector<std::string> args = {"--fsize=262144", PGP_BIN};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result run = ring_.RunFront("/usr/bin/prlimit", args, reply_);
    EXPECT_EQ(run.exit_code, 1) << run.err;
    const std::vector<std::string> lines = FrontLines(run.err);
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << run.err;
    EXPECT_EQ(Entries(reply_), c.left);
    fs::remove(reply_ / c.file);
  }
}

// FILE cut short between the armor scan and the copy of its block (strace
// holds the copy's open a second while the test truncates it): the block is
// not taken as whole; one line says so, and nothing is written.
TEST_F(PgpFrontFolderTest, AFileThatShrinksAfterTheScanIsNotTakenAsWhole) {
  if (!HaveStrace()) GTEST_SKIP() << "strace is needed to hold the front between two reads";
  WriteFile(root_ / "text.txt", "a secret of some length\n");
  const std::string block = ring_.Output(
      {"--armor", "--encrypt", "--recipient", "alice@example.org", (root_ / "text.txt").string()});
  WriteFile(reply_ / "work.tmp", "Quoted:\r\n" + block);
  Result run;
  std::thread front([&] {
    run = RunProgram({"strace",
                      {"-qq", "-o", "/dev/null", "-P", "work.tmp", "-e",
                       "inject=openat:delay_exit=1000000:when=3", PGP_BIN, "work.tmp"},
                      reply_.string(),
                      TracedEnv(ring_),
                      ""});
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  fs::resize_file(reply_ / "work.tmp", 9 + block.size() / 2);
  front.join();
  EXPECT_EQ(run.exit_code, 1) << run.err;
  const std::vector<std::string> lines = FrontLines(run.err);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "pgp: cannot copy a block of work.tmp"),
            lines.end())
      << run.err;
  EXPECT_EQ(Entries(reply_), (std::vector<std::string>{"ABCD.001", "work.tmp"}));
}

// The limit is of decryption, where a small message can inflate: a text the
// user wrote and signs, however long, is signed whole.
TEST_F(PgpFrontFolderTest, ATextLongerThanTheLimitIsStillSignedWhole) {
  std::string text;
  while (text.size() <= (17u << 20)) text += "a long reply, line after line\r\n";
  WriteFile(reply_ / "ABCD.001", text);
  const Result run = Pgp({"-sta", "ABCD.001", "-u", "Alice"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(ring_.Output({"--decrypt", (reply_ / "ABCD.asc").string()}), text);
}

// Get a Public Key adds public keys only: a secret key block, under its own
// armor or relabelled as public, is refused with a line, and the public key
// beside it is still added.
TEST_F(PgpFrontFolderTest, GetAddsPublicKeysOnlyAndRefusesSecretOnes) {
  KeyRing other;
  other.Make(root_ / "other");
  other.AddKey("Alice Impostor <alice@example.org>");
  const std::string secret = RunProgram({"gpg",
                                         {"--batch", "--armor", "--pinentry-mode", "loopback",
                                          "--passphrase", "", "--export-secret-keys"},
                                         "",
                                         other.Env(),
                                         ""})
                                 .out;
  ASSERT_NE(secret.find("-----BEGIN PGP PRIVATE KEY BLOCK-----"), std::string::npos);
  std::string relabelled = secret;
  for (std::size_t at; (at = relabelled.find("PRIVATE KEY BLOCK")) != std::string::npos;) {
    relabelled.replace(at, 17, "PUBLIC KEY BLOCK");
  }
  KeyRing bob;
  bob.Make(root_ / "bob");
  bob.AddKey("Bob <bob@example.org>");
  const std::string bob_key = bob.ExportKey("bob@example.org");
  const long bob_lines = std::count(bob_key.begin(), bob_key.end(), '\n');
  struct Case {
    const char* what;
    std::string file;
    std::vector<std::string> rows;  // broken at a word for the 80-column screen
  };
  const Case cases[] = {
      {"a private key block alone",
       secret,
       {"pgp: the key block at line 1 holds a secret key, which is not added: Get a",
        "pgp: Public Key adds public keys only"}},
      {"relabelled, after a public key",
       bob_key + relabelled,
       {"pgp: the key block at line " + std::to_string(bob_lines + 1) +
            " holds a secret key, which is not added: Get a",
        "pgp: Public Key adds public keys only"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(reply_ / "work.tmp", c.file);
    const Result run = Pgp({"-ka", "work.tmp"});
    EXPECT_EQ(run.exit_code, 1);
    const std::vector<std::string> lines = FrontLines(run.err);
    EXPECT_NE(std::search(lines.begin(), lines.end(), c.rows.begin(), c.rows.end()), lines.end())
        << run.err;
    const Result keys = ring_.Gpg({"--with-colons", "--list-keys"});
    EXPECT_EQ(keys.out.find("Impostor"), std::string::npos) << "no second Alice: " << keys.out;
  }
  EXPECT_TRUE(ring_.Has("bob@example.org")) << "the public key beside it is added";
  other.StopAgent();
  bob.StopAgent();
}

}  // namespace
