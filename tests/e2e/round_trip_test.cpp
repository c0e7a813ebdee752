// Two parties, Alice and Bob, each with a key ring of their own, exchange
// signed, encrypted and key messages through the real mailwax and its pgp
// front in a pseudo-terminal; plain gpg checks what mailwax leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/support/gpg_rings.h"
#include "tests/support/pgp_work.h"
#include "tests/support/shell_folder.h"

namespace {

namespace fs = std::filesystem;
using e2e::KeyRing;
using e2e::ShellFolder;
using e2e::Terminal;
using e2e::TwoRings;
using testing_support::kMenuUserIdCaption;

// Alice's user ID holds CP437 letters: UTF-8 in her key, CP437 in
// mailwax.cfg, as the installer on DOS wrote it.
constexpr const char* kAliceUid =
    "Alice Sch\xC3\xA4"
    "fer-Ren\xC3\xA9 <alice@example.org>";
// Her name alone: on an 80-column screen the summary's line of her good
// signature goes on with her address in a row of its own.
constexpr const char* kAliceName =
    "Alice Sch\xC3\xA4"
    "fer-Ren\xC3\xA9";
constexpr const char* kAliceId =
    "Alice Sch\x84"
    "fer-Ren\x82";
constexpr const char* kBobUid = "Bob Example <bob@example.org>";
constexpr const char* kBobId = "Bob Example";
constexpr const char* kTagline = "~~~ Mailwax 1.2";
constexpr const char* kQuote = " AL> ";
constexpr int kGpgWait = 20000;  // ms: a key's first use may start its agent

// A reply as a DOS editor leaves it, with what must survive: trailing
// blanks, a long line, a line beginning with a dash, CP437 letters.
std::string ReplyText(std::size_t long_line) {
  return "Hello Bob,\r\n"
         "trailing blanks   \r\n"
         "- a line beginning with a dash\r\n" +
         std::string(long_line, 'x') +
         "\r\n"
         "CP437: \x84 \x82\r\n"
         "\r\n"
         "Alice\r\n";
}
// A reply carries lines whole, so a clear signature covers a long line too.
const std::string kSignedText = ReplyText(300);
const std::string kSecretText = ReplyText(300);

// A clear-signed text as gpg gives it back: trailing blanks are no part of
// the signature, and gpg drops them.
std::string WithoutTrailingBlanks(std::string text) {
  for (std::size_t at = text.find(" \r\n"); at != std::string::npos; at = text.find(" \r\n")) {
    text.erase(at, 1);
  }
  return text;
}

std::string Quoted(const std::string& text) {
  std::string quoted;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    quoted += kQuote + text.substr(at, end - at) + "\r\n";
    at = end + 2;
  }
  return quoted;
}

// Bob's own reply, quoting what he received.
std::string BobsReply(const std::string& received) {
  return "Hi Alice,\r\n\r\nyou wrote:\r\n\r\n" + Quoted(received) + "\r\nThanks, Bob\r\n";
}

std::string WithCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string PgpFolder() {
  return fs::path(PGP_BIN).parent_path().string() + "/";
}

// One run of mailwax for one party, with the pgp front of the build.
class Session {
 public:
  Session(const KeyRing& ring, const std::string& user_id, const std::string& message,
          std::vector<std::pair<std::string, std::string>> env = {}) {
    folder_.config.user_id = user_id;
    folder_.config.pgp_dir = PgpFolder();
    folder_.WriteConfig();
    e2e::WriteFile(folder_.message(), message);
    e2e::RunOptions options = folder_.Options();
    options.env.emplace_back("GNUPGHOME", ring.home.string());
    options.env.emplace_back("FAKE_EDITOR_COPY", EditorCopy());
    options.env.insert(options.env.end(), env.begin(), env.end());
    started_ = terminal_.Start(options);
    EXPECT_TRUE(started_);
    if (started_) e2e::ExpectMenu(terminal_, user_id);
  }

