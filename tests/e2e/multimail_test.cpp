// The real MultiMail (Debian's multimail, program mm) with mailwax-mm as its
// editor and the real gpg behind mailwax: Bob reads packets of letters that
// Alice made with plain gpg (QWK and Blue Wave from a BBS, SOUP for internet
// mail), answers each from the mailwax menu, and the reply packet MultiMail
// writes is checked with plain gpg as Alice.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <source_location>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/support/expected_screen.h"
#include "tests/support/fakes.h"
#include "tests/support/files.h"
#include "tests/support/gpg_rings.h"
#include "tests/support/mail_packets.h"
#include "tests/support/pgp_work.h"
#include "tests/support/test_locale.h"

namespace e2e {
namespace {

using namespace testing_support;

constexpr char kAliceUid[] = "Alice Example <alice@example.org>";
constexpr char kBobUid[] = "Bob Example <bob@example.org>";
constexpr char kBobId[] = "bob@example.org";
constexpr char kBobPass[] = "bobs secret phrase";
constexpr char kBbsId[] = "MWTEST";
constexpr char kBwId[] = "MWBW";
constexpr char kSoupId[] = "MWSOUP";
constexpr int kWait = 30000;  // ms: gpg's first use of a key starts its agent

// Where the system has mm, or empty.
std::string MultiMailProgram() {
  Result found = RunProgram({"sh", {"-c", "command -v mm"}, "", {}, ""});
  std::string path = found.exit_code == 0 ? found.out : "";
  while (!path.empty() && path.back() == '\n') path.pop_back();
  return path;
}

bool HaveMultiMail() {
  return !MultiMailProgram().empty();
}

// A letter of Alice's to Bob, whatever packet carries it.
struct Letter {
  std::string from;
  std::string subject;
  std::string text;  // LF line ends
};

// Alice's letters to Bob, as her BBS put them in the packet.
std::vector<Letter> AlicesLetters(const KeyRing& alice, const fs::path& folder) {
  WriteFile(folder / "secret", "The secret plan: meet at noon.\n");
  const std::string secret = alice.Output({"--armor", "--sign", "--encrypt", "--recipient",
                                           "bob@example.org", (folder / "secret").string()});
  return {
      {"Alice Example", "1 My key",
       "Here is my key, Bob:\n\n" + alice.ExportKey("alice@example.org")},
      {"Alice Example", "2 Signed note",
       "Bob,\n\n" + alice.ClearSigned("This note is signed.\n> you asked\n  indented\n"
                                      "AB> quoted without a blank first\n CD> quoted with one\n",
                                      folder)},
      {"Alice Example", "3 Secret note", "For your eyes:\n\n" + secret},
      {"Alice B Example", "4 Three initials",
       alice.ClearSigned("Signed under three initials.\n", folder)},
      // CP437: u-umlaut, sharp s, e-acute, and a box corner.
      {"Alice Example", "5 CP437 text",
       alice.ClearSigned("Gr\x81\xe1"
                         "e aus M\x81nchen, caf\x82 \xda\xc4\xbf.\n",
                         folder)},
  };
}

// The packets MultiMail reads: from a BBS, QWK or Blue Wave (a Fidonet echo
// area, or its internet area), and SOUP for internet mail.
enum class PacketKind : unsigned char { kQwk, kBlueWave, kBlueWaveInternet, kSoup };

const char* PacketName(PacketKind kind) {
  switch (kind) {
    case PacketKind::kQwk:
      return "QWK";
    case PacketKind::kBlueWave:
      return "BlueWave";
    case PacketKind::kBlueWaveInternet:
      return "BlueWaveInternet";
    case PacketKind::kSoup:
      break;
  }
  return "SOUP";
}

// MultiMail reads SOUP and the internet areas of Blue Wave in Latin-1, the
// rest in CP437 (bw.cc, soup.cc, qwk.cc).
bool IsLatin1Packet(PacketKind kind) {
  return kind == PacketKind::kBlueWaveInternet || kind == PacketKind::kSoup;
}

// Bob's side: MultiMail's home, his mailwax.cfg, his ring.
class MultiMailTest : public testing::Test {
 protected:
  // Rings of the test's own: under ctest each test is a process of its own.
  void SetUp() override {
    if (!HaveMultiMail()) GTEST_SKIP() << "mm (Debian's multimail) is not installed";
    root_ = rings_dir_.path();
    alice_.Make(root_ / "alice");
    bob_.Make(root_ / "bob");
    alice_.AddKey(kAliceUid);
    bob_.AddKey(kBobUid, kBobPass);
    // Every use asks for the pass phrase, so a test can meet the prompt.
    WriteFile(bob_.home / "gpg-agent.conf", "default-cache-ttl 0\nmax-cache-ttl 0\n");
    bob_.StopAgent();
    alice_.Import(bob_.ExportKey("bob@example.org"));
    letters_ = AlicesLetters(alice_, root_);
    home_ = home_dir_.path();
    fs::create_directories(home_ + "/.mailwax");
    fs::create_directories(home_ + "/mmail/down");
    WriteFile(home_ + "/.mailwax/mailwax.cfg",
              FakePath("fake_editor") + "\r\nC:\\BW\\\r\n" + kBobId + "\r\n" +
                  fs::path(PGP_BIN).parent_path().string() + "/\r\n");
    WriteMmailrc("CP437");
    WritePacket(PacketKind::kQwk);
  }
  // The recipe of the README, and what keeps MultiMail from asking more.
  void WriteMmailrc(const std::string& charset) {
    WriteFile(home_ + "/.mmailrc", std::string("Version: 0.52\n") + "editor: " + MAILWAX_MM_BIN +
                                       "\nCharset: " + charset +
                                       "\nQuoteWrapCols: 80\nUseTaglines: No\n"
                                       "AutoSaveReplies: Yes\nLetterSort: Number\n"
                                       "LetterMode: All\nUserName: Bob Example\n"
                                       "InetAddr: bob@example.org\n");
  }
  // Alice's letters in a packet of `kind`, as MultiMail finds it.
  void WritePacket(PacketKind kind) { WritePacket(kind, letters_); }
  void WritePacket(PacketKind kind, const std::vector<Letter>& letters) {
    kind_ = kind;
    const std::string down = home_ + "/mmail/down";
    if (kind == PacketKind::kQwk) {
      std::vector<QwkLetter> qwk;
      for (const Letter& letter : letters) {
        qwk.push_back({static_cast<int>(qwk.size()) + 1, letter.from, "Bob Example", letter.subject,
                       1, letter.text});
      }
      WriteQwkPacket(down, kBbsId, "BOB EXAMPLE", qwk);
    } else if (kind == PacketKind::kSoup) {
      std::vector<MailLetter> mail;
      for (const Letter& letter : letters) {
        mail.push_back(
            {letter.from + " <alice@example.org>", "bob@example.org", letter.subject, letter.text});
      }
      WriteSoupPacket(down, kSoupId, mail);
    } else {
      std::vector<BlueWaveLetter> bw;
      for (const Letter& letter : letters) {
        bw.push_back({letter.from, "Bob Example", letter.subject,
                      kind == PacketKind::kBlueWaveInternet, letter.text});
      }
      WriteBlueWavePacket(down, kBwId, "Bob Example", bw);
    }
  }
  std::string PacketFile() const {
    switch (kind_) {
      case PacketKind::kQwk:
        return std::string(kBbsId) + ".QWK";
      case PacketKind::kSoup:
        return std::string(kSoupId) + ".ZIP";
      case PacketKind::kBlueWave:
      case PacketKind::kBlueWaveInternet:
        break;
    }
    return std::string(kBwId) + ".MO1";
  }
  // Where MultiMail shows the packet's letters to Bob first.
  std::string FirstArea() const {
    return kind_ == PacketKind::kSoup ? "Email" : "Letters addressed to you";
  }
  void TearDown() override {
    alice_.StopAgent();
    bob_.StopAgent();
  }

