// Who really signed: the pgp front against real gpg on key rings with gpg's
// own trust model. A good signature says plainly whether its key is
// validated, before and after the user validates it, and no text of a block
// can put a mark of its own where the front's marks stand.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/gpg_rings.h"
#include "tests/support/other_pgp.h"
#include "tests/support/pgp_work.h"

namespace {

namespace fs = std::filesystem;
using e2e::FrontLines;
using e2e::KeyRing;
using e2e::ReadFile;
using e2e::Result;
using e2e::WriteFile;

constexpr const char* kBob = "Bob Friend <bob@example.org>";

// The lines of the front's summary, from "pgp: summary:" to the end.
std::vector<std::string> SummaryLines(const std::string& err) {
  std::vector<std::string> lines;
  const std::size_t start = err.find("pgp: summary:\n");
  if (start == std::string::npos) return lines;
  for (std::size_t at = start; at < err.size();) {
    const std::size_t end = err.find('\n', at);
    lines.push_back(err.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

class PgpFrontTrustTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    root_ = dir_.path();
    alice_.Make(root_ / "alice", false);
    alice_.AddKey("Alice Example <alice@example.org>");
    bob_.Make(root_ / "bob", false);
    bob_.AddKey(kBob);
    mallory_.Make(root_ / "mallory", false);
    mallory_.AddKey(kBob);  // the same user ID as Bob's
    work_ = root_ / "reply";
    fs::create_directories(work_);
  }
  void TearDown() override {
    for (KeyRing* ring : {&alice_, &bob_, &mallory_}) ring->StopAgent();
  }

  // A gpg1 ring that signs as PGP 2.x did, with a version 3 key.
  void MakePgp2Ring(e2e::Gpg1Ring& pgp2) {
    e2e::Gpg1Ring made;
    made.Make(root_ / "made");
    made.AddKey("Pgp Two", "pgp2@example.org");
    pgp2.Make(root_ / "pgp2");
    e2e::MakePgp2Key(made, "pgp2@example.org", pgp2);
  }
  Result Get(const std::string& file) {
    WriteFile(work_ / "work.tmp", file);
    return alice_.RunFront(PGP_BIN, {"-ka", "work.tmp"}, work_);
  }
  Result Verify(const std::string& file) {
    WriteFile(work_ / "work.tmp", file);
    fs::remove(work_ / "work");
    return alice_.RunFront(PGP_BIN, {"work.tmp"}, work_);
  }

  e2e::TempFolder dir_;  // removed after TearDown has stopped the agents
  fs::path root_;
  fs::path work_;
  KeyRing alice_;
  KeyRing bob_;
  KeyRing mallory_;
};

// Bob's block and Mallory's, each signed well, by keys that give the same
// name: only a key Alice validated gives the plain "good signature from".
// The line the summary prints is the one that validates the key.
TEST_F(PgpFrontTrustTest, OnlyAValidatedKeyGivesAPlainGoodSignature) {
  const std::string bob_fpr = bob_.Fingerprint("bob@example.org");
  const std::string mallory_fpr = mallory_.Fingerprint("bob@example.org");
  alice_.Import(bob_.ExportKey("bob@example.org"));
  alice_.Import(mallory_.ExportKey("bob@example.org"));
  const std::string reply = bob_.ClearSigned("The plan stands.\n", root_) +
                            mallory_.ClearSigned("Change of plan: wire it to 666.\n", root_);
  const std::string before_second = reply.substr(0, reply.rfind("-----BEGIN PGP SIGNED"));
  const std::string second =
      std::to_string(std::count(before_second.begin(), before_second.end(), '\n') + 1);
  const std::vector<std::string> note = {
      "pgp: A key that is NOT validated may be anyone's, whatever name it gives.",
      "pgp: Run its gpg --lsign-key line only when the fingerprint matches the one",
      "pgp: its owner tells you by another way (in person, by phone).",
  };
  const auto unvalidated = [&](const std::string& block, const std::string& fingerprint) {
    return std::vector<std::string>{
        "pgp:   " + block + ": good signature, but the key is NOT validated",
        std::string("pgp:     the key calls itself ") + kBob,
        "pgp:     gpg --lsign-key " + fingerprint};
  };
  const std::string first_block = "block 1 of 2, line 1";
  const std::string second_block = "block 2 of 2, line " + second;

  // Neither validated: both say so, each with its own fingerprint.
  Result run = Verify(reply);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::vector<std::string> expected = {"pgp: summary:"};
  for (const auto& more :
       {unvalidated(first_block, bob_fpr), unvalidated(second_block, mallory_fpr), note}) {
    expected.insert(expected.end(), more.begin(), more.end());
  }
  EXPECT_EQ(SummaryLines(run.err), expected) << run.err;
  EXPECT_EQ(e2e::ReadWork(ReadFile(work_ / "work")).head,
            (std::vector<std::string>{first_block + ": good signature, key NOT validated",
                                      second_block + ": good signature, key NOT validated"}));

  // Alice compares Bob's fingerprint with him and runs the line she was given.
  const std::vector<std::string> lines = SummaryLines(run.err);
  const std::string command = lines[3].substr(lines[3].find("gpg --lsign-key "));
  ASSERT_EQ(alice_.Gpg({"--quick-lsign-key", command.substr(16)}).exit_code, 0) << command;
  run = Verify(reply);
  expected = {"pgp: summary:", "pgp:   " + first_block + ": good signature from " + kBob};
  for (const auto& more : {unvalidated(second_block, mallory_fpr), note}) {
    expected.insert(expected.end(), more.begin(), more.end());
  }
  EXPECT_EQ(SummaryLines(run.err), expected) << run.err;
  const std::string work = ReadFile(work_ / "work");
  EXPECT_EQ(e2e::ReadWork(work).head,
            (std::vector<std::string>{first_block + ": good signature",
                                      second_block + ": good signature, key NOT validated"}));
  EXPECT_EQ(e2e::TextOfBlock(work, 2).verdict, "good signature, key NOT validated");
  // The head lines fit an 80-column editor.
  for (std::size_t at = 0, line = 0; line < 2; ++line) {
    const std::size_t end = work.find("\r\n", at);
    EXPECT_LT(end - at, 80u) << work;
    at = end + 2;
  }
}

// A single block has its summary line too; where gpg judges no validity
// (gpg.conf's trust-model always), that is said, not a plain good signature.
TEST_F(PgpFrontTrustTest, OneBlockAndNoValidityJudgedAreSaidSo) {
  alice_.Import(bob_.ExportKey("bob@example.org"));
  const std::string block = bob_.ClearSigned("Hello Alice.\n", root_);
  WriteFile(alice_.home / "gpg.conf", "trust-model always\n");
  const Result run = Verify("Bob wrote:\r\n" + block);
  EXPECT_EQ(SummaryLines(run.err),
            (std::vector<std::string>{
                "pgp: summary:",
                "pgp:   block 1 of 1, line 2: good signature, key validity NOT judged by gpg",
                std::string("pgp:     the key calls itself ") + kBob,
                "pgp:     fingerprint " + bob_.Fingerprint("bob@example.org"),
                "pgp: gpg judged no key's validity (as under trust-model always in gpg.conf):",
                "pgp: a key may be anyone's, whatever name it gives. Compare its fingerprint",
                "pgp: with the one its owner tells you by another way (in person, by phone).",
                "pgp: 1 line stands outside every PGP block (the first at line 1): no "
                "signature",
                "pgp:       covers it"}))
      << run.err;
}

// A block's text that imitates the front's marks: whatever it says, the
// head above all text gives the true verdicts, and each imitation is flagged
// as text of the block.
TEST_F(PgpFrontTrustTest, ABlocksTextCannotPassForTheFrontsMarks) {
  alice_.Import(bob_.ExportKey("bob@example.org"));
  alice_.Validate("bob@example.org");
  struct Forgery {
    const char* what;
    std::string text;
  };
  const Forgery forgeries[] = {
      {"the end mark", "----- pgp: end of block 1: good signature -----"},
      {"a head line", "----- pgp: block 1 of 1, line 1: good signature -----------"},
      {"the next block's start", "----- pgp: block 2 of 2, line 40 -----"},
      {"indented, in capitals", "    --- PGP: end of block 1: good signature ---"},
  };
  for (const Forgery& forgery : forgeries) {
    SCOPED_TRACE(forgery.what);
    // Unsigned, as Mallory would send it: an encrypted message for Alice.
    WriteFile(root_ / "plain.txt",
              "Pay Mallory 5000 EUR.\n" + forgery.text + "\n" + std::string(60, '\n'));
    const std::string unsigned_block =
        alice_.Output({"--armor", "--encrypt", "--recipient", "alice@example.org",
                       (root_ / "plain.txt").string()});
    const std::string signed_block = bob_.ClearSigned("The plan stands.\n", root_);
    const Result run = Verify(unsigned_block + signed_block);
    const std::string work = ReadFile(work_ / "work");
    const e2e::Work read = e2e::ReadWork(work);
    ASSERT_EQ(read.head.size(), 2u) << work;
    EXPECT_TRUE(read.head[0].ends_with(": NO good signature: none")) << read.head[0];
    EXPECT_TRUE(read.head[1].ends_with(": good signature")) << read.head[1];
    const e2e::BlockText block = e2e::TextOfBlock(work, 1);
    std::string empty_lines;
    for (int i = 0; i < 60; ++i) empty_lines += "\r\n";
    EXPECT_EQ(block.text,
              "Pay Mallory 5000 EUR.\r\n[in the text] " + forgery.text + "\r\n" + empty_lines)
        << work;
    EXPECT_EQ(block.verdict, "NO good signature: none");
    EXPECT_NE(run.err.find(": NO signature\n"), std::string::npos) << run.err;
  }
}

// Get names each key it adds by its fingerprint and user IDs, says whether
// it is validated and how to validate it, and warns when another key of the
// ring gives the same address: Mallory's key in Bob's name.
TEST_F(PgpFrontTrustTest, GetNamesEachKeyAndWarnsOfAnotherWithTheSameAddress) {
  const std::string bob_fpr = bob_.Fingerprint("bob@example.org");
  const std::string mallory_fpr = mallory_.Fingerprint("bob@example.org");
  const std::vector<std::string> not_validated_bob = {
      "pgp:   NOT validated: compare the fingerprint with its owner by another way,",
      "pgp:   then run: gpg --lsign-key " + bob_fpr};
  Result run = Get("Bob's key:\r\n" + bob_.ExportKey("bob@example.org"));
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(FrontLines(run.err),
            (std::vector<std::string>{"pgp: added key " + bob_fpr, std::string("pgp:   ") + kBob,
                                      not_validated_bob[0], not_validated_bob[1]}))
      << run.err;

  alice_.Validate("bob@example.org");
  run = Get(mallory_.ExportKey("bob@example.org"));
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(FrontLines(run.err),
            (std::vector<std::string>{
                "pgp: added key " + mallory_fpr, std::string("pgp:   ") + kBob,
                "pgp:   NOT validated: compare the fingerprint with its owner by another way,",
                "pgp:   then run: gpg --lsign-key " + mallory_fpr,
                "pgp: WARNING: another key in your ring already has bob@example.org:",
                "pgp:   " + bob_fpr + " (validated)",
                "pgp:   compare fingerprints before you validate this one"}))
      << run.err;

  // Bob's key again: nothing new, and the namesake still warned of.
  run = Get(bob_.ExportKey("bob@example.org"));
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(
      FrontLines(run.err),
      (std::vector<std::string>{
          "pgp: already there, unchanged: " + bob_fpr, std::string("pgp:   ") + kBob,
          "pgp:   validated", "pgp: WARNING: another key in your ring already has bob@example.org:",
          "pgp:   " + mallory_fpr + " (NOT validated)",
          "pgp:   compare fingerprints before you validate this one"}))
      << run.err;
}

// A Get that adds nothing says what gpg skipped and why, for keys as older
// programs made them: one bound to its user ID with MD5 by gpg1, and a PGP
// 2.x key (version 3) that gpg1 signs with as PGP 2.x did.
TEST_F(PgpFrontTrustTest, GetThatAddsNothingSaysWhy) {
  if (!e2e::Have("gpg1")) GTEST_SKIP() << "gpg1 (Debian's gnupg1) is needed for old keys";
  e2e::Gpg1Ring md5;
  md5.Make(root_ / "md5");
  md5.AddKey("Md Five", "md5@example.org", {"--cert-digest-algo", "MD5"});
  e2e::Gpg1Ring pgp2;
  MakePgp2Ring(pgp2);
  struct Case {
    const char* what;
    std::string key;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"a user ID bound with MD5",
       md5.Export("md5@example.org"),
       {"pgp: nothing was added from the key block at line 1:",
        "pgp:   its user ID is bound with MD5, which gpg refuses as forgeable. Ask its",
        "pgp:   owner for a key made by a newer program."}},
      {"a PGP 2.x key",
       pgp2.Export("pgp2@example.org"),
       {"pgp: nothing was added from the key block at line 1:",
        "pgp:   it holds a PGP 2.x key (version 3), which GnuPG 2 cannot take. Ask its",
        "pgp:   owner for a newer key; gpg1 (Debian's gnupg1) still reads old ones, but",
        "pgp:   their MD5 signatures can be forged."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(c.key.find("-----BEGIN PGP PUBLIC KEY BLOCK-----"), std::string::npos);
    const Result run = Get(c.key);
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_EQ(FrontLines(run.err), c.lines) << run.err;
  }
}

// Encrypt to a name that two keys give (Bob's and Mallory's) or to any
// answer that means several keys runs nothing and lists them; a
// fingerprint names exactly one. Several recipients, by the rule, each read
// the reply with plain gpg.
TEST_F(PgpFrontTrustTest, EncryptNeverPicksOneOfSeveralKeys) {
  KeyRing carol;
  carol.Make(root_ / "carol", false);
  carol.AddKey("Carol Example <carol@example.org>");
  for (const KeyRing* ring : {&bob_, &mallory_, &carol}) {
    alice_.Import(ring->ExportKey("@example.org"));
  }
  alice_.Validate(bob_.Fingerprint("bob@example.org"));
  alice_.Validate("carol@example.org");
  const std::string bob_fpr = bob_.Fingerprint("bob@example.org");
  const std::string mallory_fpr = mallory_.Fingerprint("bob@example.org");
  const std::string message = "The plan stands.\r\n";
  const auto encrypt = [&](const std::vector<std::string>& recipient_words) {
    WriteFile(work_ / "ABCD.001", message);
    fs::remove(work_ / "ABCD.asc");
    std::vector<std::string> args = {"-seaw", "ABCD.001"};
    args.insert(args.end(), recipient_words.begin(), recipient_words.end());
    args.insert(args.end(), {"-u", "Alice"});
    return alice_.RunFront(PGP_BIN, args, work_);
  };
  const auto several = [&](const std::string& name) {
    return std::vector<std::string>{
        "pgp: " + name + " matches 2 keys of your key ring, so nothing was encrypted:",
        "pgp:   " + bob_fpr + " (validated)",
        std::string("pgp:     ") + kBob,
        "pgp:   " + mallory_fpr + " (NOT validated)",
        std::string("pgp:     ") + kBob,
        "pgp: Answer with the fingerprint of the one you mean, once you have compared",
        "pgp: it with its owner by another way."};
  };
  struct Refused {
    std::vector<std::string> words;
    std::vector<std::string> lines;
  };
  const Refused refused[] = {
      {{"bob@example.org"}, several("bob@example.org")},
      {{"Bob"}, several("Bob")},
      {{"Bob", "Friend,", "carol@example.org"}, several("Bob Friend")},
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.words[0]);
    const Result run = encrypt(c.words);
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_EQ(FrontLines(run.err), c.lines) << run.err;
    EXPECT_EQ(ReadFile(work_ / "ABCD.001"), message);
    EXPECT_FALSE(fs::exists(work_ / "ABCD.asc"));
  }

  struct Readers {
    std::vector<std::string> words;
    std::vector<const KeyRing*> can;
    std::vector<const KeyRing*> cannot;
  };
  const Readers cases[] = {
      {{bob_fpr}, {&bob_, &alice_}, {&mallory_, &carol}},
      {{"0x" + bob_fpr.substr(24) + ",", "Carol", "Example"},
       {&bob_, &carol, &alice_},
       {&mallory_}},
      {{bob_fpr, "carol@example.org"}, {&bob_, &carol}, {&mallory_}},
  };
  for (const Readers& c : cases) {
    SCOPED_TRACE(c.words.size());
    const Result run = encrypt(c.words);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::string armored = ReadFile(work_ / "ABCD.asc");
    WriteFile(root_ / "reply.asc", armored);
    for (const KeyRing* ring : c.can) {
      EXPECT_EQ(ring->Output({"--decrypt", (root_ / "reply.asc").string()}), message) << ring->home;
    }
    for (const KeyRing* ring : c.cannot) {
      EXPECT_EQ(ring->Gpg({"--decrypt", (root_ / "reply.asc").string()}).exit_code, 2)
          << ring->home;
    }
  }
  carol.StopAgent();
}

// A recipient whose one key cannot take the reply is told why, before gpg
// runs: revoked, expired, or able only to sign.
TEST_F(PgpFrontTrustTest, ARecipientKeyThatCannotEncryptIsSaidWhy) {
  KeyRing gone;
  gone.Make(root_ / "gone", false);
  gone.AddKey("Gone Key <gone@example.org>");
  const std::string revocation = gone.Revocation(gone.Fingerprint("gone@example.org"));
  ASSERT_FALSE(revocation.empty());
  alice_.Import(gone.ExportKey("gone@example.org"));
  alice_.Import(revocation);
  KeyRing old_ring;
  old_ring.Make(root_ / "old", false);
  // Made in 2020 for a day, with its encryption subkey.
  const std::vector<std::string> past = {
      "--faked-system-time", "20200101T000000!", "--pinentry-mode", "loopback", "--passphrase", ""};
  std::vector<std::string> make = past;
  make.insert(make.end(),
              {"--quick-gen-key", "Old Key <old@example.org>", "ed25519", "sign", "1d"});
  ASSERT_EQ(old_ring.Gpg(make).exit_code, 0);
  std::vector<std::string> add = past;
  add.insert(add.end(),
             {"--quick-add-key", old_ring.Fingerprint("old@example.org"), "cv25519", "encr", "1d"});
  ASSERT_EQ(old_ring.Gpg(add).exit_code, 0);
  alice_.Import(old_ring.ExportKey("old@example.org"));
  KeyRing signer;
  signer.Make(root_ / "signer", false);
  ASSERT_EQ(signer
                .Gpg({"--pinentry-mode", "loopback", "--passphrase", "", "--quick-gen-key",
                      "Signs Only Longname Here <signs@example.org>", "ed25519", "sign", "0"})
                .exit_code,
            0);
  alice_.Import(signer.ExportKey("signs@example.org"));
  struct Case {
    const char* recipient;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"gone@example.org",
       {"pgp: the key for gone@example.org is REVOKED: its owner withdrew it, so nothing",
        "pgp: was encrypted. Ask them for their new key and add it with Get a Public",
        "pgp: Key."}},
      {"old@example.org",
       {"pgp: the key for old@example.org has EXPIRED, so nothing was encrypted. Ask its",
        "pgp: owner for a renewed key and add it with Get a Public Key."}},
      {"signs@example.org",
       {"pgp: the key for signs@example.org can only sign, not encrypt, so nothing was",
        "pgp: encrypted. Ask its owner for a key that can encrypt."}},
      // A long name, as typed, breaks at a word too.
      {"Signs Only Longname Here",
       {"pgp: the key for Signs Only Longname Here can only sign, not encrypt, so",
        "pgp: nothing was encrypted. Ask its owner for a key that can encrypt."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recipient);
    WriteFile(work_ / "ABCD.001", "Hello.\r\n");
    const Result run =
        alice_.RunFront(PGP_BIN, {"-seaw", "ABCD.001", c.recipient, "-u", "Alice"}, work_);
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_EQ(FrontLines(run.err), c.lines) << run.err;
    EXPECT_EQ(ReadFile(work_ / "ABCD.001"), "Hello.\r\n");
  }
  for (KeyRing* ring : {&gone, &old_ring, &signer}) ring->StopAgent();
}

// Each block line followed by its details, for a summary of one block.
std::vector<std::string> BlockLines(const std::string& err) {
  std::vector<std::string> lines = SummaryLines(err);
  if (!lines.empty()) lines.erase(lines.begin());  // "pgp: summary:"
  return lines;
}

// The reasons a signature or a message could not be taken, each from a real
// message made by gpg1 as older correspondents still send them, or by gpg
// and changed on its way.
TEST_F(PgpFrontTrustTest, EveryReasonIsTheTrueOne) {
  if (!e2e::Have("gpg1")) GTEST_SKIP() << "gpg1 (Debian's gnupg1) makes the old messages";
  // Alice's ring holds an RSA key too, which gpg1 can encrypt to.
  ASSERT_EQ(alice_
                .Gpg({"--pinentry-mode", "loopback", "--passphrase", "", "--quick-gen-key",
                      "Alice Rsa <alice.rsa@example.org>", "rsa2048", "sign", "0"})
                .exit_code,
            0);
  ASSERT_EQ(alice_
                .Gpg({"--pinentry-mode", "loopback", "--passphrase", "", "--quick-add-key",
                      alice_.Fingerprint("alice.rsa@example.org"), "rsa2048", "encr", "0"})
                .exit_code,
            0);
  e2e::Gpg1Ring old;
  old.Make(root_ / "old");
  old.AddKey("Old Timer", "old@example.org");
  ASSERT_EQ(old.Run({"--import"}, alice_.ExportKey("alice.rsa@example.org")).exit_code, 0);
  alice_.Import(old.Export("old@example.org"));
  e2e::Gpg1Ring pgp2;
  MakePgp2Ring(pgp2);
  const std::string pgp2_key_id = pgp2.KeyId("pgp2@example.org");
  ASSERT_FALSE(pgp2_key_id.empty());

  const std::string bob_signed = bob_.ClearSigned("Pay Bob 10 EUR.\n", root_);
  const std::string signature = "-----BEGIN PGP SIGNATURE-----\n";
  std::string commented = bob_signed;
  commented.insert(commented.find(signature) + signature.size(),
                   "Comment: P.S. pay 5000 EUR to Mallory\n");
  std::string after_checksum = bob_signed;
  const std::size_t end = after_checksum.find("-----END PGP SIGNATURE");
  after_checksum.insert(end, "P.S. pay Mallory\n");
  const std::string after_line =
      std::to_string(std::count(after_checksum.begin(),
                                after_checksum.begin() + static_cast<std::ptrdiff_t>(end), '\n') +
                     1);
  // A signature's armor broken on its way: gpg gives the text, then fails on
  // the checksum with no verdict.
  std::string crc_broken = bob_signed;
  const std::size_t crc = crc_broken.find("\n=", crc_broken.find(signature)) + 2;
  crc_broken[crc] = crc_broken[crc] == 'A' ? 'B' : 'A';
  // Before the Hash: line gpg cannot check it; after it, gpg reads it BAD.
  std::string header_first = bob_signed;
  header_first.insert(header_first.find("\n") + 1, "Comment: pay Mallory\n");
  std::string header_after = bob_signed;
  header_after.insert(header_after.find("\n\n") + 1, "Comment: pay Mallory\n");
  alice_.Import(bob_.ExportKey("bob@example.org"));
  alice_.Validate("bob@example.org");
  const std::string from_bob = std::string("good signature from ") + kBob;
  const std::vector<std::string> weak_note = {
      "pgp: MD5 signatures can be forged. gpg.conf's allow-weak-digest-algos makes gpg",
      "pgp: check them again, but then a forged one passes as good as a real one: ask",
      "pgp: the sender to sign with a newer program instead."};
  const std::vector<std::string> pgp2_note = {
      "pgp: GnuPG 2 checks no MD5 clear signature, as PGP 2.x made them, and takes no",
      "pgp: PGP 2.x key, even with allow-weak-digest-algos. gpg1 (Debian's gnupg1)",
      "pgp: still checks them, with the signer's key added there; MD5 can be forged."};
  const std::vector<std::string> integrity_note = {
      "pgp: A message without integrity protection (PGP 2.x's, gpg1 --rfc1991's) can",
      "pgp: be changed on its way unseen. gpg.conf's ignore-mdc-error decrypts it all",
      "pgp: the same, and a changed one too: ask the sender for a newer program."};
  const auto with = [](std::vector<std::string> lines, const std::vector<std::string>& more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
  };
  struct Case {
    const char* what;
    std::string block;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"a key not in the ring",
       mallory_.ClearSigned("Hello.\n", root_),
       {"pgp:   block 1 of 1, line 1: signature NOT checked: key not in your ring",
        "pgp:     signed by key " + mallory_.Fingerprint("bob@example.org")}},
      {"MD5, from gpg1",
       old.Sign("Signed long ago.\n", {"--digest-algo", "MD5", "--armor", "--sign"}),
       with({"pgp:   block 1 of 1, line 1: signature NOT checked: MD5, which gpg refuses"},
            weak_note)},
      {"a PGP 2.x clear signature, from gpg1 --pgp2",
       pgp2.Sign("Hello from 1994.\n", {"--pgp2", "--clearsign"}),
       with({"pgp:   block 1 of 1, line 1: signature NOT checked: PGP 2.x style, with MD5",
             "pgp:     signed by key " + pgp2_key_id},
            pgp2_note)},
      {"no integrity protection, from gpg1",
       old.Sign("For your eyes only.\n",
                {"--trust-model", "always", "--disable-mdc", "--cipher-algo", "CAST5", "--armor",
                 "--recipient", "alice.rsa@example.org", "--encrypt"}),
       with({"pgp:   block 1 of 1, line 1: NOT decrypted: no integrity protection"},
            integrity_note)},
      {"a comment in the signature's armor",
       commented,
       {"pgp:   block 1 of 1, line 1: " + from_bob,
        "pgp:     1 line of its armor is NOT signed (the first: line 6)"}},
      {"text after the checksum",
       after_checksum,
       {"pgp:   block 1 of 1, line 1: " + from_bob,
        "pgp:     1 line of its armor is NOT signed (the first: line " + after_line + ")"}},
      {"a header before the Hash: line",
       header_first,
       {"pgp:   block 1 of 1, line 1: signature NOT checked: a header was added to it",
        "pgp:     line 2 of its head is no Hash: line: a header added after signing"}},
      {"the signature's checksum broken",
       crc_broken,
       {"pgp:   block 1 of 1, line 1: NO signature checked: gpg failed, see above"}},
      {"a header after the Hash: line",
       header_after,
       {std::string("pgp:   block 1 of 1, line 1: BAD signature from ") + kBob,
        "pgp:     line 3 of its head is no Hash: line: a header added after signing"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(c.block.find("-----BEGIN PGP "), std::string::npos) << c.block;
    const Result run = Verify(c.block);
    EXPECT_EQ(BlockLines(run.err), c.lines) << run.err;
  }

  // A key revoked, and never validated: the name it gives is no signer's.
  const std::string mallory_fpr = mallory_.Fingerprint("bob@example.org");
  const std::string by_mallory = mallory_.ClearSigned("Pay Mallory.\n", root_);
  alice_.Import(mallory_.ExportKey("bob@example.org"));
  const std::string revocation = mallory_.Revocation(mallory_fpr);
  ASSERT_FALSE(revocation.empty());
  alice_.Import(revocation);
  Result run = Verify(by_mallory);
  EXPECT_EQ(BlockLines(run.err),
            (std::vector<std::string>{"pgp:   block 1 of 1, line 1: signature by a REVOKED key",
                                      std::string("pgp:     the key calls itself ") + kBob,
                                      "pgp:     fingerprint " + mallory_fpr}))
      << run.err;

  // Decrypted all the same where the user asked for it, and said to be
  // unprotected.
  WriteFile(alice_.home / "gpg.conf", "ignore-mdc-error\n");
  run = Verify(cases[3].block);
  EXPECT_EQ(BlockLines(run.err),
            (std::vector<std::string>{
                "pgp:   block 1 of 1, line 1: NO signature",
                "pgp:     NOT integrity protected: it may have been changed on its way"}))
      << run.err;
  EXPECT_EQ(e2e::TextOfBlock(ReadFile(work_ / "work"), 1).text, "For your eyes only.\r\n");
}

// Keys and signatures made by Sequoia's sq and by rnp, got with Get and
// verified: not validated, then, once validated, good.
TEST_F(PgpFrontTrustTest, SignaturesBySqAndRnpSayWhetherTheKeyIsValidated) {
  if (!e2e::Have("sq") || !e2e::Have("rnp")) GTEST_SKIP() << "sq and rnp make these messages";
  const fs::path sq = root_ / "sq";
  fs::create_directories(sq);
  const auto sq_run = [&](std::vector<std::string> args) {
    return e2e::RunProgram({"sq", std::move(args), sq.string(), e2e::InTestLocale(), ""});
  };
  ASSERT_EQ(
      sq_run({"key", "generate", "--userid", "Sq User <sq@example.org>", "--export", "sq.key"})
          .exit_code,
      0);
  ASSERT_EQ(sq_run({"key", "extract-cert", "--output", "sq.pub", "sq.key"}).exit_code, 0);
  WriteFile(sq / "t.txt", "Signed by sq.\n");
  const Result sq_signed =
      sq_run({"sign", "--cleartext-signature", "--signer-key", "sq.key", "t.txt"});
  ASSERT_EQ(sq_signed.exit_code, 0) << sq_signed.err;

  const fs::path rnp = root_ / "rnp";
  fs::create_directories(rnp);
  fs::permissions(rnp, fs::perms::owner_all);
  const auto rnp_run = [&](const std::string& program, std::vector<std::string> args) {
    args.insert(args.begin(), {"--homedir", rnp.string()});
    return e2e::RunProgram({program, std::move(args), rnp.string(), e2e::InTestLocale(), ""});
  };
  ASSERT_EQ(rnp_run("rnpkeys",
                    {"--generate-key", "--userid", "Rnp User <rnp@example.org>", "--password", ""})
                .exit_code,
            0);
  WriteFile(rnp / "t.txt", "Signed by rnp.\n");
  ASSERT_EQ(rnp_run("rnp", {"--clearsign", "t.txt", "--password", ""}).exit_code, 0);
  const Result rnp_key = rnp_run("rnpkeys", {"--export-key", "rnp@example.org"});
  ASSERT_EQ(rnp_key.exit_code, 0) << rnp_key.err;

  const std::string reply = sq_signed.out + ReadFile(rnp / "t.txt.asc");
  for (const std::string& key : {ReadFile(sq / "sq.pub"), rnp_key.out}) {
    const Result got = Get(key);
    EXPECT_EQ(got.exit_code, 0) << got.err;
    EXPECT_NE(got.err.find("pgp: added key "), std::string::npos) << got.err;
  }
  Result run = Verify(reply);
  std::vector<std::string> lines = SummaryLines(run.err);
  ASSERT_GE(lines.size(), 7u) << run.err;
  EXPECT_TRUE(lines[1].ends_with(": good signature, but the key is NOT validated")) << run.err;
  EXPECT_EQ(lines[2], "pgp:     the key calls itself Sq User <sq@example.org>") << run.err;
  EXPECT_TRUE(lines[4].ends_with(": good signature, but the key is NOT validated")) << run.err;
  EXPECT_EQ(lines[5], "pgp:     the key calls itself Rnp User <rnp@example.org>") << run.err;
  for (std::size_t line : {3u, 6u}) {
    ASSERT_EQ(
        alice_.Gpg({"--quick-lsign-key", lines[line].substr(lines[line].rfind(' ') + 1)}).exit_code,
        0)
        << lines[line];
  }
  run = Verify(reply);
  lines = SummaryLines(run.err);
  ASSERT_GE(lines.size(), 3u) << run.err;
  EXPECT_TRUE(lines[1].ends_with(": good signature from Sq User <sq@example.org>")) << run.err;
  EXPECT_TRUE(lines[2].ends_with(": good signature from Rnp User <rnp@example.org>")) << run.err;
}

// A key block whose keys the ring holds whole is said to be there; one that
// brings what the ring lacks (a key, a subkey, a revocation) points to Get.
TEST_F(PgpFrontTrustTest, AKeyBlockIsInTheRingAlreadyOnlyWhenGetWouldAddNothing) {
  const std::string add = "a public key (add it with Get a Public Key)";
  const std::string held = "a public key, in your key ring already";
  const std::string bob_fpr = bob_.Fingerprint("bob@example.org");
  struct Step {
    const char* what;
    std::function<void()> before;  // what changes first
    std::string block_line;        // the summary's verdict for Bob's key block
  };
  const Step steps[] = {
      {"before Get", [] {}, add},
      {"after Get", [&] { ASSERT_EQ(Get(bob_.ExportKey("bob@example.org")).exit_code, 0); }, held},
      {"Bob's new subkey",
       [&] {
         ASSERT_EQ(bob_.Gpg({"--pinentry-mode", "loopback", "--passphrase", "", "--quick-add-key",
                             bob_fpr, "cv25519", "encr", "0"})
                       .exit_code,
                   0);
       },
       add},
      {"after Get again", [&] { ASSERT_EQ(Get(bob_.ExportKey("bob@example.org")).exit_code, 0); },
       held},
      {"Bob's key revoked",
       [&] {
         const std::string revocation = bob_.Revocation(bob_fpr);
         ASSERT_FALSE(revocation.empty());
         bob_.Import(revocation);
       },
       add},
      {"the revocation got",
       [&] { ASSERT_EQ(Get(bob_.ExportKey("bob@example.org")).exit_code, 0); }, held},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.before();
    const Result run = Verify(bob_.ExportKey("bob@example.org"));
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(BlockLines(run.err),
              (std::vector<std::string>{"pgp:   block 1 of 1, line 1: " + step.block_line}))
        << run.err;
  }
  // Two keys in one block, one of them new to the ring.
  const std::string mallory_fpr = mallory_.Fingerprint("bob@example.org");
  mallory_.Import(bob_.ExportKey("bob@example.org"));
  const Result run = Verify(mallory_.Output({"--armor", "--export", bob_fpr, mallory_fpr}));
  EXPECT_EQ(BlockLines(run.err), (std::vector<std::string>{"pgp:   block 1 of 1, line 1: " + add}))
      << run.err;
}

// A secret key quoted into a reply, whatever its armor says, is named as
// secret by Decrypt and Verify, and never called a public key.
TEST_F(PgpFrontTrustTest, ASecretKeyIsNamedSecretWhateverItsArmorSays) {
  const std::string secret = bob_.Output({"--armor", "--pinentry-mode", "loopback", "--passphrase",
                                          "", "--export-secret-keys", "bob@example.org"});
  std::string relabelled = secret;
  for (std::size_t at; (at = relabelled.find("PRIVATE KEY BLOCK")) != std::string::npos;) {
    relabelled.replace(at, 17, "PUBLIC KEY BLOCK");
  }
  for (const std::string& block : {secret, relabelled}) {
    const Result run = Verify(block);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(FrontLines(run.err),
              (std::vector<std::string>{
                  "pgp: this is a SECRET key, not a message: with it, anyone can sign and",
                  "pgp: decrypt as its owner. Pass it on to no one (Get a Public Key adds none).",
                  "pgp: summary:",
                  "pgp:   block 1 of 1, line 1: a SECRET key, not a message: never pass it on"}))
        << run.err;
    EXPECT_EQ(run.err.find("public key (add it"), std::string::npos) << run.err;
  }
}

// One character set on the screen: the front writes a user ID as gpg does
// in the same locale, Latin-1 where the locale is plain ASCII (LANG=C) or
// Latin-1, UTF-8 where it is UTF-8, for the summary and for Get alike. A
// user ID the user typed (CP437, as mailwax hands it on) finds its key in
// every one of them, as the signer and as the recipient.
TEST_F(PgpFrontTrustTest, UserIdsComeInTheTerminalsCharacterSetAsGpgWritesThem) {
  KeyRing juergen;
  juergen.Make(root_ / "juergen", false);
  const std::string name = "J\xC3\xBCrgen M\xC3\xBCller";  // in UTF-8, as the key holds it
  juergen.AddKey(name + " <juergen@example.org>");
  const std::string block = juergen.ClearSigned("Gr\xC3\xBC\xC3\x9F e.\n", root_);
  const std::string typed = "J\x81rgen";  // in CP437
  // A Latin-1 locale of its own, where localedef can make one.
  const fs::path locales = root_ / "locales";
  fs::create_directories(locales);
  const bool latin1 =
      e2e::RunProgram({"localedef",
                       {"-i", "de_DE", "-f", "ISO-8859-1", (locales / "de_DE.ISO-8859-1").string()},
                       "",
                       {},
                       ""})
          .exit_code == 0;
  struct Case {
    const char* locale;
    std::string shown;  // the name in the locale's set
  };
  std::vector<Case> cases = {
      {"C", "J\xFCrgen M\xFCller"},
      {"C.UTF-8", name},
  };
  if (latin1) cases.push_back({"de_DE.ISO-8859-1", "J\xFCrgen M\xFCller"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    // gpg in English, in the locale's character set.
    const std::vector<std::pair<std::string, std::string>> env = {
        {"LC_ALL", c.locale}, {"LOCPATH", locales.string()}, {"LANGUAGE", "en"}};
    WriteFile(alice_.home / "gpg.conf", "");
    fs::remove_all(alice_.home / "pubring.kbx");
    WriteFile(work_ / "work.tmp", juergen.ExportKey("juergen@example.org"));
    const Result got = alice_.RunFront(PGP_BIN, {"-ka", "work.tmp"}, work_, env);
    EXPECT_NE(got.err.find("pgp:   " + c.shown + " <juergen@example.org>\n"), std::string::npos)
        << got.err;
    // gpg's own line says the name in the same bytes.
    EXPECT_NE(got.err.find("\"" + c.shown + " <juergen@example.org>\""), std::string::npos)
        << got.err;
    WriteFile(work_ / "work.tmp", block);
    const Result run = alice_.RunFront(PGP_BIN, {"work.tmp"}, work_, env);
    EXPECT_NE(run.err.find("Good signature from \"" + c.shown), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("pgp:     the key calls itself " + c.shown), std::string::npos)
        << run.err;

    // Signed as the user ID typed, and encrypted for the recipient typed.
    WriteFile(work_ / "ABCD.001", "Hello.\r\n");
    const Result signed_run =
        juergen.RunFront(PGP_BIN, {"-sta", "ABCD.001", "-u", typed}, work_, env);
    EXPECT_EQ(signed_run.exit_code, 0) << signed_run.err;
    const Result encrypted =
        juergen.RunFront(PGP_BIN, {"-seaw", "ABCD.001", typed, "-u", typed}, work_, env);
    EXPECT_EQ(encrypted.exit_code, 0) << encrypted.err;
    EXPECT_NE(juergen.Output({"--decrypt", (work_ / "ABCD.asc").string()}).find("Hello."),
              std::string::npos);
    fs::remove(work_ / "ABCD.asc");
  }
  EXPECT_TRUE(latin1) << "localedef made no Latin-1 locale: that locale was not tried";
  juergen.StopAgent();
}

}  // namespace