  Terminal& terminal() { return terminal_; }
  const ShellFolder& folder() const { return folder_; }
  std::string Message() const { return e2e::ReadFile(folder_.message()); }
  std::string EditorCopy() const { return folder_.path() + "/editor-copy"; }
  std::string Screen() {
    std::string screen = terminal_.ScreenText();
    std::erase(screen, '\n');  // a long line may wrap at the screen's edge
    return screen;
  }
  bool WaitForScreen(const std::string& text, int timeout_ms = kGpgWait) {
    return terminal_.WaitFor([&] { return Screen().find(text) != std::string::npos; }, timeout_ms);
  }
  // Waits for gpg's pass phrase prompt to have come `count` times.
  // gpg drops what is typed before it has turned echo off.
  bool WaitForPrompts(std::size_t count) {
    return terminal_.WaitFor(
        [&] {
          return e2e::Count(terminal_.Output(), "Enter passphrase:") >= count &&
                 !terminal_.EchoOn();
        },
        kGpgWait);
  }
  bool WaitForMessage(const std::function<bool(const std::string&)>& done) {
    return terminal_.WaitFor([&] { return done(Message()); }, kGpgWait);
  }
  void ExpectMenu() { e2e::ExpectMenu(terminal_, folder_.config.user_id); }
  // Sends a command that ends in the editor, answers the key press that
  // keeps PGP's report readable, and waits until the editor has run.
  bool RunToEditor(const std::string& key) {
    const std::size_t runs = e2e::ReadFakeLog(folder_.log()).size();
    terminal_.Send(key);
    if (!WaitForScreen("Press any key to read the decrypted message.")) return false;
    terminal_.Send(" ");
    return terminal_.WaitFor([&] { return e2e::ReadFakeLog(folder_.log()).size() > runs; },
                             kGpgWait);
  }
  // Quits through the menu; mailwax ends with exit code 0.
  void Quit() {
    terminal_.Send("q");
    ASSERT_TRUE(terminal_.WaitForExit()) << terminal_.ScreenText();
    EXPECT_EQ(terminal_.ExitCode(), 0);
  }
  // No working file stays behind in the reply folder.
  void ExpectOnlyTheMessage() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_.reply_dir())) {
      names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"ABCD.001"});
  }

 private:
  ShellFolder folder_;
  Terminal terminal_;
  bool started_ = false;
};

class RoundTripTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    rings_ = new TwoRings("/tmp/mwrtXXXXXX", kAliceUid, kBobUid);
    root_ = &rings_->root;
    alice_ = &rings_->alice;
    bob_ = &rings_->bob;
  }
  static void TearDownTestSuite() { delete rings_; }

  // What Alice's mailwax makes of her reply with one outgoing command.
  static std::string AliceSends(const std::string& key, const std::string& recipient = "") {
    Session alice(*alice_, kAliceId, key == "e" ? kSecretText : kSignedText);
    alice.terminal().Send(key);
    if (key == "e") {
      EXPECT_TRUE(alice.WaitForScreen("Enter the recipients ID: ")) << alice.Screen();
      alice.terminal().Send(recipient + "\r");
    }
    EXPECT_TRUE(alice.WaitForMessage([](const std::string& message) {
      return message.find(kTagline) != std::string::npos;
    })) << alice.Screen();
    alice.ExpectMenu();
    alice.Quit();
    alice.ExpectOnlyTheMessage();
    return alice.Message();
  }

  static TwoRings* rings_;
  static fs::path* root_;
  static KeyRing* alice_;
  static KeyRing* bob_;
};

TwoRings* RoundTripTest::rings_ = nullptr;
fs::path* RoundTripTest::root_ = nullptr;
KeyRing* RoundTripTest::alice_ = nullptr;
KeyRing* RoundTripTest::bob_ = nullptr;