  // MultiMail on the packet, at its first personal letter.
  // MultiMail on a packet, in `area` (a text of its row in the area list),
  // at the first letter, whose subject is `subject`.
  void StartMultiMail(const std::string& packet = "", const std::string& area = "",
                      const std::string& subject = "1 My key") {
    RunOptions options;
    options.program = MultiMailProgram();
    options.args = {home_ + "/mmail/down/" + (packet.empty() ? PacketFile() : packet)};
    const std::string first_area = area.empty() ? FirstArea() : area;
    options.cwd = home_;
    options.env = InTestLocale({{"HOME", home_},
                                {"GNUPGHOME", bob_.home.string()},
                                {"FAKE_LOG", home_ + "/fake.log"},
                                {"FAKE_EDITOR_COPY", home_ + "/editor-copy"},
                                {"FAKE_EDITOR_APPEND", typed_},
                                {"FAKE_EDITOR_MEND", home_ + "/mend"}});
    // The window MultiMail users sit in.
    options.rows = 24;
    ASSERT_TRUE(terminal_.Start(options));
    // A .mmailrc of an older version is filled in, and MultiMail offers to
    // open it; one of this version is taken as it is.
    ASSERT_TRUE(terminal_.WaitFor(
        [&] {
          if (Screen().find("Edit .mmailrc now?") != std::string::npos) terminal_.Send("n\r");
          return Screen().find(first_area) != std::string::npos;
        },
        kWait))
        << terminal_.ScreenText();
    terminal_.Send("\r");  // the area MultiMail puts first
    ASSERT_TRUE(terminal_.WaitForText(subject, kWait)) << terminal_.ScreenText();
    terminal_.Send("\r");  // the first letter of it
    ExpectLetter(subject);
  }

