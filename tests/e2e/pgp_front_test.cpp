// The pgp front against real gpg: each command form, checked with plain gpg
// in throw-away key rings made for the test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/support/gpg_rings.h"
#include "tests/support/pgp_work.h"

namespace {

namespace fs = std::filesystem;
using e2e::EveryLineEndsInCrLf;
using e2e::KeyRing;
using e2e::ReadFile;
using e2e::Result;
using e2e::ToDosPath;
using e2e::TwoRings;
using e2e::WriteFile;

// Both user IDs carry the name and the address, so a test can pick a key by words of the name or
// by an address. They share the domain example.org, which lets one search match two keys.
constexpr const char* kAlice = "Alice Example <alice@example.org>";
constexpr const char* kBob = "Bob M\xC3\xBCller <bob@example.org>";  // ü in UTF-8
// The hex escape ends at the first letter that is no hex digit, here the l. A name going on with a
// letter from a to f would be swallowed into the escape. The four bytes "Bob " stand in front,
// which one test skips with + 4.
constexpr const char* kBobCp437 = "Bob M\x81ller";                   // ü in CP437

// The text as a DOS editor leaves it: CR LF, trailing blanks, a long line,
// a line gpg must dash-escape, CP437 letters, and a closing Ctrl-Z. The long
// line is as long as a reply line may be for a clear signature.
std::string MessageText(std::size_t long_line = 300) {
  // The returned string ends with CR LF after "Alice"; a test that wants the Ctrl-Z appends "\x1a"
  // itself. That way the same call also gives the text expected back, in which no Ctrl-Z may
  // stand.
  return "Hello Bob,\r\n"
         "trailing blanks   \r\n"
         "- a line beginning with a dash\r\n"
         "From the start of a line\r\n" +
         std::string(long_line, 'x') +
         "\r\n"
         "CP437: \x84 \x82\r\n"
         "\r\n"
         "Alice\r\n";
}

// The two key rings are made once for the suite and shared by its tests, while the files of a test
// live in a folder of its own. A key that a test adds to a shared ring stays there for the tests
// after it, so a test that needs an empty ring makes a fresh one inside its folder.
class PgpFrontTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    rings_ = new TwoRings("/tmp/pgpfXXXXXX", kAlice, kBob);
    // These three point into the object that rings_ owns. They save the tests a step of
    // indirection, and are not to be deleted or used after the suite's tear-down.
    root_ = &rings_->root;
    alice_ = &rings_->alice;
    bob_ = &rings_->bob;
  }
  // Deleting the owner is enough, since root_, alice_ and bob_ point at its members.
  static void TearDownTestSuite() { delete rings_; }
  void SetUp() override {
    // The folder takes the test's name, so tests can all use ABCD.001 and work.tmp without meeting
    // each other's files. The checks that count directory entries rely on this: the folder starts
    // empty.
    work_ = *root_ / testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(work_);
  }

  // Runs the front with the keys of the given ring and with the test's folder as the place where
  // bare names such as "work.tmp" are found. The env pairs are for tests that change what the
  // front sees, such as PATH. The Result holds the exit code and the two output streams, out and
  // err.
  Result Pgp(const KeyRing& ring, std::vector<std::string> args,
             std::vector<std::pair<std::string, std::string>> env = {}) const {
    return ring.RunFront(PGP_BIN, std::move(args), work_, std::move(env));
  }

  static TwoRings* rings_;
  static fs::path* root_;
  static KeyRing* alice_;
  static KeyRing* bob_;
  fs::path work_;
};

// Static members that are not inline need a definition outside the class. They stay null until
// SetUpTestSuite has run.
TwoRings* PgpFrontTest::rings_ = nullptr;
fs::path* PgpFrontTest::root_ = nullptr;
KeyRing* PgpFrontTest::alice_ = nullptr;
KeyRing* PgpFrontTest::bob_ = nullptr;