// The outgoing commands' shape: the armored lines, an empty line, the tagline.
void ExpectArmoredReply(const std::string& message, const std::string& begin) {
  EXPECT_EQ(message.rfind(begin + "\r\n", 0), 0u) << message;
  const std::string tail = std::string("\r\n\r\n") + kTagline + "\r\n";
  ASSERT_GE(message.size(), tail.size());
  EXPECT_EQ(message.substr(message.size() - tail.size()), tail) << message;
  EXPECT_TRUE(e2e::EveryLineEndsInCrLf(message));
}

TEST_F(RoundTripTest, AliceSignsAndPlainGpgVerifiesIt) {
  const std::string message = AliceSends("s");
  ExpectArmoredReply(message, "-----BEGIN PGP SIGNED MESSAGE-----");
  const fs::path signed_file = *root_ / "signed.asc";
  e2e::WriteFile(signed_file, message);
  const e2e::Result verify = bob_->Gpg({"--verify", signed_file.string()});
  EXPECT_EQ(verify.exit_code, 0) << verify.out;
  EXPECT_NE(verify.out.find(std::string("GOODSIG ")), std::string::npos) << verify.out;
  EXPECT_NE(verify.out.find(kAliceUid), std::string::npos) << verify.out;
  EXPECT_EQ(bob_->Output({"--decrypt", signed_file.string()}), WithoutTrailingBlanks(kSignedText));
  // The reply itself keeps the blanks, unsigned as they are.
  EXPECT_NE(message.find("\r\ntrailing blanks   \r\n"), std::string::npos);
}

TEST_F(RoundTripTest, AliceEncryptsForBobAndPlainGpgDecryptsIt) {
  const std::string message = AliceSends("e", "bob@example.org");
  ExpectArmoredReply(message, "-----BEGIN PGP MESSAGE-----");
  const fs::path encrypted = *root_ / "encrypted.asc";
  e2e::WriteFile(encrypted, message);
  EXPECT_EQ(bob_->Output({"--decrypt", encrypted.string()}), kSecretText);
}

TEST_F(RoundTripTest, BobVerifiesAliceSignedReplyQuotedInHisOwn) {
  const std::string bobs_reply = BobsReply(AliceSends("s"));
  Session bob(*bob_, kBobId, bobs_reply);
  bob.terminal().Send("v");
  ASSERT_TRUE(bob.WaitForScreen("Press Any Key To Continue:")) << bob.Screen();
  const std::string screen = bob.Screen();
  EXPECT_NE(screen.find(std::string("Good signature from \"") + kAliceUid), std::string::npos)
      << screen;
  EXPECT_EQ(screen.find("BAD signature"), std::string::npos) << screen;
  // The front's summary: the block, by a key Bob validated, and Bob's own
  // lines around it, lifted too, which no signature covers.
  // Each of its two long lines goes on in a second row.
  EXPECT_EQ(e2e::Count(screen, "pgp: "), 5u) << screen;
  const std::size_t line =
      screen.find(std::string("pgp:   block 1 of 1, line 5: good signature from ") + kAliceName);
  ASSERT_NE(line, std::string::npos) << screen;
  // Broken between words: the rest of the row blank, the address on the next.
  const std::size_t name_end =
      line + std::string("pgp:   block 1 of 1, line 5: good signature from ").size() +
      std::string(kAliceName).size();
  const std::size_t address = screen.find("pgp:       <alice@example.org>", line);
  ASSERT_NE(address, std::string::npos) << screen;
  EXPECT_EQ(screen.substr(name_end, address - name_end).find_first_not_of(' '), std::string::npos)
      << screen;
  EXPECT_NE(screen.find("stand outside every PGP block", line), std::string::npos) << screen;
  bob.terminal().Send(" ");
  bob.ExpectMenu();
  bob.ExpectOnlyTheMessage();
  bob.Quit();
  EXPECT_EQ(bob.Message(), bobs_reply) << "Verify never writes the message";
}