  std::string Screen() {
    std::string screen = terminal_.ScreenText();
    std::erase(screen, '\n');  // a long line wraps at the screen's edge
    return screen;
  }
  bool WaitForScreen(const std::string& text) {
    return terminal_.WaitFor([&] { return Screen().find(text) != std::string::npos; }, kWait);
  }
  void ExpectLetter(const std::string& subject) {
    EXPECT_TRUE(WaitForScreen("Subj: " + subject)) << terminal_.ScreenText();
  }
  void NextLetter(const std::string& subject) {
    terminal_.Send("+");
    ExpectLetter(subject);
  }
  // Drawn after the last key: keys typed while a child still ran are
  // dropped when mailwax takes the terminal back.
  void WaitForMenu(std::source_location from = std::source_location::current()) {
    const ExpectedScreen menu = MenuScreen(std::string(kBobId));
    bool shown = terminal_.WaitFor(
        [&] {
          return terminal_.Output().find(kMenuUserIdCaption, terminal_.OutputAtLastKey()) !=
                     std::string::npos &&
                 terminal_.Cursor() == MenuCursor() &&
                 (raw_8bit_shown_ ? Screen().find("Quit and Save Message") != std::string::npos
                                  : static_cast<bool>(ScreenMatches(terminal_, menu)));
        },
        kWait);
    ASSERT_TRUE(shown) << "awaited at line " << from.line() << ": "
                       << ScreenMatches(terminal_, menu).message() << "\ncursor at column "
                       << terminal_.Cursor().first << " row " << terminal_.Cursor().second;
  }
  // R in the letter window: the area, the header, not private; mailwax-mm runs.
  void Reply() {
    StartLetter("r", "");
    WaitForMenu();
  }
  // A reply (R) or a new letter (E) up to the editor: the area it goes to,
  // the header with `subject` typed into its subject line, not private.
  // Mail and news of internet areas have no choice of privacy, so MultiMail
  // asks nothing there.
  void StartLetter(const std::string& key, const std::string& subject) {
    terminal_.Send(key);
    ASSERT_TRUE(WaitForScreen("goes to area:")) << terminal_.ScreenText();
    terminal_.Send("\r");
    // The header window, Bob's name in its From line.
    ASSERT_TRUE(WaitForScreen(kind_ == PacketKind::kSoup  ? "From: Bob Example <bob@example.org>"
                              : kind_ == PacketKind::kQwk ? "From: BOB EXAMPLE"
                                                          : "From: Bob Example"))
        << terminal_.ScreenText();
    terminal_.Send(subject + "\r");
    if (IsLatin1Packet(kind_)) return;
    ASSERT_TRUE(WaitForScreen("Make letter private?")) << terminal_.ScreenText();
    terminal_.Send("\r");
  }
  // gpg asks on the terminal; it drops what is typed before echo is off.
  void AnswerPassPhrase() {
    size_t before = Count(terminal_.Output(), "Enter passphrase:");
    ASSERT_TRUE(terminal_.WaitFor(
        [&] {
          return Count(terminal_.Output(), "Enter passphrase:") > before && !terminal_.EchoOn();
        },
        kWait))
        << terminal_.ScreenText();
    terminal_.Send(std::string(kBobPass) + "\r");
  }
  // V: gpg's report stays until a key.
  void Verify(const std::string& report) {
    terminal_.Send("v");
    ASSERT_TRUE(WaitForScreen("Press Any Key To Continue:")) << terminal_.ScreenText();
    EXPECT_NE(Screen().find(report), std::string::npos) << terminal_.ScreenText();
    terminal_.Send(" ");
    WaitForMenu();
  }
  size_t EditorRuns() { return ReadFakeLog(home_ + "/fake.log").size(); }
  // The command's run of the fake editor, past a key wait before it if any.
  void WaitForEditor(size_t before) {
    ASSERT_TRUE(terminal_.WaitFor(
        [&] {
          if (Screen().find("ress any key") != std::string::npos && EditorRuns() == before) {
            terminal_.Send(" ");
          }
          return EditorRuns() > before;
        },
        kWait))
        << terminal_.ScreenText();
  }
  // Q from the menu; MultiMail then asks to cancel a letter mailwax left alone.
  void QuitMailwax(bool changed) {
    terminal_.Send("q");
    if (!changed) {
      ASSERT_TRUE(WaitForScreen("Cancel this letter?")) << terminal_.ScreenText();
      terminal_.Send("\r");
    }
    WaitForMultiMail();
    ExpectNoPrivateFolder();
  }
  // MultiMail's letter window is back once its status line is.
  void WaitForMultiMail() {
    ASSERT_TRUE(terminal_.WaitFor(
        [&] {
          return Screen().find("F1 or ? - Help") != std::string::npos &&
                 Screen().find("Cancel this letter?") == std::string::npos;
        },
        kWait))
        << terminal_.ScreenText();
  }
  void ExpectNoPrivateFolder() {
    for (const auto& entry : fs::recursive_directory_iterator(home_ + "/mmail")) {
      EXPECT_EQ(entry.path().filename().string().rfind("mailwax-mm.", 0), std::string::npos)
          << entry.path();
    }
  }
  void EndMultiMail() {
    WaitForMultiMail();
    terminal_.Send("\x18");  // Ctrl-X: out at once; replies are saved already
    ASSERT_TRUE(terminal_.WaitForExit(kWait)) << terminal_.ScreenText();
    ExpectNoPrivateFolder();
  }
  std::vector<QwkReply> Replies() {
    switch (kind_) {
      case PacketKind::kQwk:
        return ReadQwkReplies(home_ + "/mmail/up/mwtest.rep");
      case PacketKind::kSoup: {
        std::vector<QwkReply> replies;
        for (const std::string& text : ReadSoupReplyTexts(home_ + "/mmail/up/mwsoup.rep")) {
          replies.push_back({"", "", text});
        }
        return replies;
      }
      case PacketKind::kBlueWave:
      case PacketKind::kBlueWaveInternet:
        break;
    }
    return ReadBlueWaveReplies(home_ + "/mmail/up/mwbw.new");
  }

