// The pgp front against real gpg where the fault would be gpg's: a recipient
// not in the ring is not looked up on the network, a recipient not
// validated is said to be so, the sender can read their own encrypted reply,
// and signatures by expired or revoked keys get lines of their own.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/support/files.h"
#include "tests/support/gpg_rings.h"
#include "tests/support/pgp_work.h"

namespace {

namespace fs = std::filesystem;
using e2e::HaveStrace;
using e2e::KeyRing;
using e2e::ReadFile;
using e2e::Result;
using e2e::RunProgram;
using e2e::TracedEnv;
using e2e::WriteFile;

constexpr const char* kMessage = "Hello Carol,\r\nthe plan stands.\r\n";

class PgpFrontKeysTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    root_ = dir_.path();
    alice_.Make(root_ / "alice");
    alice_.AddKey("Alice Example <alice@example.org>");
    WriteFile(root_ / "ABCD.001", kMessage);
  }
  void TearDown() override {
    for (KeyRing* ring : made_) ring->StopAgent();
    alice_.StopAgent();
  }

  // A ring of its own for one more correspondent.
  KeyRing& MakeRing(const std::string& name, const std::string& user_id) {
    rings_.emplace_back();
    KeyRing& ring = rings_.back();
    ring.Make(root_ / name);
    if (!user_id.empty()) ring.AddKey(user_id);
    made_.push_back(&ring);
    return ring;
  }

  Result Pgp(const KeyRing& ring, std::vector<std::string> args,
             std::vector<std::pair<std::string, std::string>> env = {}) const {
    return ring.RunFront(PGP_BIN, std::move(args), root_, std::move(env));
  }

  e2e::TempFolder dir_;  // removed after TearDown has stopped the agents
  fs::path root_;
  KeyRing alice_;
  std::deque<KeyRing> rings_;  // each stays where it was made
  std::vector<KeyRing*> made_;
};