TEST_F(RoundTripTest, BobDecryptsAliceEncryptedReplyIntoTheEditor) {
  const std::string bobs_reply = BobsReply(AliceSends("e", "Bob Example"));
  Session bob(*bob_, kBobId, bobs_reply);
  ASSERT_TRUE(bob.RunToEditor("d")) << bob.Screen();
  const e2e::BlockText block = e2e::TextOfBlock(e2e::ReadFile(bob.EditorCopy()), 1);
  EXPECT_EQ(block.text, kSecretText)
      << "blanks, the long line, the dash line and CP437 letters come back as they were";
  EXPECT_EQ(block.verdict, "good signature");
  bob.ExpectMenu();
  bob.ExpectOnlyTheMessage();
  bob.Quit();
  EXPECT_EQ(bob.Message(), bobs_reply);
}

TEST_F(RoundTripTest, BobGetsThePublicKeyAlicePosted) {
  const std::string posted = AliceSends("p");
  ExpectArmoredReply(posted, "-----BEGIN PGP PUBLIC KEY BLOCK-----");
  // A ring that has never seen Alice's key.
  KeyRing fresh;
  fresh.Make(*root_ / "bob-fresh");
  fresh.AddKey("Bob Again <bob.again@example.org>");
  ASSERT_FALSE(fresh.Has("alice@example.org"));
  const std::string bobs_reply = BobsReply(posted);
  {
    Session bob(fresh, "Bob Again", bobs_reply);
    // V before G points to Get; after it, says the ring has the key.
    const auto verify = [&bob](const std::string& said) {
      bob.terminal().Send("v");
      ASSERT_TRUE(bob.WaitForScreen("Press Any Key To Continue:")) << bob.Screen();
      EXPECT_NE(bob.Screen().find("pgp:   block 1 of 1, line 5: " + said), std::string::npos)
          << bob.Screen();
      bob.terminal().Send(" ");
      bob.ExpectMenu();
    };
    verify("a public key (add it with Get a Public Key)");
    bob.terminal().Send("g");
    ASSERT_TRUE(bob.terminal().WaitFor([&] { return fresh.Has("alice@example.org"); }, kGpgWait))
        << bob.Screen();
    EXPECT_TRUE(bob.WaitForScreen("imported: 1")) << bob.Screen();
    EXPECT_TRUE(bob.WaitForScreen("Press Enter to continue:")) << bob.Screen();
    bob.terminal().Send("\r");
    bob.ExpectMenu();
    verify("a public key, in your key ring already");
    bob.ExpectOnlyTheMessage();
    bob.Quit();
    EXPECT_EQ(bob.Message(), bobs_reply);
  }
  const e2e::Result listing = fresh.Gpg({"--list-keys", "alice@example.org"});
  EXPECT_NE(listing.out.find(kAliceUid), std::string::npos) << listing.out;
  fresh.StopAgent();
}

// As in the demo: one reply quoting a signed message, an encrypted one and
// a key, each block taken on its own.
TEST_F(RoundTripTest, BobsReplyQuotingThreeBlocksVerifiesAndDecryptsEach) {
  const std::string received =
      AliceSends("s") + "\r\n" + AliceSends("e", "Bob") + "\r\n" + AliceSends("p");
  const std::string bobs_reply = BobsReply(received);
  Session bob(*bob_, kBobId, bobs_reply);
  bob.terminal().Send("v");
  ASSERT_TRUE(bob.WaitForScreen("Press Any Key To Continue:")) << bob.Screen();
  const std::string screen = bob.Screen();
  // The summary at the end names both signed blocks; gpg's own reports of
  // the first may have scrolled away above it.
  EXPECT_EQ(e2e::Count(screen, std::string("good signature from ") + kAliceName), 2u) << screen;
  EXPECT_NE(screen.find("pgp: block 3 of 3"), std::string::npos) << screen;
  EXPECT_NE(screen.find("a public key, in your key ring already"), std::string::npos)
      << "Bob holds Alice's key: " << screen;
  EXPECT_EQ(screen.find("BAD signature"), std::string::npos) << screen;
  bob.terminal().Send(" ");
  bob.ExpectMenu();
  ASSERT_TRUE(bob.RunToEditor("d")) << bob.Screen();
  const e2e::Work work = e2e::ReadWork(e2e::ReadFile(bob.EditorCopy()));
  EXPECT_EQ(work.head,
            (std::vector<std::string>{"block 1 of 3, line 5: good signature",
                                      "block 2 of 3, line 25: good signature",
                                      "block 3 of 3, line 43: a public key, in your ring"}));
  EXPECT_EQ(work.body, "----- pgp: block 1 of 3, line 5 -----\r\n" +
                           WithoutTrailingBlanks(kSignedText) +
                           "----- pgp: end of block 1: good signature -----\r\n"
                           "----- pgp: block 2 of 3, line 25 -----\r\n" +
                           kSecretText + "----- pgp: end of block 2: good signature -----\r\n");
  bob.ExpectMenu();
  bob.ExpectOnlyTheMessage();
  bob.Quit();
  EXPECT_EQ(bob.Message(), bobs_reply);
}