  // Alice's gpg --verify of `text`, which stays in root_/`name` for more.
  Result VerifiedByAlice(const std::string& text, const std::string& name = "reply.txt") {
    WriteFile(root_ / name, text);
    return alice_.Gpg({"--verify", (root_ / name).string()});
  }

  TempFolder rings_dir_;
  fs::path root_;
  KeyRing alice_;
  KeyRing bob_;
  std::vector<Letter> letters_;
  PacketKind kind_ = PacketKind::kQwk;
  std::string typed_ = "Typed by Bob.";  // what the fake editor adds to a reply
  // MultiMail under Charset: CP437 writes CP437 bytes as they are to the
  // UTF-8 terminal; libvterm carries a broken sequence of them on into the
  // next screen, where a stray cell then stands (a terminal of its own
  // shows the bytes as broken at once). The menu is then told by its words.
  bool raw_8bit_shown_ = false;
  TempFolder home_dir_;
  std::string home_;
  Terminal terminal_;
};

const QwkReply* FindReply(const std::vector<QwkReply>& replies, const std::string& subject) {
  for (const QwkReply& reply : replies) {
    if (reply.subject == subject) return &reply;
  }
  return nullptr;
}

class MultiMailPacketTest : public MultiMailTest, public testing::WithParamInterface<PacketKind> {};

TEST_P(MultiMailPacketTest, BobAnswersEveryLetterAndAliceChecksTheReplyPacket) {
  WritePacket(GetParam());
  StartMultiMail();
  ASSERT_FALSE(HasFatalFailure());

  // The key: G takes it into Bob's ring; P answers with his own.
  Reply();
  terminal_.Send("g");
  ASSERT_TRUE(WaitForScreen("imported")) << terminal_.ScreenText();
  // Typed before mailwax is back from gpg, Enter would be dropped with gpg's input.
  ASSERT_TRUE(WaitForScreen("Press Enter to continue:")) << terminal_.ScreenText();
  terminal_.Send("\r");
  WaitForMenu();
  EXPECT_TRUE(bob_.Has("alice@example.org"));
  terminal_.Send("p");
  WaitForMenu();
  QuitMailwax(true);

  // Two initials: V, then S as Bob.
  NextLetter("2 Signed note");
  Reply();
  Verify("Good signature from \"Alice Example <alice@example.org>\"");
  terminal_.Send("s");
  AnswerPassPhrase();
  WaitForMenu();
  QuitMailwax(true);

  // Signed and encrypted for Bob: D shows the plain text; E answers for Alice.
  NextLetter("3 Secret note");
  Reply();
  size_t runs = EditorRuns();
  terminal_.Send("d");
  AnswerPassPhrase();
  WaitForEditor(runs);
  // The front writes text files with CR LF, as PGP did.
  EXPECT_EQ(e2e::TextOfBlock(ReadFile(home_ + "/editor-copy"), 1).text,
            "The secret plan: meet at noon.\r\n");
  WaitForMenu();
  terminal_.Send("e");
  ASSERT_TRUE(WaitForScreen("Enter the recipients ID: ")) << terminal_.ScreenText();
  terminal_.Send("alice@example.org\r");
  AnswerPassPhrase();
  WaitForMenu();
  QuitMailwax(true);

  // Three initials, " ABE> ", and 8-bit CP437 text: both verify.
  NextLetter("4 Three initials");
  Reply();
  Verify("Good signature from \"Alice Example <alice@example.org>\"");
  QuitMailwax(false);
  NextLetter("5 CP437 text");
  Reply();
  Verify("Good signature from \"Alice Example <alice@example.org>\"");
  QuitMailwax(false);

  // A new letter: no file yet; Run Editor writes it.
  StartLetter("e", "A new letter");
  WaitForMenu();
  runs = EditorRuns();
  terminal_.Send("r");
  WaitForEditor(runs);
  WaitForMenu();
  QuitMailwax(true);
  EndMultiMail();

  std::vector<QwkReply> replies = Replies();
  ASSERT_EQ(replies.size(), 4u);
  KeyRing check;
  check.Make(root_ / "check");
  const QwkReply* key = FindReply(replies, "Re: 1 My key");
  ASSERT_NE(key, nullptr);
  check.Import(key->text);
  EXPECT_TRUE(check.Has("bob@example.org"));

  const QwkReply* note = FindReply(replies, "Re: 2 Signed note");
  ASSERT_NE(note, nullptr);
  Result verified = VerifiedByAlice(note->text, "note.txt");
  EXPECT_EQ(verified.exit_code, 0) << verified.err << note->text;
  EXPECT_NE(verified.out.find("GOODSIG"), std::string::npos) << verified.out;

  const QwkReply* secret = FindReply(replies, "Re: 3 Secret note");
  ASSERT_NE(secret, nullptr);
  WriteFile(root_ / "secret.txt", secret->text);
  std::string plain = alice_.Output({"--decrypt", (root_ / "secret.txt").string()});
  EXPECT_NE(plain.find("Alice Example wrote to"), std::string::npos) << plain << secret->text;
  EXPECT_NE(plain.find("-----BEGIN PGP MESSAGE-----"), std::string::npos) << plain;

  const QwkReply* fresh = FindReply(replies, "A new letter");
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->text.rfind("Typed by Bob.", 0), 0u) << fresh->text;
  check.StopAgent();
}

// A signed reply taken up again to mend a typo: MultiMail's E on it in its
// reply area, R, S. The reply packet holds one signature, over the mended
// text, and Alice's block quoted in it still strips to what she signed.
TEST_P(MultiMailPacketTest, ASignedReplyTakenUpAgainIsSignedAfreshOverItsMendedText) {
  typed_ = "Typed by Bob, teh end.";
  WritePacket(GetParam());
  StartMultiMail();
  ASSERT_FALSE(HasFatalFailure());
  NextLetter("2 Signed note");
  Reply();
  size_t runs = EditorRuns();
  terminal_.Send("r");
  WaitForEditor(runs);
  WaitForMenu();
  terminal_.Send("s");
  AnswerPassPhrase();
  WaitForMenu();
  QuitMailwax(true);

  // Back to the area list, up to its first area, the replies, the one reply.
  terminal_.Send("q");
  ASSERT_TRUE(WaitForScreen("3 Secret note")) << terminal_.ScreenText();
  terminal_.Send("q");
  ASSERT_TRUE(WaitForScreen("Letters written by you")) << terminal_.ScreenText();
  terminal_.SendKey(Key::kHome);
  terminal_.Send("\r");
  ASSERT_TRUE(WaitForScreen("in Letters written by you")) << terminal_.ScreenText();
  terminal_.Send("\r");
  ExpectLetter("Re: 2 Signed note");
  WriteFile(home_ + "/mend", "teh end\nthe end\n");
  StartLetter("e", "");
  WaitForMenu();
  runs = EditorRuns();
  terminal_.Send("r");
  WaitForEditor(runs);
  WaitForMenu();
  const std::size_t before_sign = terminal_.Output().size();
  terminal_.Send("s");
  AnswerPassPhrase();
  WaitForMenu();
  EXPECT_NE(terminal_.Output().find("without the old armor", before_sign), std::string::npos)
      << terminal_.Output().substr(before_sign);
  QuitMailwax(true);
  EndMultiMail();

  std::vector<QwkReply> replies = Replies();
  ASSERT_EQ(replies.size(), 1u);
  const std::string& reply = replies[0].text;
  Result verified = VerifiedByAlice(reply);
  EXPECT_NE(verified.out.find("GOODSIG"), std::string::npos) << verified.out << reply;
  EXPECT_EQ(Count(reply, "\n-----BEGIN PGP SIGNATURE-----"), 1u) << reply;
  EXPECT_EQ(reply.find("- -----BEGIN PGP SIGNED MESSAGE-----"), std::string::npos) << reply;
  const std::string text = alice_.Output({"--decrypt", (root_ / "reply.txt").string()});
  EXPECT_NE(text.find("Typed by Bob, the end."), std::string::npos) << text;
  EXPECT_EQ(text.find("teh end"), std::string::npos) << text;

  // Alice's block, lifted as mailwax lifts it, is hers as she signed it.
  std::string lifted;
  bool in_block = false;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    std::string line = text.substr(at, end - at + 1);
    at = end == std::string::npos ? text.size() : end + 1;
    in_block = in_block || line.find("-----BEGIN PGP SIGNED MESSAGE-----") != std::string::npos;
    if (in_block) lifted += line.size() > 5 ? line.substr(5) : "\n";
    if (line.find("-----END PGP SIGNATURE-----") != std::string::npos) break;
  }
  Result alices = VerifiedByAlice(lifted, "alices.txt");
  EXPECT_NE(alices.out.find("GOODSIG"), std::string::npos) << alices.out << lifted;
}