TEST_F(PgpFrontTest, ClearSignVerifiesWithPlainGpg) {
  const fs::path message = work_ / "ABCD.001";
  // The Ctrl-Z is put behind the last CR LF, where a DOS editor leaves it. The front has to stop
  // the signed text before it, yet leave it in the file.
  WriteFile(message, MessageText() + "\x1a");
  // The user ID comes as two arguments, so the front has to join the words after -u into one
  // search for "Alice Example".
  const Result run = Pgp(*alice_, {"-sta", ToDosPath(message), "-u", "Alice", "Example"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::string armored = ReadFile(work_ / "ABCD.asc");
  EXPECT_TRUE(EveryLineEndsInCrLf(armored));
  EXPECT_EQ(armored.find('\x1a'), std::string::npos) << "the Ctrl-Z was signed";
  EXPECT_EQ(ReadFile(message), MessageText() + "\x1a") << "the message is left as it was";

  // Bob's ring checks the signature with gpg alone, so a mistake in the front cannot hide itself.
  // Gpg's out field holds gpg's status lines as well, which is where GOODSIG is looked for.
  const Result verify = bob_->Gpg({"--verify", (work_ / "ABCD.asc").string()});
  EXPECT_EQ(verify.exit_code, 0) << verify.out;
  EXPECT_NE(verify.out.find("GOODSIG"), std::string::npos) << verify.out;
  // Every line is there as written; gpg dash-escapes what needs it.
  for (const std::string& line : std::vector<std::string>{
           "\r\n\r\nHello Bob,\r\n", "\r\ntrailing blanks   \r\n", "\r\n- - a line beginning",
           "\r\n- From the start", "\r\n" + std::string(300, 'x') + "\r\n",
           "\r\nCP437: \x84 \x82\r\n", "\r\nAlice\r\n-----BEGIN PGP SIGNATURE"}) {
    // The searched pieces begin and end with line ends, so a line that was changed or joined to
    // its neighbour is not found. The first piece also needs the empty line that closes the
    // armor's header, and the last one shows that no line was put between the text and the
    // signature.
    EXPECT_NE(armored.find(line), std::string::npos) << line;
  }
  // Trailing blanks are no part of a clear signature, so gpg gives the text
  // back without them.
  std::string unblanked = MessageText();
  // Nine characters, the word of six and its three blanks, become the word alone. One replacement
  // will do, as no other line of the text ends in blanks.
  unblanked.replace(unblanked.find("blanks   "), 9, "blanks");
  EXPECT_EQ(bob_->Output({"--decrypt", (work_ / "ABCD.asc").string()}), unblanked);
}

TEST_F(PgpFrontTest, ClearSignKeepsLongLinesWhole) {
  // A reply carries lines of any length, so a long line must sign and verify
  // whole, dash-escaped lines too.
  const fs::path message = work_ / "ABCD.001";
  // The second text has a line of 300 characters that starts with a dash (1 + 299), the third one
  // of 305 that starts with "From ". Dash-escaping adds two characters, so they stand in the armor
  // as 302 and 307, and must still not be split.
  for (const std::string& text : {MessageText(300), "Hi\r\n-" + std::string(299, 'x') + "\r\n",
                                  "Hi\r\n\r\nFrom " + std::string(300, 'x') + "\r\n"}) {
    // The same name is used for each text, so from the second round on the front also has to
    // replace the ABCD.asc of the round before.
    WriteFile(message, text);
    const Result run = Pgp(*alice_, {"-sta", message.string(), "-u", "Alice"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    std::string unblanked = text;
    // Each pass takes away one blank before a CR LF and searches again from the start. The line
    // with three trailing blanks therefore needs three passes, and the loop ends because the text
    // gets shorter each time.
    for (std::size_t at = unblanked.find(" \r\n"); at != std::string::npos;
         at = unblanked.find(" \r\n")) {
      unblanked.erase(at, 1);
    }
    EXPECT_EQ(bob_->Output({"--decrypt", (work_ / "ABCD.asc").string()}), unblanked);
  }
}

// A reply that is wholly one clear-signed message of the signing key (taken
// up again to mend a typo) is signed afresh, without its old armor; any
// other reply is signed as it stands, a signed message in it dash-escaped.
TEST_F(PgpFrontTest, ClearSignOfOnesOwnSignedMessageSignsItsTextAfresh) {
  const fs::path plain = work_ / "plain";
  WriteFile(plain, "Hello Bob,\r\n- a dash line\r\nsee you\r\n");
  // These armors come from plain gpg, not from the front, so the front has to recognise a signed
  // message it did not make.
  const std::string alices = alice_->Output({"--clearsign", "--output", "-", plain.string()});
  const std::string bobs = bob_->Output({"--clearsign", "--output", "-", plain.string()});
  // Swaps seven characters for seven and takes the armor by value, so the original stays as it
  // was. The change breaks the old signature: the front cannot ask for a good signature before it
  // takes a message to be the signer's own.
  auto mended = [](std::string armor) {
    armor.replace(armor.find("see you"), 7, "See you");
    return armor;
  };
  struct Case {
    const char* what;
    std::string reply;
    // True when the old armor has to go and its text is signed alone; false when the reply, armor
    // and all, is the text to sign.
    bool afresh;
  };
  // The first two cases are one message of the signing key, with at most blank lines, a tagline or
  // a tear line around it. In the others the signer differs, real text stands before or after the
  // block, or there are two blocks. Dropping the armor there would lose words or pass off someone
  // else's text as one's own.
  const Case cases[] = {
      {"own, mended, with mailwax's tagline and MultiMail's tear line",
       "\r\n" + mended(alices) + "\r\n~~~ Mailwax 1.2\r\n \r\n--- MultiMail/Linux v0.52\r\n", true},
      {"own, unchanged", alices, true},
      {"another's signed message", bobs, false},
      {"own, with a line of other text before it", "My note:\r\n" + mended(alices), false},
      {"own, with a line of other text after it", mended(alices) + "\r\nP.S. more\r\n", false},
      {"own, twice", alices + alices, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path message = work_ / "ABCD.001";
    WriteFile(message, c.reply);
    const Result run = Pgp(*alice_, {"-sta", ToDosPath(message), "-u", "Alice", "Example"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // The notice has to come exactly when the armor was dropped: a missing notice and a needless
    // one both fail here.
    EXPECT_EQ(run.err.find("signed afresh") != std::string::npos, c.afresh) << run.err;
    const std::string armored = ReadFile(work_ / "ABCD.asc");
    // Both kinds of case must end in a good signature by Alice. Signing as it stands is no
    // failure, it only covers more text.
    const Result verify = bob_->Gpg({"--verify", (work_ / "ABCD.asc").string()});
    EXPECT_NE(verify.out.find("GOODSIG"), std::string::npos) << verify.out;
    const std::string text = bob_->Output({"--decrypt", (work_ / "ABCD.asc").string()});
    if (c.afresh) {
      // An armor header inside a clear-signed text is dash-escaped, so this line is in the output
      // if, and only if, the old armor was signed as text. The same search decides the other
      // branch.
      EXPECT_EQ(armored.find("- -----BEGIN PGP SIGNED MESSAGE-----"), std::string::npos) << armored;
      // The mended reply has a capital S and the unchanged one has not, so the expected text
      // follows from the reply itself.
      const bool was_mended = c.reply.find("See you") != std::string::npos;
      // The dash line comes back with one dash. Had the front signed the old armor's escaped line
      // without undoing the escape, it would read "- - a dash line" here.
      EXPECT_EQ(text, was_mended ? "Hello Bob,\r\n- a dash line\r\nSee you\r\n"
                                 : "Hello Bob,\r\n- a dash line\r\nsee you\r\n");
    } else {
      EXPECT_NE(armored.find("- -----BEGIN PGP SIGNED MESSAGE-----"), std::string::npos) << armored;
    }
  }
}

// Under mailwax-mm the front knows the width MultiMail rewrapped quoted text
// at; a BAD block whose text breaks there says the rewrapping may be why.
TEST_F(PgpFrontTest, ABadBlockBrokenWhereTheReaderRewrapsSaysSo) {
  // One width is where MultiMail wraps, the other is the room left for the text itself. The broken
  // texts below are made to fit the second, 74, while the hint is expected to name the first, 80.
  const std::vector<std::pair<std::string, std::string>> mm_env = {
      {"MAILWAX_QUOTE_WRAP_COLS", "80"}, {"MAILWAX_QUOTE_TEXT_WIDTH", "74"}};
  // 60 letters, one blank and 13 letters make 74, just the text width. Broken at the blank it
  // leaves lines of 60 and 13, which joined again with a blank reach 74.
  const std::string line74 = std::string(60, 'a') + " " + std::string(13, 'b');
  struct Case {
    const char* what;
    std::string text;       // signed as it is
    std::string as_quoted;  // what the block holds afterwards
    // Whether the run gets the two width variables. Without them the front has no width to compare
    // with.
    bool mm;
    // Whether the report has to offer the rewrapping as a possible cause. BAD itself is expected
    // in each case, hint or no hint.
    bool hint;
  };
  // The second case has no blank to break at: 80 letters are cut into 74 and 6. The third changes
  // one letter and leaves the line short, so a width cannot explain it. The fourth has the very
  // text of the first and differs only in the environment.
  const Case cases[] = {
      {"wrapped at a word", line74 + "\n",
       std::string(60, 'a') + "\n" + std::string(13, 'b') + "\n", true, true},
      {"cut without a blank", std::string(80, 'c') + "\n",
       std::string(74, 'c') + "\n" + std::string(6, 'c') + "\n", true, true},
      {"changed, its lines short", "short line\n", "short lime\n", true, false},
      {"not under mailwax-mm", line74 + "\n",
       std::string(60, 'a') + "\n" + std::string(13, 'b') + "\n", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(work_ / "plain", c.text);
    std::string armor =
        alice_->Output({"--clearsign", "--output", "-", (work_ / "plain").string()});
    // The text stands in the armor letter for letter, because none of the texts begins a line with
    // a dash or ends one in a blank. A text that gpg escapes would not be found, and replace would
    // then throw std::out_of_range.
    armor.replace(armor.find(c.text), c.text.size(), c.as_quoted);
    WriteFile(work_ / "work.tmp", armor);
    // The decltype expression is an empty list of the same type as mm_env, so that this case runs
    // without the two variables.
    const Result run =
        Pgp(*bob_, {ToDosPath(work_ / "work.tmp")}, c.mm ? mm_env : decltype(mm_env){});
    EXPECT_NE(run.err.find("BAD"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("QuoteWrapCols 80") != std::string::npos, c.hint) << run.err;
  }
  // A good block says nothing of it, however its lines stand.
  WriteFile(work_ / "plain", std::string(60, 'a') + "\n" + std::string(13, 'b') + "\n");
  // This text was signed with its lines already at 60 and 13, so it looks just like the rewrapped
  // one above but verifies. The hint must hang on the BAD result and not on the line lengths
  // alone.
  WriteFile(work_ / "work.tmp",
            alice_->Output({"--clearsign", "--output", "-", (work_ / "plain").string()}));
  const Result good = Pgp(*bob_, {ToDosPath(work_ / "work.tmp")}, mm_env);
  EXPECT_EQ(good.err.find("QuoteWrapCols"), std::string::npos) << good.err;
}

// The ID arrives as the single byte for ü that CP437 uses, while the key ring holds the two bytes
// of UTF-8. The key is found only if the front converts the argument before gpg sees it.
TEST_F(PgpFrontTest, ClearSignTakesAUserIdInCp437) {
  const fs::path message = work_ / "ABCD.001";
  WriteFile(message, MessageText());
  const Result run = Pgp(*bob_, {"-sta", message.string(), "-u", kBobCp437});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const Result verify = alice_->Gpg({"--verify", (work_ / "ABCD.asc").string()});
  EXPECT_NE(verify.out.find("GOODSIG"), std::string::npos) << verify.out;
  // gpg reports the signer in UTF-8, so the search is for kBob and not for the CP437 spelling.
  EXPECT_NE(verify.out.find(kBob), std::string::npos) << verify.out;
}

TEST_F(PgpFrontTest, ClearSignWithTheDefaultKeyAndReplacingAnOldOutput) {
  const fs::path message = work_ / "ABCD.001";
  WriteFile(message, MessageText());
  // gpg does not overwrite an existing output file without being told to. The front has to settle
  // that itself, as the caller expects ABCD.asc to be the new one.
  WriteFile(work_ / "ABCD.asc", "left from before\r\n");
  // A -u with no words behind it is a valid form and means the default key. Leaving out the -u
  // altogether gets the usage line, as a later test shows.
  const Result run = Pgp(*alice_, {"-sta", message.string(), "-u"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const Result verify = bob_->Gpg({"--verify", (work_ / "ABCD.asc").string()});
  EXPECT_NE(verify.out.find("GOODSIG"), std::string::npos) << verify.out;
}

TEST_F(PgpFrontTest, ClearSignWithoutASecretKeyFailsAndWritesNothing) {
  const fs::path message = work_ / "ABCD.001";
  WriteFile(message, MessageText());
  const Result run = Pgp(*alice_, {"-sta", message.string(), "-u", "Nobody", "Known"});
  EXPECT_NE(run.exit_code, 0);
  EXPECT_NE(run.err.find("pgp: no secret key"), std::string::npos) << run.err;
  // The words after -u appear joined by a blank, which shows the user the ID that was really
  // searched for.
  EXPECT_NE(run.err.find("Nobody Known"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(work_ / "ABCD.asc"));
  EXPECT_EQ(ReadFile(message), MessageText());
  // The one entry is the message. Counting the folder's entries catches a temporary file whatever
  // it is called.
  EXPECT_EQ(std::distance(fs::directory_iterator(work_), fs::directory_iterator()), 1)
      << "no temporary file is left behind";
}

TEST_F(PgpFrontTest, SignEncryptDecryptsForTheRecipientAndWipesThePlainText) {
  // An encrypted text's lines never stand in the reply, so none is too long.
  const fs::path message = work_ / "ABCD.001";
  WriteFile(message, MessageText(300) + "\x1a");
  // Adding 4 skips "Bob " in the CP437 name and leaves the surname, so the name is spelled as two
  // arguments with the second still in CP437. The recipient's words end where -u begins.
  const Result run =
      Pgp(*alice_, {"-seaw", ToDosPath(message), "Bob", kBobCp437 + 4, "-u", "Alice", "Example"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // The wipe belongs to success alone. The tests below check that the same -seaw leaves the
  // message in place when something fails.
  EXPECT_FALSE(fs::exists(message)) << "the plain text is wiped";
  const std::string armored = ReadFile(work_ / "ABCD.asc");
  EXPECT_TRUE(EveryLineEndsInCrLf(armored));
  EXPECT_EQ(std::distance(fs::directory_iterator(work_), fs::directory_iterator()), 1);

  // Here out mixes gpg's status lines with the decrypted text, which is why the checks search in
  // it and do not compare the whole.
  const Result text = bob_->Gpg({"--output", "-", "--decrypt", (work_ / "ABCD.asc").string()});
  ASSERT_EQ(text.exit_code, 0) << text.out;
  EXPECT_NE(text.out.find("GOODSIG"), std::string::npos) << text.out;
  // Unlike in a clear signature, trailing blanks are part of this text, so MessageText has to come
  // back unchanged, blanks and CR LF included.
  EXPECT_NE(text.out.find(MessageText(300)), std::string::npos);
  EXPECT_EQ(text.out.find('\x1a'), std::string::npos);
  // The PLAINTEXT status line describes the data inside the message and carries the name stored
  // with it. The name has to be that of FILE, even if gpg was fed from a copy.
  EXPECT_NE(text.out.find("PLAINTEXT 62 "), std::string::npos);
  EXPECT_NE(text.out.find("ABCD.001"), std::string::npos) << "the message keeps FILE's name";
}

TEST_F(PgpFrontTest, SignEncryptForAnUnknownRecipientLeavesTheMessage) {
  const fs::path message = work_ / "ABCD.001";
  WriteFile(message, MessageText());
  // Carol is in neither ring at this point. The command asks for a wipe, so a front that wiped
  // before it knew gpg's result would lose the only copy of the text.
  const Result run = Pgp(*alice_, {"-seaw", message.string(), "Carol", "-u", "Alice"});
  EXPECT_NE(run.exit_code, 0);
  EXPECT_NE(run.err.find("pgp: no public key for Carol in your key ring"), std::string::npos)
      << run.err;
  EXPECT_EQ(ReadFile(message), MessageText());
  EXPECT_FALSE(fs::exists(work_ / "ABCD.asc"));
  EXPECT_EQ(std::distance(fs::directory_iterator(work_), fs::directory_iterator()), 1);
}

TEST_F(PgpFrontTest, SignEncryptWithoutRecipientIsRefused) {
  const fs::path message = work_ / "ABCD.001";
  WriteFile(message, MessageText());
  // The -u follows the file directly, so the list of recipients between them is empty. The message
  // has to survive this refusal too.
  const Result run = Pgp(*alice_, {"-seaw", message.string(), "-u", "Alice"});
  EXPECT_NE(run.exit_code, 0);
  EXPECT_NE(run.err.find("no recipient"), std::string::npos) << run.err;
  EXPECT_EQ(ReadFile(message), MessageText());
}

TEST_F(PgpFrontTest, ExtractKeyWritesAKeyThatImports) {
  struct Case {
    // The words go between -kxa and the file name. With none, the command is just -kxa and the
    // file.
    std::vector<std::string> id_words;  // empty: the default key
  };
  for (const Case& c : {Case{{"Alice", "Example"}}, Case{{}}}) {
    const fs::path message = work_ / "ABCD.001";
    WriteFile(message, MessageText());
    std::vector<std::string> args = {"-kxa"};
    args.insert(args.end(), c.id_words.begin(), c.id_words.end());
    // The file has to be the last argument: what stands between it and -kxa is taken as the user
    // ID.
    args.push_back(ToDosPath(message));
    const Result run = Pgp(*alice_, args);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::string key = ReadFile(work_ / "ABCD.asc");
    EXPECT_TRUE(EveryLineEndsInCrLf(key));
    // The message only lends its name to the output. Overwriting it with the key would lose the
    // reply being written.
    EXPECT_EQ(ReadFile(message), MessageText());

    KeyRing fresh;
    // The count of words, 2 and then 0, gives the folders fresh2 and fresh0, so the second import
    // does not find the key of the first.
    fresh.Make(work_ / ("fresh" + std::to_string(c.id_words.size())));
    fresh.Import(key);
    EXPECT_TRUE(fresh.Has("alice@example.org"));
    EXPECT_FALSE(fresh.Has("bob@example.org")) << "only the one key is exported";
    fresh.StopAgent();
    // Without this the second round could read the key that the first one wrote.
    fs::remove(work_ / "ABCD.asc");
  }
}

TEST_F(PgpFrontTest, ExtractKeyTakesTheFirstOfSeveralMatches) {
  const fs::path message = work_ / "ABCD.001";
  // The domain matches Alice's key and Bob's, and both are in Alice's ring. The ABCD.001 named
  // here was not written: the command needs the name for the output, not the file.
  const Result run = Pgp(*alice_, {"-kxa", "example.org", message.string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  KeyRing fresh;
  fresh.Make(work_ / "fresh");
  fresh.Import(ReadFile(work_ / "ABCD.asc"));
  EXPECT_TRUE(fresh.Has("alice@example.org"));
  EXPECT_FALSE(fresh.Has("bob@example.org"));
  fresh.StopAgent();
}

TEST_F(PgpFrontTest, ExtractKeyOfAnUnknownIdFailsClearly) {
  // No message file exists here either, so the failure has to be about the key and not about a
  // missing file.
  const Result run = Pgp(*alice_, {"-kxa", "Nobody", (work_ / "ABCD.001").string()});
  EXPECT_NE(run.exit_code, 0);
  EXPECT_NE(run.err.find("pgp: no public key in your key ring for Nobody"), std::string::npos)
      << run.err;
  EXPECT_FALSE(fs::exists(work_ / "ABCD.asc"));
}

TEST_F(PgpFrontTest, DecryptVerifiesIntoWorkWithCrLf) {
  WriteFile(work_ / "plain.txt", "signed by plain gpg\nsecond line\n");
  // The message is made by plain gpg with bare LF line ends, so the CR LF expected in the output
  // can come only from the front.
  ASSERT_EQ(alice_
                ->Gpg({"--armor", "--clearsign", "--output", (work_ / "work.tmp").string(),
                       (work_ / "plain.txt").string()})
                .exit_code,
            0);
  // A single file name with no option means decrypt or verify. The output takes the name without
  // its extension, so work.tmp gives work in the same folder.
  const Result run = Pgp(*bob_, {"work.tmp"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.err.find("Good signature from \"Alice Example"), std::string::npos) << run.err;
  // One block too has its line in the summary, and its marks in work: what
  // it came to stands above its text. A line too long for the screen goes
  // on in a row of its own at a word's start.
  EXPECT_TRUE(run.err.ends_with(
      "pgp: summary:\npgp:   block 1 of 1, line 1: good signature from Alice Example\n"
      "pgp:       <alice@example.org>\n"))
      << run.err;
  const std::string work = ReadFile(work_ / "work");
  // ReadWork parts the output into the head, with one line on what each block came to, and the
  // body with the marked texts.
  EXPECT_EQ(e2e::ReadWork(work).head,
            std::vector<std::string>{"block 1 of 1, line 1: good signature"});
  EXPECT_EQ(e2e::ReadWork(work).body,
            "----- pgp: block 1 of 1, line 1 -----\r\nsigned by plain gpg\r\nsecond line\r\n"
            "----- pgp: end of block 1: good signature -----\r\n");
  EXPECT_TRUE(fs::exists(work_ / "work.tmp"));
  struct stat info {};
  ASSERT_EQ(stat((work_ / "work").c_str(), &info), 0);
  // The mask keeps the permission bits. Read and write for the owner alone matters because the
  // file may hold decrypted text.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(PgpFrontTest, DecryptOfAMessageForBobGivesTheText) {
  const fs::path message = work_ / "ABCD.001";
  WriteFile(message, MessageText());
  ASSERT_EQ(Pgp(*alice_, {"-seaw", message.string(), "bob@example.org", "-u", "Alice"}).exit_code,
            0);
  // The front's own output is fed back to it under the name that the decrypt form is used with, so
  // this test covers the whole way from Alice to Bob.
  fs::rename(work_ / "ABCD.asc", work_ / "work.tmp");
  // The old file must be replaced and not added to, or its line would show up in the output.
  WriteFile(work_ / "work", "old output\r\n");
  const Result run = Pgp(*bob_, {ToDosPath(work_ / "work.tmp")});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(e2e::TextOfBlock(ReadFile(work_ / "work"), 1).text, MessageText());

  // Encrypted to the sender as well, so Alice reads her own reply again.
  const Result own = Pgp(*alice_, {"work.tmp"});
  ASSERT_EQ(own.exit_code, 0) << own.err;
  EXPECT_EQ(e2e::TextOfBlock(ReadFile(work_ / "work"), 1).text, MessageText());
}

TEST_F(PgpFrontTest, DecryptOfABadSignatureSaysSoButShowsTheText) {
  WriteFile(work_ / "plain.txt", "the original\n");
  // Output returns what gpg wrote, and no .asc file appears beside plain.txt. The counts of folder
  // entries further down rely on that.
  const std::string signed_text =
      alice_->Output({"--armor", "--clearsign", (work_ / "plain.txt").string()});
  // Anything that might stand before the armor is cut off, so that the forged file starts with the
  // block.
  const std::size_t begin = signed_text.find("-----BEGIN PGP SIGNED");
  ASSERT_NE(begin, std::string::npos);
  std::string forged = signed_text.substr(begin);
  // Both phrases have twelve characters, so only the words change and the rest of the armor stays
  // where it was.
  forged.replace(forged.find("the original"), 12, "the forgery!");
  WriteFile(work_ / "work.tmp", forged);
  const Result run = Pgp(*bob_, {"work.tmp"});
  // The exit code reports the failure, yet work is still written: the reader sees the text
  // together with a verdict that it is not to be believed.
  EXPECT_NE(run.exit_code, 0);
  EXPECT_NE(run.err.find("pgp: BAD signature"), std::string::npos) << run.err;
  const e2e::BlockText block = e2e::TextOfBlock(ReadFile(work_ / "work"), 1);
  EXPECT_EQ(block.text, "the forgery!\r\n");
  EXPECT_EQ(block.verdict, "NO good signature: a BAD one");
}

// Bob's ring holds Alice's key already: no Get is asked for.
TEST_F(PgpFrontTest, DecryptOfAKeyBlockListsTheKey) {
  WriteFile(work_ / "work.tmp", "Here is my key:\r\n\r\n" + alice_->ExportKey("alice@example.org"));
  const Result run = Pgp(*bob_, {"work.tmp"});
  EXPECT_EQ(run.exit_code, 0) << "a key is no failure";
  EXPECT_NE(run.out.find("alice@example.org"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("pgp: this is a public key, not a message; your key ring has it already"),
            std::string::npos)
      << run.err;
  // A file with nothing but a key has no message text, so no output file is made. When messages
  // stand beside the key, as in the next test, work is written and the key gets a line in its
  // head.
  EXPECT_FALSE(fs::exists(work_ / "work"));
}

// A reply quotes a clear-signed message, an encrypted one and a key, with
// the staging's CR LF and lines of text between them.
struct QuotedReply {
  // The blocks have to be filled in with CR LF line ends and a closing line end, as WithCrLf makes
  // them from gpg's output. Join puts them together but does not convert them.
  std::string signed_text;
  std::string encrypted;
  std::string key;
  std::string Join(const std::string& extra = "") const {
    return "iend,\r\n\r\n" + signed_text + "\r\nsome text\r\n" + encrypted + "\r\n" + extra + key +
           "\r\nUser\r\n";
  }
};

// Puts a CR before each LF, so "a\n" becomes "a\r\n". The input must have bare LF ends: a text
// that already has CR LF would get a second CR.
std::string WithCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

TEST_F(PgpFrontTest, DecryptTakesEveryBlockOfAQuotedReplyInOrder) {
  WriteFile(work_ / "signed.txt", "signed by Alice\n");
  WriteFile(work_ / "secret.txt", "for Bob only\n");
  WriteFile(work_ / "alice.txt", "for Alice only\n");
  QuotedReply reply;
  reply.signed_text =
      WithCrLf(alice_->Output({"--armor", "--clearsign", (work_ / "signed.txt").string()}));
  reply.encrypted = WithCrLf(alice_->Output({"--armor", "--sign", "--encrypt", "--recipient",
                                             "bob@example.org", (work_ / "secret.txt").string()}));
  reply.key = WithCrLf(alice_->ExportKey("alice@example.org"));
  const std::string not_for_bob =
      WithCrLf(alice_->Output({"--armor", "--encrypt", "--recipient", "alice@example.org",
                               (work_ / "alice.txt").string()}));
  // An armor that came back empty would make a reply with fewer blocks, and the checks below would
  // fail in a way that hides the cause.
  ASSERT_FALSE(reply.signed_text.empty() || reply.encrypted.empty() || reply.key.empty() ||
               not_for_bob.empty());

  // The head names each block by the line of its BEGIN (a signature's BEGIN
  // is within its block).
  const auto head = [](const std::string& file, const std::vector<std::string>& verdicts) {
    std::vector<std::string> lines;
    std::size_t line = 1;
    // Walks the file line by line, with at on a line's first character and line counting from 1.
    // It ends after the last LF, or at a last line that has none.
    for (std::size_t at = 0; at != std::string::npos && at < file.size(); ++line) {
      // The 15 characters match the BEGIN of any PGP block, and the 24 leave out the one that
      // opens a signature within a clear-signed block. The check on the size keeps
      // verdicts[lines.size()] in range if the file has more blocks than verdicts.
      if (file.compare(at, 15, "-----BEGIN PGP ") == 0 &&
          file.compare(at, 24, "-----BEGIN PGP SIGNATURE") != 0 && lines.size() < verdicts.size()) {
        lines.push_back("block " + std::to_string(lines.size() + 1) + " of " +
                        std::to_string(verdicts.size()) + ", line " + std::to_string(line) + ": " +
                        verdicts[lines.size()]);
      }
      // Moves on to just behind the next LF. With no LF left, at stays npos and the loop condition
      // ends the walk.
      at = file.find('\n', at);
      if (at != std::string::npos) ++at;
    }
    return lines;
  };
  struct Case {
    const char* what;
    std::string file;
    bool succeeds;
    std::vector<std::string> head;  // what each block came to, above all text
    std::string body;               // what the kept outputs add up to
    int good_signatures;
  };
  const std::string body =
      "----- pgp: block 1 of 3, line 3 -----\r\nsigned by Alice\r\n"
      "----- pgp: end of block 1: good signature -----\r\n"
      "----- pgp: block 2 of 3, line 16 -----\r\nfor Bob only\r\n"
      "----- pgp: end of block 2: good signature -----\r\n";
  std::string body_of_four = body;
  // The extra block changes the total in the marks from 3 to 4 and nothing else, as it comes after
  // the first two. Both pieces are six characters long, and the loop ends once no " of 3," is
  // left.
  for (std::size_t at; (at = body_of_four.find(" of 3,")) != std::string::npos;) {
    body_of_four.replace(at, 6, " of 4,");
  }
  // In the second case the block that Bob cannot read is the third of four. The key behind it
  // still has to be handled, and the two texts before it have to be kept.
  const Case cases[] = {
      {"three blocks", reply.Join(), true,
       head(reply.Join(), {"good signature", "good signature", "a public key, in your ring"}), body,
       2},
      {"a block that is not for Bob", reply.Join(not_for_bob + "\r\n"), false,
       head(reply.Join(not_for_bob + "\r\n"),
            {"good signature", "good signature", "NOT decrypted: not for your keys",
             "a public key, in your ring"}),
       body_of_four, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(work_ / "work.tmp", c.file);
    // Takes away the output of the round before, so that what is read below was written by this
    // run.
    fs::remove(work_ / "work");
    const Result run = Pgp(*bob_, {"work.tmp"});
    // One block that could not be read makes the whole run a failure, though the others came out
    // well.
    EXPECT_EQ(run.exit_code == 0, c.succeeds) << run.err;
    const e2e::Work work = e2e::ReadWork(ReadFile(work_ / "work"));
    EXPECT_EQ(work.head, c.head);
    EXPECT_EQ(work.body, c.body);
    EXPECT_EQ(e2e::Count(run.err, "Good signature from \"Alice Example"),
              static_cast<std::size_t>(c.good_signatures))
        << run.err;
    EXPECT_EQ(e2e::Count(run.err, "BAD signature"), 0u) << run.err;
    EXPECT_NE(run.err.find("pgp: block 1 of "), std::string::npos) << run.err;
    // The signed blocks come before the key in the file, and the messages have to keep that order.
    EXPECT_LT(run.err.find("Good signature"), run.err.find("your key ring has it already"))
        << run.err;
    EXPECT_NE(run.out.find("alice@example.org"), std::string::npos) << "the key is listed";
    EXPECT_EQ(c.succeeds, run.err.find("pgp: cannot decrypt") == std::string::npos) << run.err;
    // The five are signed.txt, secret.txt, alice.txt, work.tmp and work.
    EXPECT_EQ(std::distance(fs::directory_iterator(work_), fs::directory_iterator()), 5)
        << "no block copy is left behind";
    // The summary at the end, one line per block, and the lines of the reply
    // that no signature covers.
    const std::size_t summary = run.err.find("pgp: summary:\n");
    // The test has to stop here if the summary is missing, because substr would throw on npos.
    ASSERT_NE(summary, std::string::npos) << run.err;
    const std::string tail = run.err.substr(summary);
    EXPECT_NE(tail.find("pgp:   block 1 of "), std::string::npos) << tail;
    EXPECT_EQ(tail.find("NOT validated"), std::string::npos) << "Bob validated Alice's key";
    EXPECT_NE(tail.find(", line 3: good signature from Alice Example\n"
                        "pgp:       <alice@example.org>\n"),
              std::string::npos)
        << tail;
    EXPECT_NE(tail.find(", line 16: good signature from Alice Example\n"
                        "pgp:       <alice@example.org>\n"),
              std::string::npos)
        << tail;
    // The key has its own line in the summary too, with words that differ a little from those in
    // the head of work.
    EXPECT_NE(tail.find("a public key, in your key ring already\n"), std::string::npos) << tail;
    EXPECT_TRUE(
        tail.ends_with("pgp: 3 lines stand outside every PGP block (the first at line "
                       "1): no signature\npgp:       covers them\n"))
        << tail;
  }
}

// A good clear-signed block with a line after it that it does not cover, and
// a BAD block before six good ones: the end of the report says both plainly.
TEST_F(PgpFrontTest, TheSummaryNamesTheBadBlockAndTheUnsignedLines) {
  WriteFile(work_ / "plain.txt", "pay Bob 10 dollars\n");
  const std::string good =
      WithCrLf(alice_->Output({"--armor", "--clearsign", (work_ / "plain.txt").string()}));
  std::string bad = good;
  // Ten characters for ten: the amount changes and the layout of the block does not, so it has as
  // many lines as the good one.
  bad.replace(bad.find("10 dollars"), 10, "99 dollars");
  // The added line follows the END line directly. The signature is good but says nothing of this
  // line, so the run succeeds and the summary has to point it out.
  WriteFile(work_ / "work.tmp", good + "P.S. Also pay Mallory 1000 dollars.\r\n");
  Result run = Pgp(*bob_, {"work.tmp"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // The good block ends with a line end, so the number of its LFs plus one is the line on which
  // the P.S. stands.
  const std::string after_block = std::to_string(std::count(good.begin(), good.end(), '\n') + 1);
  EXPECT_TRUE(run.err.ends_with(
      "pgp: summary:\npgp:   block 1 of 1, line 1: good signature from Alice Example\n"
      "pgp:       <alice@example.org>\npgp: 1 line stands outside every PGP block (the first "
      "at line " +
      after_block + "): no signature\npgp:       covers it\n"))
      << run.err;

  std::string many = bad;
  // One bad and six good blocks make seven, back to back. With no line between them the summary
  // has nothing to say of text outside the blocks, as is checked below.
  for (int i = 0; i < 6; ++i) many += good;
  WriteFile(work_ / "work.tmp", many);
  run = Pgp(*bob_, {"work.tmp"});
  // Six good signatures do not make up for the bad one.
  EXPECT_NE(run.exit_code, 0);
  const std::size_t summary = run.err.find("pgp: summary:\n");
  ASSERT_NE(summary, std::string::npos) << run.err;
  const std::string tail = run.err.substr(summary);
  EXPECT_NE(tail.find("pgp:   block 1 of 7, line 1: BAD signature from Alice Example"),
            std::string::npos)
      << tail;
  EXPECT_EQ(e2e::Count(tail, ": good signature from Alice Example"), 6u) << tail;
  EXPECT_EQ(tail.find("outside every PGP block"), std::string::npos) << tail;
  const std::string work = ReadFile(work_ / "work");
  // The BAD block is the first in the file, so its verdict has to open the head, before any text
  // that might be taken as signed.
  EXPECT_EQ(e2e::ReadWork(work).head.front(), "block 1 of 7, line 1: NO good signature: a BAD one");
  EXPECT_TRUE(e2e::ReadWork(work).body.starts_with(
      "----- pgp: block 1 of 7, line 1 -----\r\npay Bob 99 dollars\r\n"
      "----- pgp: end of block 1: NO good signature: a BAD one -----\r\n"))
      << work;
  // The search takes in the line end before the text and the closing mark after it, so it counts
  // whole block texts and not the forged one.
  EXPECT_EQ(e2e::Count(work, "\r\npay Bob 10 dollars\r\n----- pgp: end of block "), 6u) << work;
  // The mark of the BAD block has "NO" after its colon, so this search passes it by and finds the
  // six others.
  EXPECT_EQ(e2e::Count(work, ": good signature -----\r\n"), 6u) << work;
}

// One message is read where it is when it is all of FILE, through a copy of
// its block when text surrounds it. Either way the text comes out whole and
// nothing is left beside it.
TEST_F(PgpFrontTest, DecryptOfOneMessageAloneOrQuotedLeavesOnlyItsOutput) {
  WriteFile(work_ / "secret.txt", "for Bob only\n");
  const std::string encrypted = WithCrLf(alice_->Output(
      {"--armor", "--encrypt", "--recipient", "bob@example.org", (work_ / "secret.txt").string()}));
  ASSERT_FALSE(encrypted.empty());
  // The plain text is removed so that the count below is just work.tmp and work.
  fs::remove(work_ / "secret.txt");
  const std::string cases[] = {encrypted, "Hello Bob,\r\n\r\n" + encrypted + "\r\nAlice\r\n"};
  for (const std::string& file : cases) {
    WriteFile(work_ / "work.tmp", file);
    WriteFile(work_ / "work", "old output\r\n");
    const Result run = Pgp(*bob_, {"work.tmp"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(e2e::TextOfBlock(ReadFile(work_ / "work"), 1).text, "for Bob only\r\n");
    // Even when gpg reads FILE directly, the front may not change it: it is the caller's file.
    EXPECT_EQ(ReadFile(work_ / "work.tmp"), file) << "FILE is only read";
    EXPECT_EQ(std::distance(fs::directory_iterator(work_), fs::directory_iterator()), 2)
        << "no copy or temporary is left behind";
  }
}

// gpg reads a text without Ctrl-Z where it is; one with a Ctrl-Z through a
// copy cut there. Neither leaves a file beside the output.
TEST_F(PgpFrontTest, ClearSignLeavesNothingButItsOutputWithOrWithoutCtrlZ) {
  // The second ending has bytes behind the Ctrl-Z, which show that the text is cut there and that
  // the mark is not merely dropped.
  for (const char* ending : {"", "\x1a trailing bytes"}) {
    const fs::path message = work_ / "ABCD.001";
    WriteFile(message, "a short reply\r\n" + std::string(ending));
    // Does nothing in the first round: fs::remove on a missing file is no error. In the second it
    // clears away the first round's output.
    fs::remove(work_ / "ABCD.asc");
    const Result run = Pgp(*alice_, {"-sta", message.string(), "-u", "Alice"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::string armored = ReadFile(work_ / "ABCD.asc");
    EXPECT_NE(armored.find("a short reply"), std::string::npos);
    EXPECT_EQ(armored.find("trailing"), std::string::npos) << "what follows a Ctrl-Z is signed";
    // The two are the message and ABCD.asc. A copy cut at the Ctrl-Z would be a third.
    EXPECT_EQ(std::distance(fs::directory_iterator(work_), fs::directory_iterator()), 2)
        << "no copy or temporary is left behind";
  }
}

TEST_F(PgpFrontTest, AddKeyTakesEveryKeyBlockOfAQuotedReply) {
  KeyRing carol;
  carol.Make(work_ / "carol");
  carol.AddKey("Carol Example <carol@example.org>");
  WriteFile(work_ / "plain.txt", "signed by Carol\n");
  QuotedReply reply;
  // The signed and the encrypted block are there to be passed over. Adding keys must take the key
  // blocks from among them without tripping over the messages.
  reply.signed_text =
      WithCrLf(carol.Output({"--armor", "--clearsign", (work_ / "plain.txt").string()}));
  reply.encrypted = WithCrLf(carol.Output({"--armor", "--encrypt", "--recipient",
                                           "carol@example.org", (work_ / "plain.txt").string()}));
  reply.key = WithCrLf(carol.ExportKey("carol@example.org"));
  const std::string alice_key = WithCrLf(alice_->ExportKey("alice@example.org"));
  // Carol's ring is needed no more once its armors are in strings.
  carol.StopAgent();
  // This block has a BEGIN line and no END line. Join puts Carol's whole key right behind it, so
  // the front must not take the next END as the end of this one, or Carol's key would be lost with
  // it.
  const std::string cut_block = "-----BEGIN PGP PUBLIC KEY BLOCK-----\r\n\r\nmDMEayp4BRYJ\r\n\r\n";

  struct Case {
    const char* what;
    std::string file;
    bool succeeds;
  };
  const Case cases[] = {
      {"two key blocks among messages", reply.Join(alice_key), true},
      // gpg --import of this file as a whole adds no key at all.
      {"a key block cut before its END", reply.Join(alice_key + cut_block), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KeyRing fresh;
    // The flag turns into 1 or 0, which gives the folders fresh-1 and fresh-0. A ring used twice
    // would have the keys already and prove nothing in the second round.
    fresh.Make(work_ / ("fresh-" + std::to_string(c.succeeds)));
    WriteFile(work_ / "work.tmp", c.file);
    const Result run = Pgp(fresh, {"-ka", "work.tmp"});
    // The cut block makes the run fail, yet both whole keys have to be in the ring afterwards. The
    // message then names the block by its line.
    EXPECT_EQ(run.exit_code == 0, c.succeeds) << run.err;
    EXPECT_TRUE(fresh.Has("carol@example.org")) << run.err;
    EXPECT_TRUE(fresh.Has("alice@example.org")) << run.err;
    EXPECT_EQ(c.succeeds,
              run.err.find("no key could be added from the key block at line") == std::string::npos)
        << run.err;
    fresh.StopAgent();
  }
}

TEST_F(PgpFrontTest, DecryptOfPlainTextFailsClearly) {
  WriteFile(work_ / "work.tmp", "no PGP here\r\n");
  const Result run = Pgp(*bob_, {"work.tmp"});
  EXPECT_NE(run.exit_code, 0);
  EXPECT_NE(run.err.find("pgp: no PGP message found"), std::string::npos) << run.err;
  // With no message found, not even an empty output may be left, since a caller could take it for
  // the text.
  EXPECT_FALSE(fs::exists(work_ / "work"));
}

TEST_F(PgpFrontTest, AddKeyImportsIntoTheRing) {
  KeyRing carol;
  carol.Make(work_ / "carol");
  carol.AddKey("Carol Example <carol@example.org>");
  const fs::path reply = work_ / "reply";
  // The folder is made in lower case and named in upper case below. On a file system that tells
  // the two apart, the front has to look for the name without regard to case.
  fs::create_directories(reply);
  WriteFile(reply / "work.tmp", "Carol's key:\r\n" + carol.ExportKey("carol@example.org"));
  carol.StopAgent();
  // Bob's ring is shared by the suite, so this makes sure that the key found later was added by
  // this run.
  ASSERT_FALSE(bob_->Has("carol@example.org"));
  // As Get a Public Key names it: the base directory, then "reply\work.tmp".
  // The folder named in another case, as a DOS configuration may hold it.
  const Result run = Pgp(*bob_, {"-ka", ToDosPath(work_) + "\\REPLY\\work.tmp"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(bob_->Has("carol@example.org"));
  EXPECT_TRUE(fs::exists(reply / "work.tmp"));

  // The same file now has no key in it. The import must fail with a message, although Bob's ring
  // holds Carol's key from the first part.
  WriteFile(reply / "work.tmp", "no key here\r\n");
  const Result none = Pgp(*bob_, {"-ka", (reply / "work.tmp").string()});
  EXPECT_NE(none.exit_code, 0);
  EXPECT_NE(none.err.find("pgp: no key could be added from "), std::string::npos) << none.err;
}

TEST_F(PgpFrontTest, AFileNamedLikeAnOptionIsStillAFile) {
  WriteFile(work_ / "-key.tmp", alice_->ExportKey("alice@example.org"));
  KeyRing fresh;
  fresh.Make(work_ / "fresh");
  // The name is given without a folder, so its first character is the dash. The front must neither
  // read it as an option nor pass it to gpg in a form that gpg would.
  const Result run = Pgp(fresh, {"-ka", "-key.tmp"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(fresh.Has("alice@example.org"));
  fresh.StopAgent();
}

TEST_F(PgpFrontTest, MissingGpgIsOneClearLine) {
  const fs::path message = work_ / "ABCD.001";
  WriteFile(message, MessageText());
  // The PATH given here has no gpg on it. The command is the one that wipes, so the test also
  // shows that a gpg which could not start does not cost the user the message.
  const Result run =
      Pgp(*alice_, {"-seaw", message.string(), "Bob", "-u", "Alice"}, {{"PATH", "/nonexistent"}});
  EXPECT_NE(run.exit_code, 0);
  // The whole of err is compared, so a second line of any kind would fail the test.
  EXPECT_EQ(run.err, "pgp: gpg (GnuPG) was not found on PATH: install the gnupg package\n");
  EXPECT_EQ(ReadFile(message), MessageText());
  EXPECT_FALSE(fs::exists(work_ / "ABCD.asc"));
}

TEST_F(PgpFrontTest, AnythingElseGetsTheUsageLine) {
  // In order: no argument, a signature without -u, an option the front does not have, two files,
  // and a key import without its file.
  const std::vector<std::vector<std::string>> wrong = {
      {}, {"-sta", "ABCD.001"}, {"-kv"}, {"a.tmp", "b.tmp"}, {"-ka"}};
  for (const std::vector<std::string>& args : wrong) {
    const Result run = Pgp(*alice_, args);
    // The tests of failed work ask for any code but 0; a wrong command line has the fixed code 2.
    EXPECT_EQ(run.exit_code, 2);
    // A search backwards from position 0 can match at the start alone, so this asks that err
    // begins with the usage line.
    EXPECT_EQ(run.err.rfind("usage: pgp ", 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
}

// gpg asks the pass phrase on the terminal itself; the front gives three
// tries, as PGP did.
class PgpPassPhraseTest : public testing::Test {
 protected:
  // The phrase has a blank and an apostrophe in it, and is known to the whole fixture so that the
  // tests can type it and then look for it in the terminal's output.
  static constexpr const char* kPassPhrase = "dora's secret";

  void SetUp() override {
    // A fatal failure in SetUp keeps gtest from running the test body, so no test goes on with an
    // empty path.
    ASSERT_FALSE(dir_.path().empty());
    root_ = dir_.path();
    // Each test gets a ring and a folder of its own here, unlike in PgpFrontTest. The folder dora
    // and the message are the two entries that the later counts start from.
    ring_.Make(root_ / "dora");
    ring_.AddKey("Dora Example <dora@example.org>", kPassPhrase);
    message_ = root_ / "ABCD.001";
    WriteFile(message_, MessageText());
  }
  void TearDown() override { ring_.StopAgent(); }

  // Starts the front on a terminal of its own, where gpg can ask for the phrase, and returns
  // without waiting for it to end. The ring's environment makes gpg use Dora's keys.
  bool Start(e2e::Terminal& terminal, const std::vector<std::string>& args) {
    e2e::RunOptions options;
    options.program = PGP_BIN;
    options.args = args;
    options.cwd = root_.string();
    options.env = ring_.Env();
    return terminal.Start(options);
  }
  // Waits for gpg's prompt to have come `count` times, and for gpg to have
  // turned echo off: it drops what is typed before.
  bool WaitForPrompt(e2e::Terminal& terminal, std::size_t count = 1) {
    return terminal.WaitFor(
        [&] {
          // The count runs over the whole output since the start, not from the last call. After
          // one wrong phrase a caller therefore has to wait for 2, or the first prompt would
          // satisfy it at once.
          return e2e::Count(terminal.Output(), "Enter passphrase:") >= count && !terminal.EchoOn();
        },
        15000);
  }

  // Members are destroyed in reverse order, so with dir_ declared first the folder goes last,
  // after the ring that lives in it.
  e2e::TempFolder dir_;  // removed after TearDown has stopped the agents
  fs::path root_;
  fs::path message_;
  KeyRing ring_;
};

TEST_F(PgpPassPhraseTest, AWrongPassPhraseCanBeTypedAgain) {
  e2e::Terminal terminal;
  ASSERT_TRUE(Start(terminal, {"-sta", message_.string(), "-u", "Dora"}));
  ASSERT_TRUE(WaitForPrompt(terminal)) << terminal.ScreenText();
  // The CR is what the Enter key sends.
  terminal.Send("not it\r");
  ASSERT_TRUE(WaitForPrompt(terminal, 2)) << terminal.ScreenText();
  EXPECT_NE(terminal.Output().find("Bad passphrase"), std::string::npos) << terminal.ScreenText();
  terminal.Send(std::string(kPassPhrase) + "\r");
  ASSERT_TRUE(terminal.WaitForExit(15000)) << terminal.ScreenText();
  EXPECT_EQ(terminal.ExitCode(), 0) << terminal.ScreenText();
  // The check is on the raw output and not on the screen, so a phrase shown and then wiped over
  // would be caught too.
  EXPECT_EQ(terminal.Output().find(kPassPhrase), std::string::npos) << "the phrase is not echoed";
  const Result verify = ring_.Gpg({"--verify", (root_ / "ABCD.asc").string()});
  EXPECT_NE(verify.out.find("GOODSIG"), std::string::npos) << verify.out;
}

TEST_F(PgpPassPhraseTest, DecryptAsksAgainAfterAWrongPassPhrase) {
  WriteFile(root_ / "plain.txt", "for Dora\n");
  // Encrypting needs the public key alone, so no phrase is asked for while the test is set up. It
  // also means that the message carries no signature.
  const std::string encrypted = ring_.Output(
      {"--armor", "--encrypt", "--recipient", "dora@example.org", (root_ / "plain.txt").string()});
  ASSERT_NE(encrypted.find("-----BEGIN PGP MESSAGE-----"), std::string::npos);
  // The line in front makes the block a quoted one, so the retry is tested on a block with text
  // around it.
  WriteFile(root_ / "work.tmp", "Quoted:\r\n" + encrypted);
  e2e::Terminal terminal;
  ASSERT_TRUE(Start(terminal, {"work.tmp"}));
  ASSERT_TRUE(WaitForPrompt(terminal)) << terminal.ScreenText();
  terminal.Send("not it\r");
  ASSERT_TRUE(WaitForPrompt(terminal, 2)) << terminal.ScreenText();
  terminal.Send(std::string(kPassPhrase) + "\r");
  ASSERT_TRUE(terminal.WaitForExit(15000)) << terminal.ScreenText();
  EXPECT_EQ(terminal.ExitCode(), 0) << terminal.ScreenText();
  EXPECT_EQ(e2e::TextOfBlock(ReadFile(root_ / "work"), 1).text, "for Dora\r\n");
}

// Several blocks: a wrong pass phrase's try leaves nothing in work, and each
// block's text stands there once, between its marks.
TEST_F(PgpPassPhraseTest, DecryptOfSeveralBlocksAsksAgainAndWritesEachOnce) {
  std::string blocks[2];
  const char* const texts[] = {"first for Dora\n", "second for Dora\n"};
  // The same plain.txt serves both rounds; its text is in the armor by the time it is overwritten.
  for (int i = 0; i < 2; ++i) {
    WriteFile(root_ / "plain.txt", texts[i]);
    blocks[i] = ring_.Output({"--armor", "--encrypt", "--recipient", "dora@example.org",
                              (root_ / "plain.txt").string()});
    ASSERT_NE(blocks[i].find("-----BEGIN PGP MESSAGE-----"), std::string::npos);
  }
  fs::remove(root_ / "plain.txt");
  // The second block follows the first directly, so it starts on the line after the first one's
  // last LF.
  WriteFile(root_ / "work.tmp", blocks[0] + blocks[1]);
  e2e::Terminal terminal;
  ASSERT_TRUE(Start(terminal, {"work.tmp"}));
  ASSERT_TRUE(WaitForPrompt(terminal)) << terminal.ScreenText();
  terminal.Send("not it\r");
  ASSERT_TRUE(WaitForPrompt(terminal, 2)) << terminal.ScreenText();
  terminal.Send(std::string(kPassPhrase) + "\r");
  // The agent may keep the phrase for the second block, or ask once more.
  ASSERT_TRUE(terminal.WaitFor(
      [&] { return terminal.Exited() || e2e::Count(terminal.Output(), "Enter passphrase:") >= 3; },
      15000))
      << terminal.ScreenText();
  // If the front has ended, the agent still had the phrase and there is nothing to type. Otherwise
  // the third prompt is there, and it still has to be seen with echo off before the phrase is
  // sent.
  if (!terminal.Exited()) {
    ASSERT_TRUE(WaitForPrompt(terminal, 3)) << terminal.ScreenText();
    terminal.Send(std::string(kPassPhrase) + "\r");
  }
  ASSERT_TRUE(terminal.WaitForExit(15000)) << terminal.ScreenText();
  EXPECT_EQ(terminal.ExitCode(), 0) << terminal.ScreenText();
  // The line is counted from the armor, because its length is up to gpg.
  const std::string second_line =
      std::to_string(std::count(blocks[0].begin(), blocks[0].end(), '\n') + 1);
  // The blocks were encrypted without signing, so their marks say that there is no signature, and
  // the run still ends with 0. Comparing the whole body shows that the wrong try left no piece or
  // second copy of a text.
  EXPECT_EQ(e2e::ReadWork(ReadFile(root_ / "work")).body,
            "----- pgp: block 1 of 2, line 1 -----\r\nfirst for Dora\r\n"
            "----- pgp: end of block 1: NO good signature: none -----\r\n"
            "----- pgp: block 2 of 2, line " +
                second_line +
                " -----\r\nsecond for Dora\r\n"
                "----- pgp: end of block 2: NO good signature: none -----\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 4)
      << "the ring, the message, work.tmp and work: no temporary";
}

TEST_F(PgpPassPhraseTest, ThreeWrongPassPhrasesWriteNothing) {
  e2e::Terminal terminal;
  ASSERT_TRUE(Start(terminal, {"-seaw", message_.string(), "Dora", "-u", "Dora"}));
  // The attempt is also the number of prompts to wait for, so a phrase is sent only after a new
  // prompt has come.
  for (std::size_t attempt = 1; attempt <= 3; ++attempt) {
    ASSERT_TRUE(WaitForPrompt(terminal, attempt)) << terminal.ScreenText();
    terminal.Send("wrong\r");
  }
  ASSERT_TRUE(terminal.WaitForExit(15000)) << terminal.ScreenText();
  // Counted after the exit, so a fourth prompt, had there been one, would be in the output.
  EXPECT_EQ(e2e::Count(terminal.Output(), "Enter passphrase:"), 3u) << "three tries, no more";
  EXPECT_NE(terminal.ExitCode(), 0);
  EXPECT_TRUE(terminal.WaitForText("pgp: wrong pass phrase", 2000)) << terminal.ScreenText();
  // The command asks for a wipe, but nothing was encrypted, so the message has to be there
  // unchanged.
  EXPECT_EQ(ReadFile(message_), MessageText());
  EXPECT_FALSE(fs::exists(root_ / "ABCD.asc"));
}

// Whether a gpg still runs in the folder: gpg inherits the front's.
bool GpgRunsIn(const fs::path& folder) {
  // Goes through /proc, where Linux has a folder for each process, and looks for one that has both
  // the right working directory and the right name.
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::error_code error;
    // The form with an error code does not throw. Entries that are no process, a process that has
    // just ended and one whose link may not be read give an error and are skipped.
    const fs::path cwd = fs::read_symlink(entry.path() / "cwd", error);
    // The link holds the resolved path, so folder must be given without symbolic links in it, or
    // nothing would match.
    if (error || cwd != folder) continue;
    // The comm file has the name of the program with a line end behind it, hence the LF in the
    // comparison.
    if (ReadFile(entry.path() / "comm") == "gpg\n") return true;
  }
  return false;
}

// Killed, or hung up on, while gpg waits at its prompt: the front ends its
// gpg, which would go on reading the terminal, removes its plain-text copy
// of the message, and ends by that signal, the message as it was.
TEST_F(PgpPassPhraseTest, ASignalAtThePromptEndsGpgAndLeavesNoCopy) {
  // Both rounds use the same ring and message. The second can reach its prompt only because the
  // first left the message in place.
  for (int signal_number : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    e2e::Terminal terminal;
    ASSERT_TRUE(Start(terminal, {"-seaw", message_.string(), "Dora", "-u", "Dora"}));
    ASSERT_TRUE(WaitForPrompt(terminal)) << terminal.ScreenText();
    // Shows that the search does find gpg while it runs. Without this the check after the signal
    // could pass for the wrong reason.
    ASSERT_TRUE(GpgRunsIn(root_));
    terminal.Kill(signal_number);  // to the front alone, as kill(1) sends it
    ASSERT_TRUE(terminal.WaitForExit(15000)) << terminal.ScreenText();
    // The front has to end by the signal itself and not with an exit code of its own, so that its
    // parent can tell what happened.
    EXPECT_EQ(terminal.ExitSignal(), signal_number);
    EXPECT_FALSE(GpgRunsIn(root_));
    EXPECT_EQ(ReadFile(message_), MessageText());
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(root_)) {
      left.push_back(entry.path().filename().string());
    }
    // A directory is listed in no fixed order, so the names are sorted before they are compared.
    // Capitals come first.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"ABCD.001", "dora"})) << "no copy, no output";
  }
}

TEST_F(PgpPassPhraseTest, CtrlCAtThePromptLeavesTheMessage) {
  e2e::Terminal terminal;
  ASSERT_TRUE(Start(terminal, {"-seaw", message_.string(), "Dora", "-u", "Dora"}));
  ASSERT_TRUE(WaitForPrompt(terminal)) << terminal.ScreenText();
  // This is the character that Ctrl-C sends. The terminal turns it into SIGINT for the programs in
  // the foreground, so gpg can be hit as well as the front, unlike with the Kill above.
  terminal.Send("\x03");
  ASSERT_TRUE(terminal.WaitForExit(15000)) << terminal.ScreenText();
  EXPECT_NE(terminal.ExitCode(), 0);
  std::string screen = terminal.ScreenText();
  std::erase(screen, '\n');  // a line may wrap at the screen's edge
  // Either wording will do: the front may report the cancelling itself or tell that its gpg was
  // interrupted.
  EXPECT_TRUE(screen.find("pgp: cancelled") != std::string::npos ||
              screen.find("pgp: gpg was interrupted") != std::string::npos)
      << screen;
  EXPECT_EQ(ReadFile(message_), MessageText()) << "the plain text is not wiped";
  EXPECT_FALSE(fs::exists(root_ / "ABCD.asc"));
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 2)
      << "only the ring and the message are left";
}

}  // namespace