TEST_F(RoundTripTest, AMessageClearSignedByPlainGpgVerifiesThroughBobsMailwax) {
  const fs::path plain = *root_ / "plain.txt";
  e2e::WriteFile(plain, "Signed by gpg itself.\n- and a dash line\n");
  const std::string signed_text = WithCrLf(alice_->Output(
      {"--armor", "--clearsign", "--local-user", "alice@example.org", plain.string()}));
  ASSERT_NE(signed_text.find("-----BEGIN PGP SIGNED MESSAGE-----"), std::string::npos);
  Session bob(*bob_, kBobId, BobsReply(signed_text));
  bob.terminal().Send("v");
  ASSERT_TRUE(bob.WaitForScreen("Press Any Key To Continue:")) << bob.Screen();
  EXPECT_NE(bob.Screen().find("Good signature from \"Alice"), std::string::npos) << bob.Screen();
  bob.terminal().Send("x");
  bob.ExpectMenu();
  // Decrypt shows a signed text too, without its dash escapes.
  ASSERT_TRUE(bob.RunToEditor("d")) << bob.Screen();
  EXPECT_EQ(e2e::TextOfBlock(e2e::ReadFile(bob.EditorCopy()), 1).text,
            "Signed by gpg itself.\r\n- and a dash line\r\n");
  bob.ExpectMenu();
  bob.Quit();
}

// The rows on the screen that the pgp front wrote.
std::vector<std::string> FrontLines(Terminal& terminal) {
  std::vector<std::string> lines;
  for (int row = 1; row <= 25; ++row) {
    const std::string text = terminal.RowText(row);
    if (text.rfind("pgp: ", 0) == 0) lines.push_back(text);
  }
  return lines;
}

// A failed outgoing command: the front says why in one line, mailwax that
// the message stayed as it was, and waits for a key before the menu.
void ExpectUnchanged(Session& session, const std::string& message, const std::string& why) {
  ASSERT_TRUE(
      session.WaitForScreen("PGP left no ABCD.asc: the message is unchanged. Press any key."))
      << session.Screen();
  const std::vector<std::string> lines = FrontLines(session.terminal());
  ASSERT_EQ(lines.size(), 1u) << session.Screen();
  EXPECT_EQ(lines[0].rfind(why, 0), 0u) << lines[0];
  EXPECT_EQ(session.Message(), message) << "the message is unchanged byte for byte";
  session.ExpectOnlyTheMessage();
  session.terminal().Settle();
  EXPECT_FALSE(session.terminal().Exited());
  EXPECT_EQ(session.Screen().find(kMenuUserIdCaption), std::string::npos) << "it waits for a key";
  session.terminal().Send("x");
  session.ExpectMenu();
  session.Quit();
}