INSTANTIATE_TEST_SUITE_P(Packets, MultiMailPacketTest,
                         testing::Values(PacketKind::kQwk, PacketKind::kBlueWave),
                         [](const testing::TestParamInfo<PacketKind>& param) {
                           return PacketName(param.param);
                         });

// Each packet type under each Charset: Alice signs 8-bit text in her
// packet's own set, Bob verifies it, types 8-bit text of his own on a UTF-8
// terminal and signs his reply, and Alice verifies the reply packet.
// MultiMail converts text between its two sets where the console's
// (Charset) is not the area's; mailwax-mm converts it back, which gives back
// every character MultiMail's tables carry both ways (the letters of
// Western European languages), but not those they fold into others: box
// lines in CP437, capitals with accents in Latin-1.
struct CharsetCase {
  PacketKind kind;
  const char* charset;
};

class MultiMailCharsetTest : public MultiMailTest,
                             public testing::WithParamInterface<CharsetCase> {};

TEST_P(MultiMailCharsetTest, EightBitTextIsSignedAndVerifiedAsThePacketHoldsIt) {
  const CharsetCase& c = GetParam();
  const bool latin1 = IsLatin1Packet(c.kind);
  const bool converted = latin1 != (std::string(c.charset) == "Latin-1");
  // "Gruesse aus Muenchen, cafe" with its umlauts, sharp s and e-acute.
  const std::string umlauts = latin1 ? "Gr\xfc\xdf"
                                       "e aus M\xfcnchen, caf\xe9."
                                     : "Gr\x81\xe1"
                                       "e aus M\x81nchen, caf\x82.";
  // A box corner and line; a capital A with grave accent.
  const std::string folded = latin1 ? "\xc0 la carte." : "\xda\xc4\xbf box.";
  typed_ = "Gr\u00fc\u00dfe von Bob.";
  raw_8bit_shown_ = std::string(c.charset) == "CP437";
  WriteMmailrc(c.charset);
  WritePacket(c.kind, {{"Alice Example", "1 Umlauts", alice_.ClearSigned(umlauts + "\n", root_)},
                       {"Alice Example", "2 Folded", alice_.ClearSigned(folded + "\n", root_)}});
  bob_.Import(alice_.ExportKey("alice@example.org"));
  StartMultiMail("", "", "1 Umlauts");
  ASSERT_FALSE(HasFatalFailure());

  StartLetter("r", "");
  WaitForMenu();
  Verify("Good signature from \"Alice Example <alice@example.org>\"");
  size_t runs = EditorRuns();
  terminal_.Send("r");
  WaitForEditor(runs);
  // The editor shows the quoted text in UTF-8, as the terminal speaks.
  EXPECT_NE(ReadFile(home_ + "/editor-copy").find("Gr\u00fc\u00dfe aus M\u00fcnchen, caf\u00e9."),
            std::string::npos)
      << ReadFile(home_ + "/editor-copy");
  WaitForMenu();
  terminal_.Send("s");
  AnswerPassPhrase();
  WaitForMenu();
  QuitMailwax(true);

  NextLetter("2 Folded");
  StartLetter("r", "");
  WaitForMenu();
  Verify(converted ? "BAD signature" : "Good signature from \"Alice Example <alice@example.org>\"");
  QuitMailwax(false);
  EndMultiMail();

  std::vector<QwkReply> replies = Replies();
  ASSERT_EQ(replies.size(), 1u);
  Result verified = VerifiedByAlice(replies[0].text);
  EXPECT_NE(verified.out.find("GOODSIG"), std::string::npos) << verified.out << replies[0].text;
  const std::string bobs = latin1 ? "Gr\xfc\xdf"
                                    "e von Bob."
                                  : "Gr\x81\xe1"
                                    "e von Bob.";
  EXPECT_NE(replies[0].text.find(bobs), std::string::npos) << replies[0].text;
  EXPECT_NE(replies[0].text.find(umlauts), std::string::npos) << replies[0].text;
}