// Encrypting to a name that is in no ring must not ask the network: gpg
// would look it up in the Web Key Directory through the dirmngr.
TEST_F(PgpFrontKeysTest, ARecipientNotInTheRingIsSaidSoAndNotLookedUp) {
  if (!HaveStrace()) GTEST_SKIP() << "strace is needed to see which programs gpg starts";
  const Result run =
      RunProgram({"strace",
                  {"-f", "-qq", "-e", "trace=execve", "-o", (root_ / "trace").string(), PGP_BIN,
                   "-seaw", "ABCD.001", "carol@example.org", "-u", "Alice"},
                  root_.string(),
                  TracedEnv(alice_),
                  ""});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("pgp: no public key for carol@example.org in your key ring"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(ReadFile(root_ / "ABCD.001"), kMessage);
  EXPECT_FALSE(fs::exists(root_ / "ABCD.asc"));
  const std::string trace = ReadFile(root_ / "trace");
  EXPECT_NE(trace.find("/gpg\""), std::string::npos) << trace;
  EXPECT_EQ(trace.find("dirmngr\", ["), std::string::npos) << trace;
}

// gpg asks "Use this key anyway?" of a key not validated; declined, the line
// says the key is there, only not validated, and how to validate it.
TEST_F(PgpFrontKeysTest, ADeclinedUnvalidatedKeyIsSaidToBeNotValidated) {
  KeyRing& carol = MakeRing("carol", "Carol Example <carol@example.org>");
  // gpg's own trust model, which asks; Alice's key, made in her ring, is
  // her own and ultimately trusted, Carol's is only imported.
  WriteFile(alice_.home / "gpg.conf", "");
  alice_.Import(carol.ExportKey("carol@example.org"));

  e2e::Terminal terminal;
  e2e::RunOptions options;
  options.program = PGP_BIN;
  options.args = {"-seaw", "ABCD.001", "carol@example.org", "-u", "Alice"};
  options.cwd = root_.string();
  options.env = alice_.Env();
  ASSERT_TRUE(terminal.Start(options));
  ASSERT_TRUE(terminal.WaitForText("Use this key anyway?", 15000)) << terminal.ScreenText();
  terminal.Send("n\r");
  ASSERT_TRUE(terminal.WaitForExit(15000)) << terminal.ScreenText();
  EXPECT_NE(terminal.ExitCode(), 0);
  std::string screen = terminal.ScreenText();
  std::erase(screen, '\n');  // lines wrap at the screen's edge
  EXPECT_NE(screen.find("pgp: nothing was encrypted: a recipient's key is NOT validated. Compare "
                        "its"),
            std::string::npos)
      << screen;
  // The key named by its fingerprint: a name may be another key's too.
  EXPECT_NE(screen.find("pgp:   gpg --lsign-key " + carol.Fingerprint("carol@example.org")),
            std::string::npos)
      << screen;
  EXPECT_EQ(screen.find("no usable public key"), std::string::npos) << screen;
  EXPECT_EQ(ReadFile(root_ / "ABCD.001"), kMessage);
  EXPECT_FALSE(fs::exists(root_ / "ABCD.asc"));
}

// After Encrypt the sender can still read the reply; someone else cannot.
TEST_F(PgpFrontKeysTest, TheSenderCanReadTheirOwnEncryptedReply) {
  KeyRing& carol = MakeRing("carol", "Carol Example <carol@example.org>");
  KeyRing& eve = MakeRing("eve", "Eve <eve@example.org>");
  alice_.Import(carol.ExportKey("carol@example.org"));
  carol.Import(alice_.ExportKey("alice@example.org"));
  ASSERT_EQ(Pgp(alice_, {"-seaw", "ABCD.001", "carol@example.org", "-u", "Alice"}).exit_code, 0);
  fs::rename(root_ / "ABCD.asc", root_ / "work.tmp");
  for (const KeyRing* reader : {&alice_, &carol}) {
    const Result run = Pgp(*reader, {"work.tmp"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(e2e::TextOfBlock(ReadFile(root_ / "work"), 1).text, kMessage);
    fs::remove(root_ / "work");
  }
  const Result other = Pgp(eve, {"work.tmp"});
  EXPECT_NE(other.exit_code, 0);
  EXPECT_NE(other.err.find("pgp: cannot decrypt"), std::string::npos) << other.err;

  // gpg.conf's no-encrypt-to is the way to turn it off.
  WriteFile(root_ / "ABCD.001", kMessage);
  WriteFile(alice_.home / "gpg.conf", "trust-model always\nno-encrypt-to\n");
  ASSERT_EQ(Pgp(alice_, {"-seaw", "ABCD.001", "carol@example.org", "-u", "Alice"}).exit_code, 0);
  fs::rename(root_ / "ABCD.asc", root_ / "work.tmp");
  EXPECT_NE(Pgp(alice_, {"work.tmp"}).exit_code, 0);
}

// Encrypt runs gpg for the names as given at once with the listing of their
// keys, and keeps what that run wrote only where it is encrypted to exactly
// the keys the listing chose. Where it is not (the sender's name is also on
// an impostor's key, first in the ring, which gpg took for encrypt to self;
// gpg.conf hides the key IDs), it is wiped and gpg runs again for the chosen
// keys by fingerprint; where a name means two keys, nothing is encrypted and
// nothing left. Each reply reads for the recipient and the sender alone.
TEST_F(PgpFrontKeysTest, TheRunForTheNamesIsKeptOnlyWhereItIsForTheChosenKeys) {
  if (!HaveStrace()) GTEST_SKIP() << "strace is needed to count gpg's runs";
  KeyRing& carol = MakeRing("carol", "Carol Example <carol@example.org>");
  KeyRing& mallory = MakeRing("mallory", "Alice Example <alice@example.org>");
  KeyRing& other = MakeRing("other", "Carol Example <carol@example.org>");
  alice_.Import(carol.ExportKey("carol@example.org"));
  // Mallory's key first, then Alice's own, made although one gives her name.
  KeyRing& fooled = MakeRing("fooled", "");
  fooled.Import(mallory.ExportKey("alice@example.org"));
  const std::vector<std::string> phrase = {"--pinentry-mode", "loopback", "--passphrase", ""};
  std::vector<std::string> make = phrase;
  make.insert(make.end(), {"--yes", "--quick-gen-key", "Alice Example <alice@example.org>",
                           "ed25519", "sign", "0"});
  ASSERT_EQ(fooled.Gpg(make).exit_code, 0);
  const std::string own = fooled.Gpg({"--with-colons", "--list-secret-keys"}).out;
  const std::size_t fpr = own.find("\nfpr:");
  ASSERT_NE(fpr, std::string::npos) << own;
  const std::size_t start = own.find_first_not_of(':', fpr + 5);
  std::vector<std::string> add = phrase;
  add.insert(add.end(), {"--quick-add-key", own.substr(start, own.find(':', start) - start),
                         "cv25519", "encr", "0"});
  ASSERT_EQ(fooled.Gpg(add).exit_code, 0);
  fooled.Import(carol.ExportKey("carol@example.org"));
  KeyRing& doubled = MakeRing("doubled", "Alice Example <alice@example.org>");
  doubled.Import(carol.ExportKey("carol@example.org"));
  doubled.Import(other.ExportKey("carol@example.org"));
  KeyRing& hiding = MakeRing("hiding", "Alice Example <alice@example.org>");
  hiding.Import(carol.ExportKey("carol@example.org"));
  WriteFile(hiding.home / "gpg.conf", "trust-model always\nthrow-keyids\n");
  struct Case {
    const char* what;
    const KeyRing* sender;
    std::size_t gpg_runs;
    std::vector<const KeyRing*> can;
    std::vector<const KeyRing*> cannot;
  };
  const Case cases[] = {
      {"kept", &alice_, 2, {&alice_, &carol}, {&mallory, &other}},
      {"an impostor of the sender first", &fooled, 3, {&fooled, &carol}, {&mallory, &other}},
      {"key IDs hidden", &hiding, 3, {&hiding, &carol}, {&mallory, &other}},
      {"a name for two keys", &doubled, 2, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(root_ / "ABCD.001", kMessage);
    fs::remove(root_ / "ABCD.asc");
    const Result run =
        RunProgram({"strace",
                    {"-f", "-qq", "-e", "trace=execve", "-o", (root_ / "trace").string(), PGP_BIN,
                     "-seaw", "ABCD.001", "carol@example.org", "-u", "Alice"},
                    root_.string(),
                    TracedEnv(*c.sender),
                    ""});
    const std::string trace = ReadFile(root_ / "trace");
    EXPECT_EQ(e2e::Count(trace, "/gpg\", ["), c.gpg_runs) << trace;
    std::vector<std::string> made;
    for (const auto& entry : fs::directory_iterator(root_)) {
      if (entry.path().filename().string().rfind("ABCD.", 0) == 0) {
        made.push_back(entry.path().filename().string());
      }
    }
    if (c.can.empty()) {
      EXPECT_EQ(run.exit_code, 1) << run.err;
      EXPECT_NE(run.err.find("pgp: carol@example.org matches 2 keys"), std::string::npos)
          << run.err;
      EXPECT_EQ(made, std::vector<std::string>{"ABCD.001"}) << "no output, no temporary";
      EXPECT_EQ(ReadFile(root_ / "ABCD.001"), kMessage);
      continue;
    }
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(made, std::vector<std::string>{"ABCD.asc"}) << "the plain text wiped, no temporary";
    const std::string reply = (root_ / "ABCD.asc").string();
    for (const KeyRing* ring : c.can) {
      EXPECT_EQ(ring->Output({"--decrypt", reply}), kMessage) << ring->home;
    }
    for (const KeyRing* ring : c.cannot) {
      EXPECT_EQ(ring->Gpg({"--decrypt", reply}).exit_code, 2) << ring->home;
    }
  }
}

// A listing that a signal cut short may hold one key of a name that two
// give: nothing is encrypted after it, and the line says gpg was
// interrupted. The gpg here lists one key for the name, then is killed.
TEST_F(PgpFrontKeysTest, AListingCutShortBySignalEncryptsNothing) {
  const fs::path bin = root_ / "bin";
  fs::create_directories(bin);
  const fs::path log = root_ / "gpg.log";
  WriteFile(bin / "gpg",
            "#!/bin/sh\necho \"$*\" >> '" + log.string() +
                "'\ncase \" $* \" in *\" --list-keys \"*)\n"
                "  printf 'pub:f:255:22:C3FB76685639F24D:1::::::scESC::::::::0:\\n'\n"
                "  printf 'fpr:::::::::6A7A1361F3E27ABE10AA6BE6C3FB76685639F24D:\\n'\n"
                "  printf 'uid:f::::1::X::Carol Example <carol@example.org>::::::::::0:\\n'\n"
                "  printf 'sub:f:255:18:C549F904665660FF:1::::::e::::::\\n'\n"
                "  printf 'fpr:::::::::6E59A057E565691804BC1A9BC549F904665660FF:\\n'\n"
                "  kill -TERM $$;;\nesac\nexit 2\n");
  fs::permissions(bin / "gpg", static_cast<fs::perms>(0755));
  const Result run = Pgp(alice_, {"-seaw", "ABCD.001", "carol@example.org", "-u", "Alice"},
                         {{"PATH", bin.string() + ":/usr/bin:/bin"}});
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_NE(run.err.find("pgp: gpg was interrupted; nothing was written"), std::string::npos)
      << run.err;
  EXPECT_EQ(ReadFile(root_ / "ABCD.001"), kMessage);
  EXPECT_FALSE(fs::exists(root_ / "ABCD.asc"));
  const std::string runs = ReadFile(log);
  EXPECT_EQ(e2e::Count(runs, "\n"), 2u) << "the listing and the run beside it, no more:\n" << runs;
  EXPECT_EQ(runs.find("6A7A1361F3E27ABE10AA6BE6C3FB76685639F24D"), std::string::npos) << runs;
}

// A key that can only sign still encrypts for the recipient, and says so.
TEST_F(PgpFrontKeysTest, ASigningOnlyKeyEncryptsForTheRecipientAlone) {
  KeyRing& carol = MakeRing("carol", "Carol Example <carol@example.org>");
  KeyRing& dora = MakeRing("dora", "");
  ASSERT_EQ(dora.Gpg({"--pinentry-mode", "loopback", "--passphrase", "", "--quick-gen-key",
                      "Dora <dora@example.org>", "ed25519", "sign", "0"})
                .exit_code,
            0);
  dora.Import(carol.ExportKey("carol@example.org"));
  carol.Import(dora.ExportKey("dora@example.org"));
  const Result run = Pgp(dora, {"-seaw", "ABCD.001", "carol@example.org", "-u", "Dora"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.err.find("pgp: your key cannot encrypt, so only the recipient can read the "
                         "reply: Dora"),
            std::string::npos)
      << run.err;
  fs::rename(root_ / "ABCD.asc", root_ / "work.tmp");
  EXPECT_EQ(Pgp(carol, {"work.tmp"}).exit_code, 0);
}

// A signature that is good but made by an expired key, or by a revoked one,
// is neither "good" plain nor "no signature".
TEST_F(PgpFrontKeysTest, ExpiredAndRevokedSignersGetTheirOwnLines) {
  KeyRing& old_ring = MakeRing("old", "");
  const std::vector<std::string> past = {
      "--faked-system-time", "20200101T000000!", "--pinentry-mode", "loopback", "--passphrase", ""};
  std::vector<std::string> make = past;
  make.insert(make.end(),
              {"--quick-gen-key", "Old Key <old@example.org>", "ed25519", "sign", "1d"});
  ASSERT_EQ(old_ring.Gpg(make).exit_code, 0);
  WriteFile(root_ / "plain.txt", "signed long ago\n");
  std::vector<std::string> sign = past;
  sign.insert(sign.end(), {"--output", "-", "--clearsign", (root_ / "plain.txt").string()});
  const std::string expired_text = old_ring.Output(sign);
  ASSERT_NE(expired_text.find("BEGIN PGP SIGNED MESSAGE"), std::string::npos);

  KeyRing& gone = MakeRing("gone", "Gone Key <gone@example.org>");
  const std::string revoked_text = gone.Output({"--clearsign", (root_ / "plain.txt").string()});
  const std::string fingerprint = gone.Fingerprint("gone@example.org");
  const std::string revocation = gone.Revocation(fingerprint);
  ASSERT_FALSE(revocation.empty());

  alice_.Import(old_ring.ExportKey("old@example.org"));
  alice_.Import(gone.ExportKey("gone@example.org"));
  alice_.Import(revocation);

  struct Case {
    const std::string* text;
    const char* line;
    int exit_code;
  };
  const Case cases[] = {
      {&expired_text, "pgp: good signature, but made by a key that has expired", 0},
      {&revoked_text, "pgp: the signer's key is REVOKED: do not trust this signature", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    WriteFile(root_ / "work.tmp", *c.text);
    const Result run = Pgp(alice_, {"work.tmp"});
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_NE(run.err.find(c.line), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("carries no signature"), std::string::npos) << run.err;
    EXPECT_EQ(e2e::TextOfBlock(ReadFile(root_ / "work"), 1).text, "signed long ago\r\n")
        << "the text is shown all the same";
  }
}

}  // namespace