TEST_F(RoundTripTest, AFailedSignOrEncryptLeavesTheMessageAndSaysWhy) {
  struct Case {
    const char* what;
    std::string user_id;
    std::string key;
    std::string recipient;
    std::string message;
    std::vector<std::pair<std::string, std::string>> env;
    std::string why;
  };
  const Case cases[] = {
      {"gpg is not installed",
       kAliceId,
       "s",
       "",
       kSignedText,
       {{"PATH", "/nonexistent"}},
       "pgp: gpg (GnuPG) was not found on PATH"},
      {"gpg is not installed, encrypting",
       kAliceId,
       "e",
       "Bob",
       kSecretText,
       {{"PATH", "/nonexistent"}},
       "pgp: gpg (GnuPG) was not found on PATH"},
      {"no secret key for the user ID",
       "Nobody Known",
       "s",
       "",
       kSignedText,
       {},
       "pgp: no secret key to sign with for user ID Nobody Known"},
      {"no secret key to sign the encryption",
       "Nobody Known",
       "e",
       "Bob",
       kSecretText,
       {},
       "pgp: no secret key to sign with for user ID Nobody Known"},
      {"an unknown recipient",
       kAliceId,
       "e",
       "Carol",
       kSecretText,
       {},
       "pgp: no public key for Carol in your key ring"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session alice(*alice_, c.user_id, c.message, c.env);
    alice.terminal().Send(c.key);
    if (c.key == "e") {
      ASSERT_TRUE(alice.WaitForScreen("Enter the recipients ID: ")) << alice.Screen();
      alice.terminal().Send(c.recipient + "\r");
    }
    ExpectUnchanged(alice, c.message, c.why);
  }
}

// The incoming commands without gpg: the front's line stays on the screen
// until mailwax's own wait is over, and the reply is not touched.
TEST_F(RoundTripTest, IncomingCommandsWithoutGpgSayWhy) {
  struct Case {
    std::string key;
    std::string wait;  // what mailwax then waits with, if anything
    std::string answer;
  };
  const Case cases[] = {
      {"v", "Press Any Key To Continue:", " "},
      {"g", "Press Enter to continue:", "\r"},
      {"d", "PGP left no decrypted text, so there is nothing to read. Press any key.", " "},
  };
  const std::string bobs_reply = BobsReply(AliceSends("s"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Session bob(*bob_, kBobId, bobs_reply, {{"PATH", "/nonexistent"}});
    bob.terminal().Send(c.key);
    ASSERT_TRUE(bob.WaitForScreen("pgp: gpg (GnuPG) was not found on PATH")) << bob.Screen();
    EXPECT_TRUE(bob.WaitForScreen(c.wait)) << bob.Screen();
    bob.terminal().Settle();
    EXPECT_EQ(bob.Screen().find(kMenuUserIdCaption), std::string::npos) << "it waits";
    bob.terminal().Send(c.answer);
    // The front wrote no work, so no editor was opened on nothing.
    EXPECT_TRUE(e2e::ReadFakeLog(bob.folder().log()).empty());
    bob.ExpectMenu();
    bob.ExpectOnlyTheMessage();
    bob.Quit();
    EXPECT_EQ(bob.Message(), bobs_reply);
  }
}

// gpg asks a pass phrase on the terminal that mailwax shares with the front.
class RoundTripPassPhraseTest : public testing::Test {
 protected:
  static constexpr const char* kPassPhrase = "dora's secret";

  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    root_ = dir_.path();
    ring_.Make(root_ / "dora");
    ring_.AddKey("Dora Example <dora@example.org>", kPassPhrase);
  }
  void TearDown() override { ring_.StopAgent(); }

  e2e::TempFolder dir_;  // removed after TearDown has stopped the agents
  fs::path root_;
  KeyRing ring_;
};

TEST_F(RoundTripPassPhraseTest, ThreeWrongPassPhrasesLeaveTheMessage) {
  Session dora(ring_, "Dora", kSignedText);
  dora.terminal().Send("s");
  for (std::size_t attempt = 1; attempt <= 3; ++attempt) {
    ASSERT_TRUE(dora.WaitForPrompts(attempt)) << dora.Screen();
    dora.terminal().Send("not-it-42\r");
  }
  ExpectUnchanged(dora, kSignedText, "pgp: wrong pass phrase");
  EXPECT_EQ(dora.terminal().Output().find("not-it-42"), std::string::npos) << "no echo";
}

TEST_F(RoundTripPassPhraseTest, TheRightPassPhraseSigns) {
  Session dora(ring_, "Dora", kSignedText);
  dora.terminal().Send("s");
  ASSERT_TRUE(dora.WaitForPrompts(1)) << dora.Screen();
  dora.terminal().Send(std::string(kPassPhrase) + "\r");
  ASSERT_TRUE(dora.WaitForMessage([](const std::string& message) {
    return message.find(kTagline) != std::string::npos;
  })) << dora.Screen();
  dora.ExpectMenu();
  dora.Quit();
  const fs::path signed_file = root_ / "signed.asc";
  e2e::WriteFile(signed_file, dora.Message());
  const e2e::Result verify = ring_.Gpg({"--verify", signed_file.string()});
  EXPECT_NE(verify.out.find("GOODSIG"), std::string::npos) << verify.out;
  EXPECT_EQ(dora.terminal().Output().find(kPassPhrase), std::string::npos) << "no echo";
}

TEST_F(RoundTripPassPhraseTest, CtrlCAtThePromptLeavesTheMessage) {
  Session dora(ring_, "Dora", kSecretText);
  dora.terminal().Send("e");
  ASSERT_TRUE(dora.WaitForScreen("Enter the recipients ID: ")) << dora.Screen();
  dora.terminal().Send("Dora\r");
  ASSERT_TRUE(dora.WaitForPrompts(1)) << dora.Screen();
  dora.terminal().Send("\x03");
  ASSERT_TRUE(dora.WaitForScreen("PGP left no ABCD.asc")) << dora.Screen();
  const std::vector<std::string> lines = FrontLines(dora.terminal());
  ASSERT_EQ(lines.size(), 1u) << dora.Screen();
  EXPECT_TRUE(lines[0].rfind("pgp: cancelled", 0) == 0 ||
              lines[0].rfind("pgp: gpg was interrupted", 0) == 0)
      << lines[0];
  ExpectUnchanged(dora, kSecretText, lines[0]);
}

// Who really signed, through the menu as a new user meets it: Bob's key and
// then Mallory's, which gives Bob's name and address, each got with G;
// Verify of a block from each; Encrypt to Bob's address, which names both
// keys; and Encrypt to Bob by fingerprint and to Carol, each of whom reads
// the reply with plain gpg.
class ImpostorTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    root_ = dir_.path();
    alice_.Make(root_ / "alice", false);
    alice_.AddKey("Alice Example <alice@example.org>");
    bob_.Make(root_ / "bob", false);
    bob_.AddKey("Bob Friend <bob@example.org>");
    mallory_.Make(root_ / "mallory", false);
    mallory_.AddKey("Bob Friend <bob@example.org>");
    carol_.Make(root_ / "carol", false);
    carol_.AddKey("Carol Example <carol@example.org>");
    alice_.Import(carol_.ExportKey("carol@example.org"));
    alice_.Validate("carol@example.org");
  }
  void TearDown() override {
    for (KeyRing* ring : {&alice_, &bob_, &mallory_, &carol_}) ring->StopAgent();
  }
  std::string Signed(const KeyRing& ring, const std::string& text) {
    return WithCrLf(ring.ClearSigned(text, root_));
  }
  // G on a reply that quotes `key`; the screen at "Press Enter to continue:".
  std::string Get(const std::string& key) {
    Session alice(alice_, "Alice Example", BobsReply(WithCrLf(key)));
    alice.terminal().Send("g");
    EXPECT_TRUE(alice.WaitForScreen("Press Enter to continue:")) << alice.Screen();
    const std::string screen = alice.Screen();
    alice.terminal().Send("\r");
    alice.ExpectMenu();
    alice.Quit();
    return screen;
  }

  e2e::TempFolder dir_;  // removed after TearDown has stopped the agents
  fs::path root_;
  KeyRing alice_;
  KeyRing bob_;
  KeyRing mallory_;
  KeyRing carol_;
};