INSTANTIATE_TEST_SUITE_P(Packets, MultiMailCharsetTest,
                         testing::Values(CharsetCase{PacketKind::kQwk, "CP437"},
                                         CharsetCase{PacketKind::kQwk, "Latin-1"},
                                         CharsetCase{PacketKind::kBlueWave, "CP437"},
                                         CharsetCase{PacketKind::kBlueWave, "Latin-1"},
                                         CharsetCase{PacketKind::kBlueWaveInternet, "CP437"},
                                         CharsetCase{PacketKind::kBlueWaveInternet, "Latin-1"},
                                         CharsetCase{PacketKind::kSoup, "CP437"},
                                         CharsetCase{PacketKind::kSoup, "Latin-1"}),
                         [](const testing::TestParamInfo<CharsetCase>& param) {
                           std::string name = std::string(PacketName(param.param.kind)) + "_" +
                                              param.param.charset;
                           std::erase(name, '-');
                           return name;
                         });

// Words of exactly `length` characters, with blanks between them.
std::string Words(std::size_t length, char letter) {
  std::string line;
  while (line.size() < length) line += line.size() % 8 == 7 ? ' ' : letter;
  line.back() = letter;
  return line;
}

// The lines that come through, as measured: MultiMail's quoting with
// QuoteWrapCols 80 leaves a line whole up to 73 characters behind initials
// and 77 behind an internet area's "> ", and wraps a longer one, whose
// signature then fails (lettpost.cc, letterw.cc); the QWK and SOUP reply
// writers split a line of 80 characters or more at a blank, Blue Wave's
// writes it whole (qwk.cc, soup.cc, bw.cc). Sign says so before it signs.
struct LengthCase {
  PacketKind kind;
  std::size_t typed;  // the line Bob types into his reply
};