TEST_F(ImpostorTest, TheMenuNeverTakesMalloryForBob) {
  const std::string bob_fpr = bob_.Fingerprint("bob@example.org");
  const std::string mallory_fpr = mallory_.Fingerprint("bob@example.org");
  std::string screen = Get(bob_.ExportKey("bob@example.org"));
  EXPECT_NE(screen.find("pgp: added key " + bob_fpr), std::string::npos) << screen;
  const std::string lsign = "then run: gpg --lsign-key " + bob_fpr;
  ASSERT_NE(screen.find(lsign), std::string::npos) << screen;
  // Alice compares the fingerprint with Bob on the phone, and validates.
  alice_.Validate(bob_fpr);

  screen = Get(mallory_.ExportKey("bob@example.org"));
  EXPECT_NE(screen.find("pgp: added key " + mallory_fpr), std::string::npos) << screen;
  EXPECT_NE(screen.find("pgp: WARNING: another key in your ring already has bob@example.org:"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find(bob_fpr + " (validated)"), std::string::npos) << screen;

  {
    const std::string reply = BobsReply(Signed(bob_, "The plan stands.\n") + "\r\n" +
                                        Signed(mallory_, "Change of plan: wire it to 666.\n"));
    Session alice(alice_, "Alice Example", reply);
    alice.terminal().Send("v");
    ASSERT_TRUE(alice.WaitForScreen("Press Any Key To Continue:")) << alice.Screen();
    screen = alice.Screen();
    EXPECT_NE(screen.find(", line 5: good signature from Bob Friend <bob@example.org>"),
              std::string::npos)
        << screen;
    EXPECT_NE(screen.find(": good signature, but the key is NOT validated"), std::string::npos)
        << screen;
    EXPECT_NE(screen.find("pgp:     gpg --lsign-key " + mallory_fpr), std::string::npos) << screen;
    EXPECT_EQ(e2e::Count(screen, "good signature from"), 1u) << screen;
    alice.terminal().Send(" ");
    alice.ExpectMenu();
    alice.Quit();
  }

  // Encrypt to Bob's address: two keys give it, and nothing is encrypted.
  const std::string secret = "For Bob and Carol.\r\n";
  {
    Session alice(alice_, "Alice Example", secret);
    alice.terminal().Send("e");
    ASSERT_TRUE(alice.WaitForScreen("Enter the recipients ID: ")) << alice.Screen();
    alice.terminal().Send("bob@example.org\r");
    ASSERT_TRUE(
        alice.WaitForScreen("PGP left no ABCD.asc: the message is unchanged. Press any key."))
        << alice.Screen();
    screen = alice.Screen();
    EXPECT_NE(screen.find("pgp: bob@example.org matches 2 keys of your key ring, so nothing was "
                          "encrypted:"),
              std::string::npos)
        << screen;
    EXPECT_NE(screen.find(mallory_fpr + " (NOT validated)"), std::string::npos) << screen;
    EXPECT_EQ(alice.Message(), secret);
    alice.terminal().Send(" ");
    alice.ExpectMenu();
    // The fingerprint names Bob's key alone; the comma adds Carol.
    alice.terminal().Send("e");
    ASSERT_TRUE(alice.WaitForScreen("Enter the recipients ID: ")) << alice.Screen();
    alice.terminal().Send(bob_fpr + ", Carol Example\r");
    ASSERT_TRUE(alice.WaitForMessage([](const std::string& message) {
      return message.find(kTagline) != std::string::npos;
    })) << alice.Screen();
    alice.ExpectMenu();
    alice.Quit();
    e2e::WriteFile(root_ / "reply.asc", alice.Message());
  }
  for (const KeyRing* reader : {&bob_, &carol_}) {
    EXPECT_EQ(reader->Output({"--decrypt", (root_ / "reply.asc").string()}), secret)
        << reader->home;
  }
  EXPECT_NE(mallory_.Gpg({"--decrypt", (root_ / "reply.asc").string()}).exit_code, 0);
}

}  // namespace