class MultiMailLineLengthTest : public MultiMailTest,
                                public testing::WithParamInterface<LengthCase> {};

TEST_P(MultiMailLineLengthTest, LinesThatTheReaderKeepsWholeVerifyAndLongerOnesAreSaid) {
  const LengthCase& c = GetParam();
  const std::size_t quoted_max = c.kind == PacketKind::kSoup ? 77 : 73;
  const bool split = c.kind != PacketKind::kBlueWave && c.typed >= 80;
  typed_ = Words(c.typed, 't');
  WritePacket(c.kind, {{"Alice Example", "1 Short", alice_.ClearSigned("A short line.\n", root_)},
                       {"Alice Example", "2 Whole",
                        alice_.ClearSigned(Words(quoted_max, 'w') + "\n", root_)},
                       {"Alice Example", "3 Wrapped",
                        alice_.ClearSigned(Words(quoted_max + 1, 'x') + "\nend\n", root_)}});
  bob_.Import(alice_.ExportKey("alice@example.org"));
  StartMultiMail("", "", "1 Short");
  ASSERT_FALSE(HasFatalFailure());

  // Bob's own line, signed into the reply packet.
  StartLetter("r", "");
  WaitForMenu();
  size_t runs = EditorRuns();
  terminal_.Send("r");
  WaitForEditor(runs);
  WaitForMenu();
  terminal_.Send("s");
  if (split) {
    ASSERT_TRUE(
        WaitForScreen("1 line of 80 characters or more: the packet splits it, the "
                      "signature fails."))
        << terminal_.ScreenText();
    terminal_.Send("s");  // sign anyway
  }
  AnswerPassPhrase();
  WaitForMenu();
  QuitMailwax(true);

  // Alice's lines as MultiMail quoted them.
  NextLetter("2 Whole");
  StartLetter("r", "");
  WaitForMenu();
  Verify("Good signature from \"Alice Example <alice@example.org>\"");
  QuitMailwax(false);
  // MultiMail broke the line; V says that its rewrapping may be why.
  NextLetter("3 Wrapped");
  StartLetter("r", "");
  WaitForMenu();
  Verify("(QuoteWrapCols 80): its rewrapping may be why the signature is BAD");
  QuitMailwax(false);
  EndMultiMail();

  std::vector<QwkReply> replies = Replies();
  ASSERT_EQ(replies.size(), 1u);
  Result verified = VerifiedByAlice(replies[0].text);
  EXPECT_EQ(verified.out.find("GOODSIG") != std::string::npos, !split)
      << verified.out << replies[0].text;
  EXPECT_EQ(replies[0].text.find(typed_) != std::string::npos, !split) << replies[0].text;
}

INSTANTIATE_TEST_SUITE_P(
    Packets, MultiMailLineLengthTest,
    testing::Values(LengthCase{PacketKind::kQwk, 79}, LengthCase{PacketKind::kQwk, 80},
                    LengthCase{PacketKind::kBlueWave, 80}, LengthCase{PacketKind::kSoup, 79},
                    LengthCase{PacketKind::kSoup, 80}),
    [](const testing::TestParamInfo<LengthCase>& param) {
      return std::string(PacketName(param.param.kind)) + "_" + std::to_string(param.param.typed);
    });

TEST_F(MultiMailTest, CtrlCAndAMissingConfigurationLeaveNothingBehind) {
  StartMultiMail();
  ASSERT_FALSE(HasFatalFailure());

  // Ctrl-C at gpg's pass phrase prompt: PGP made nothing, the letter stays.
  Reply();
  terminal_.Send("s");
  size_t before = Count(terminal_.Output(), "Enter passphrase:");
  ASSERT_TRUE(terminal_.WaitFor(
      [&] {
        return Count(terminal_.Output(), "Enter passphrase:") > before && !terminal_.EchoOn();
      },
      kWait));
  terminal_.Send("\x03");
  ASSERT_TRUE(WaitForScreen("ress any key")) << terminal_.ScreenText();
  EXPECT_NE(Screen().find("the message is unchanged"), std::string::npos) << terminal_.ScreenText();
  terminal_.Send(" ");
  WaitForMenu();
  QuitMailwax(false);

  // Ctrl-C at the menu: mailwax ends, mailwax-mm with it, the letter is left.
  NextLetter("2 Signed note");
  Reply();
  terminal_.Send("\x03");
  ASSERT_TRUE(WaitForScreen("Cancel this letter?")) << terminal_.ScreenText();
  terminal_.Send("\r");
  WaitForMultiMail();
  ExpectNoPrivateFolder();

  // No mailwax.cfg: one line on a cleared screen, until a key, and only then
  // MultiMail's own question.
  fs::rename(home_ + "/.mailwax/mailwax.cfg", home_ + "/.mailwax/elsewhere");
  StartLetter("r", "");
  // Broken at a word for the 80-column screen.
  ASSERT_TRUE(WaitForScreen("mailwax-mm: no " + home_ + "/.mailwax/mailwax.cfg: write it with "))
      << terminal_.ScreenText();
  ASSERT_TRUE(WaitForScreen("            mailwax-install --multimail ")) << terminal_.ScreenText();
  ASSERT_TRUE(WaitForScreen("Press any key to go back to MultiMail.")) << terminal_.ScreenText();
  EXPECT_EQ(Screen().find("F1 or ? - Help"), std::string::npos) << terminal_.ScreenText();
  EXPECT_FALSE(terminal_.WaitFor(
      [&] { return Screen().find("Cancel this letter?") != std::string::npos; }, 2500))
      << "MultiMail went on without a key";
  terminal_.Send(" ");
  ASSERT_TRUE(WaitForScreen("Cancel this letter?")) << terminal_.ScreenText();
  terminal_.Send("\r");
  WaitForMultiMail();
  ExpectNoPrivateFolder();
  fs::rename(home_ + "/.mailwax/elsewhere", home_ + "/.mailwax/mailwax.cfg");
  EndMultiMail();

  // MultiMail took none of the three letters.
  EXPECT_TRUE(Replies().empty());
}

// Internet mail, from a SOUP packet: MultiMail quotes it with "> ", a bare
// ">" on empty lines and ">" before lines quoted already.
TEST_F(MultiMailTest, AnInternetLetterQuotedTheInternetWayVerifiesAndSoDoesTheSignedReply) {
  WriteSoupPacket(
      home_ + "/mmail/down", "MWSOUP",
      {{"Alice Example <alice@example.org>", "bob@example.org", "6 Internet note",
        "Hi Bob,\n\n" + alice_.ClearSigned("Sent by internet mail.\n\n> you asked\n", root_)}});
  bob_.Import(alice_.ExportKey("alice@example.org"));
  kind_ = PacketKind::kSoup;
  StartMultiMail("MWSOUP.ZIP", "Email", "6 Internet note");
  ASSERT_FALSE(HasFatalFailure());
  size_t runs = EditorRuns();
  StartLetter("r", "");
  WaitForMenu();
  terminal_.Send("r");
  WaitForEditor(runs);
  std::string seen = ReadFile(home_ + "/editor-copy");
  // As MultiMail quoted it, reshaped for mailwax's strip.
  EXPECT_NE(seen.find("\n   > -----BEGIN PGP SIGNED MESSAGE-----\n"), std::string::npos) << seen;
  EXPECT_NE(seen.find("\n     > you asked\n"), std::string::npos) << seen;
  WaitForMenu();
  Verify("Good signature from \"Alice Example <alice@example.org>\"");
  terminal_.Send("s");
  AnswerPassPhrase();
  WaitForMenu();
  QuitMailwax(true);
  EndMultiMail();

  Result verified = VerifiedByAlice(ReadSoupReplies(home_ + "/mmail/up/mwsoup.rep"));
  EXPECT_EQ(verified.exit_code, 0) << verified.err;
  EXPECT_NE(verified.out.find("GOODSIG"), std::string::npos) << verified.out;
}

// MultiMail 0.52 gives no QWK area the internet type (QWKE's area flags set
// only Latin-1), so no QWK letter is quoted with "> ": the internet case
// comes from the SOUP packet above. What a QWK letter is quoted with, and that
// Abort after Run Editor keeps the edit (MultiMail judges by the file's time).
TEST_F(MultiMailTest, QwkLettersAreNeverQuotedTheInternetWay) {
  StartMultiMail();
  ASSERT_FALSE(HasFatalFailure());
  size_t runs = EditorRuns();
  Reply();
  terminal_.Send("r");
  WaitForEditor(runs);
  std::string seen = ReadFile(home_ + "/editor-copy");
  EXPECT_NE(seen.find("\n AE> Here is my key, Bob:\n"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("\n> "), std::string::npos) << seen;
  WaitForMenu();
  terminal_.Send("a");
  WaitForMultiMail();
  EndMultiMail();
  std::vector<QwkReply> replies = Replies();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_NE(replies[0].text.find("Typed by Bob."), std::string::npos) << replies[0].text;
}

}  // namespace
}  // namespace e2e
