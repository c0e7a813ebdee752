// Terminal key sequences and typed text turned into PC key bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/keys.h"

namespace mw {
namespace {

// One whole sequence and the scan code it must give. The bytes are a C string, so a sequence with
// a zero byte in it cannot be listed this way.
struct SequenceCase {
  const char* bytes;
  unsigned char scan;
};

// Terminals send the same key in several forms, and each must give one scan code: F1 arrives as
// Esc O P, Esc [ 11 ~, Esc [ [ A or, with a modifier, Esc [ 1 ; 2 P, and all of these are 59.
TEST(KeyMatchTest, KnowsEveryTerminalForm) {
  const SequenceCase cases[] = {
      {"\x1b[A", 72},
      {"\x1bOA", 72},
      {"\x1b[B", 80},
      {"\x1bOB", 80},
      {"\x1b[C", 77},
      {"\x1bOC", 77},
      {"\x1b[D", 75},
      {"\x1bOD", 75},
      {"\x1b[1~", 71},
      {"\x1b[7~", 71},
      {"\x1b[H", 71},
      {"\x1bOH", 71},
      {"\x1b[4~", 79},
      {"\x1b[8~", 79},
      {"\x1b[F", 79},
      {"\x1bOF", 79},
      {"\x1b[5~", 73},
      {"\x1b[6~", 81},
      {"\x1b[2~", 82},
      {"\x1b[3~", 83},
      {"\x1bOP", 59},
      {"\x1bOQ", 60},
      {"\x1bOR", 61},
      {"\x1bOS", 62},
      {"\x1b[11~", 59},
      {"\x1b[12~", 60},
      {"\x1b[13~", 61},
      {"\x1b[14~", 62},
      {"\x1b[[A", 59},
      {"\x1b[[B", 60},
      {"\x1b[[C", 61},
      {"\x1b[[D", 62},
      {"\x1b[[E", 63},
      {"\x1b[15~", 63},
      {"\x1b[17~", 64},
      {"\x1b[18~", 65},
      {"\x1b[19~", 66},
      {"\x1b[20~", 67},
      {"\x1b[21~", 68},
      {"\x1b[23~", 133},
      {"\x1b[24~", 134},
      // With modifiers: the plain key.
      {"\x1b[1;5A", 72},
      {"\x1b[1;2D", 75},
      {"\x1b[1;3H", 71},
      {"\x1b[5;5~", 73},
      {"\x1b[3;2~", 83},
      {"\x1b[1;2P", 59},
      {"\x1b[24;5~", 134},
      {"\x1bO5P", 59},
      // The modifiers' edges: 2 (Shift) and 16 (Meta, Ctrl, Alt and Shift).
      {"\x1b[1;2B", 80},
      {"\x1b[1;16B", 80},
      {"\x1b[6;16~", 81},
  };
  for (const SequenceCase& c : cases) {
    // Zero is no row's scan code, so a match that reports kComplete without setting scan still
    // fails.
    unsigned char scan = 0;
    // The message starts after the Esc, so a failure prints readable text and does not send a live
    // sequence to the terminal running the test.
    EXPECT_EQ(MatchKeySequence(c.bytes, scan), KeyMatch::kComplete) << c.bytes + 1;
    EXPECT_EQ(scan, c.scan) << c.bytes + 1;
  }
}

// A prefix stays partial until its final byte comes, even where no known key starts that way, as
// with Esc [ ? 25. Answering kNone too early would let the rest of the sequence through as typed
// letters.
TEST(KeyMatchTest, WaitsForSequencesNotEndedYet) {
  for (const char* bytes : {"\x1b", "\x1b[", "\x1bO", "\x1b[1", "\x1b[[", "\x1b[15", "\x1b[1;",
                            "\x1b[1;5", "\x1b[?25", "\x1bO5"}) {
    unsigned char scan = 0;
    EXPECT_EQ(MatchKeySequence(bytes, scan), KeyMatch::kPartial) << bytes + 1;
  }
}

// Modifiers 1 and 17 lie just outside the accepted range of 2 to 16. The two sequences ending in R
// have the form of a cursor report, which is no key to the matcher. Text that does not start with
// Esc, and empty text, give kNone and not kPartial, so nobody waits for more of them.
TEST(KeyMatchTest, RejectsEndedSequencesThatNameNoKey) {
  for (const char* bytes : {"\x1b[Z", "\x1b[99~", "\x1bx", "\x1bOZ", "\x1b[1;40R", "\x1b[12;3R",
                            "\x1b[1;1A", "\x1b[1;17B", "\x1b[6;17~", "\x1b[[Z", "A", ""}) {
    unsigned char scan = 0;
    // For empty text, bytes + 1 would point past the terminating zero, so a word is printed
    // instead.
    EXPECT_EQ(MatchKeySequence(bytes, scan), KeyMatch::kNone) << (bytes[0] ? bytes + 1 : "empty");
  }
}

// Bytes as they arrive; kPause stands for the escape delay passing.
constexpr const char* kPause = "<pause>";

// The input is cut into parts only to show where it is split or where a pause falls. The keys are
// the flat bytes read from the queue, so an extended key takes two of them: up is 0, 72.
struct DecodeCase {
  const char* name;
  std::vector<std::string> input;
  std::vector<unsigned char> keys;
};

// Feeds all parts first and empties the queue only at the end, so the input must not give more key
// bytes than the queue holds. The decoder belongs to the caller, who can set it up beforehand and
// look at its flags afterwards.
std::vector<unsigned char> Decode(const std::vector<std::string>& input, KeyDecoder& decoder) {
  KeyQueue queue;
  for (const std::string& part : input) {
    // Only a part that equals kPause as a whole is a pause. Other parts run on from each other, so
    // "\x1b", "[", "A" feeds the same bytes as "\x1b[A".
    if (part == kPause) {
      ExpireKeyDecoder(decoder, queue);
      continue;
    }
    for (char c : part) FeedKeyByte(decoder, static_cast<unsigned char>(c), queue);
  }
  std::vector<unsigned char> keys;
  unsigned char key = 0;
  while (PopKey(queue, key)) keys.push_back(key);
  return keys;
}

// An unfinished state ends in different ways. A pause turns a lone Esc into 27 but drops a started
// sequence or character. A byte that cannot go on is decoded afresh: in Esc [ 1 CR the sequence is
// dropped and CR still gives 13. A line feed right after CR is swallowed even when it comes in a
// later part, so "\r" then "\n\n" gives two enters, not three.
TEST(KeyDecoderTest, TurnsTerminalInputIntoKeys) {
  const DecodeCase cases[] = {
      {"printable", {"aZ ~"}, {'a', 'Z', ' ', '~'}},
      {"enter is 13", {"\r"}, {13}},
      {"line feed is enter too", {"\n"}, {13}},
      {"delete is backspace", {"\x7f"}, {8}},
      {"backspace", {"\b"}, {8}},
      {"tab and control keys as they are", {"\t\x01"}, {9, 1}},
      {"lone esc after the delay", {"\x1b", kPause}, {27}},
      {"esc waits for the delay", {"\x1b"}, {}},
      {"up", {"\x1b[A"}, {0, 72}},
      {"up in pieces", {"\x1b", "[", "A"}, {0, 72}},
      {"f12 between letters", {"a\x1b[24~b"}, {'a', 0, 134, 'b'}},
      {"application mode down", {"\x1bOB"}, {0, 80}},
      {"linux f1", {"\x1b[[A"}, {0, 59}},
      {"modified right", {"\x1b[1;5C"}, {0, 77}},
      {"esc twice", {"\x1b\x1b", kPause}, {27, 27}},
      {"esc then enter at once", {"\x1b\r"}, {27, 13}},
      {"esc then a sequence", {"\x1b\x1b[B"}, {27, 0, 80}},
      {"unknown sequence swallowed whole", {"\x1b[Zq"}, {'q'}},
      {"unknown tilde sequence swallowed", {"\x1b[99~q"}, {'q'}},
      {"esc then a letter is both", {"\x1bxq"}, {27, 'x', 'q'}},
      {"esc then a letter after a pause", {"\x1b", "D"}, {27, 'D'}},
      {"cr lf is one enter", {"a\r\nb\r", "\n\n"}, {'a', 13, 'b', 13, 13}},
      {"lf cr is two", {"\n\r"}, {13, 13}},
      {"cr, a key, lf", {"\r\x1b[A\n"}, {13, 0, 72, 13}},
      {"unfinished sequence dropped at the delay", {"\x1b[", kPause, "q"}, {'q'}},
      {"overlong sequence swallowed to its end", {"\x1b[1;2;3;4;5;6;7;8;9;10;11;12~z"}, {'z'}},
      {"sequence broken by a control key", {"\x1b[1\r"}, {13}},
      {"cursor report not asked for is swallowed", {"\x1b[12;40Rx"}, {'x'}},
      {"ctrl-@ never gives a lone zero", {std::string(1, '\0'), "a"}, {'a'}},
      {"utf-8 e acute", {"\xc3\xa9"}, {0x82}},
      {"utf-8 box line", {"\xe2\x94\x80"}, {0xC4}},
      {"utf-8 in pieces", {"\xe2", "\x94", "\x80"}, {0xC4}},
      {"utf-8 no-break space", {"\xc2\xa0"}, {0xFF}},
      {"utf-8 house", {"\xe2\x8c\x82"}, {0x7F}},
      {"character code page 437 lacks",
       {"\xe2\x82\xac"
        "a"},
       {'a'}},
      {"four-byte character it lacks",
       {"\xf0\x9f\x98\x80"
        "a"},
       {'a'}},
      {"glyph of a control code is not typed", {"\xe2\x98\xba\xe2\x99\xaa"}, {}},
      {"invalid lead byte",
       {"\xff"
        "a"},
       {'a'}},
      {"lone continuation byte",
       {"\x80"
        "a"},
       {'a'}},
      {"cut short by another character",
       {"\xc3"
        "a"},
       {'a'}},
      {"overlong encoding",
       {"\xc0\xaf\xe0\x80\xaf"
        "a"},
       {'a'}},
      {"surrogate",
       {"\xed\xa0\x80"
        "a"},
       {'a'}},
      {"unfinished character dropped at the delay", {"\xc3", kPause, "a"}, {'a'}},
  };
  for (const DecodeCase& c : cases) {
    // A new decoder for each case, since a remembered CR or a half-read sequence would change how
    // the next case starts.
    KeyDecoder decoder;
    EXPECT_EQ(Decode(c.input, decoder), c.keys) << c.name;
    EXPECT_FALSE(decoder.break_seen) << c.name;
  }
}

// With utf8 off and no table set, bytes above 7Fh pass through unchanged. C3h A9h is therefore two
// keys here, where the UTF-8 case above makes the single key 82h of it.
TEST(KeyDecoderTest, TakesBytesAsTheyAreWithoutUtf8) {
  KeyDecoder decoder;
  decoder.utf8 = false;
  EXPECT_EQ(Decode({"\x82\xc4\xc3\xa9"}, decoder),
            (std::vector<unsigned char>{0x82, 0xC4, 0xC3, 0xA9}));
}

// In a locale whose set is not UTF-8, typed bytes above 7Fh are that set's.
TEST(KeyDecoderTest, TakesHighBytesThroughTheLocalesTable) {
  // The table is indexed by the byte less 80h, so E9h is entry 69h. Entries left at zero mean that
  // the character has no key: C3h below gives nothing, not a zero that a reader would take for the
  // start of an extended key.
  unsigned char typed[128] = {};
  typed[0xE9 - 0x80] = 0x82;  // Latin-1 e acute
  typed[0xA3 - 0x80] = 0x9C;  // pound sign
  KeyDecoder decoder;
  decoder.utf8 = false;
  decoder.typed_high = typed;
  EXPECT_EQ(Decode({"\xe9\xa3\xc3x"}, decoder), (std::vector<unsigned char>{0x82, 0x9C, 'x'}));
}

// The answer tells whether the escape delay still matters. The last case is too long to be a key
// but has not reached its final byte, so the decoder is still waiting while it swallows it.
TEST(KeyDecoderTest, WaitsOnlyWhileSomethingIsUnfinished) {
  const struct {
    std::string bytes;
    bool waiting;
  } cases[] = {{"a", false},
               {"\x1b", true},
               {"\x1b[", true},
               {"\x1b[A", false},
               {"\xc3", true},
               {"\xc3\xa9", false},
               {"\x1b[1;2;3;4;5;6;7;8;9;10", true}};
  for (const auto& c : cases) {
    KeyDecoder decoder;
    KeyQueue queue;
    for (char b : c.bytes) FeedKeyByte(decoder, static_cast<unsigned char>(b), queue);
    EXPECT_EQ(KeyDecoderWaiting(decoder), c.waiting) << c.bytes;
  }
}

// Byte 3 sets break_seen even in the middle of an escape sequence, and it must not appear among
// the keys as well.
TEST(KeyDecoderTest, CtrlCIsABreakNotAKey) {
  for (const std::string bytes : {"\x03", "ab\x03", "\x1b\x03", "\x1b[1\x03"}) {
    KeyDecoder decoder;
    std::vector<unsigned char> keys = Decode({bytes}, decoder);
    EXPECT_TRUE(decoder.break_seen) << bytes;
    EXPECT_EQ(std::count(keys.begin(), keys.end(), 3), 0) << bytes;
  }
}

TEST(KeyDecoderTest, TakesTheCursorReportAndKeepsKeysAroundIt) {
  KeyDecoder decoder;
  // The same form of sequence is swallowed without a result when this flag is off. With it on, Esc
  // [ 12 ; 40 R is stored row first, then column, and the flag is cleared, so one request takes
  // one report.
  decoder.want_cursor_report = true;
  EXPECT_EQ(Decode({"a\x1b[12;", "40Rb"}, decoder), (std::vector<unsigned char>{'a', 'b'}));
  EXPECT_TRUE(decoder.cursor_reported);
  EXPECT_FALSE(decoder.want_cursor_report);
  EXPECT_EQ(decoder.report_row, 12);
  EXPECT_EQ(decoder.report_column, 40);
}

// Whatever arrives, a zero is always followed by the scan code of a known key.
TEST(KeyDecoderTest, NeverGivesAZeroWithoutAScanCode) {
  // These are the scan codes that the sequence table at the top of the file expects.
  const std::set<unsigned char> scans = {59, 60, 61, 62, 63, 64, 65, 66, 67, 68,  71,
                                         72, 73, 75, 77, 79, 80, 81, 82, 83, 133, 134};
  // Fragments chosen so that chance builds whole, broken and overlapping sequences and UTF-8
  // characters. The bare zero byte is there because passing it on would break the rule directly.
  const std::vector<std::string> pieces = {"\x1b", "[", "O",  "1", ";",    "5",
                                           "~",    "A", "P",  "[", "\xc3", "\xa9",
                                           "\x80", "x", "\r", "2", "4",    std::string(1, '\0')};
  // A fixed seed makes a failing round repeat. The engine's numbers are laid down by the C++
  // standard, and taking remainders avoids the distributions, whose results differ between
  // libraries.
  std::mt19937 random(20261222);
  for (int round = 0; round < 200; ++round) {
    std::vector<std::string> input;
    for (int i = 0; i < 40; ++i) {
      // One more value than there are pieces: the extra one stands for a pause.
      std::size_t pick = random() % (pieces.size() + 1);
      input.push_back(pick == pieces.size() ? std::string(kPause) : pieces[pick]);
    }
    KeyDecoder decoder;
    std::vector<unsigned char> keys = Decode(input, decoder);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] != 0) continue;
      // Stops the test before keys[i + 1] would read past the end.
      ASSERT_LT(i + 1, keys.size()) << "round " << round;
      EXPECT_TRUE(scans.count(keys[i + 1])) << "round " << round << " scan " << int{keys[i + 1]};
      // Steps over the scan code, so that it is not itself examined as the start of a key.
      ++i;
    }
  }
}

TEST(KeyQueueTest, KeepsOrderAcrossTheWrap) {
  KeyQueue queue;
  unsigned char key = 0;
  // Filling and emptying the queue moves its start to three places before the end of the ring, so
  // the full load that follows has to wrap.
  for (std::size_t i = 0; i < kKeyQueueMax - 3; ++i) PushKey(queue, 'x');
  for (std::size_t i = 0; i < kKeyQueueMax - 3; ++i) ASSERT_TRUE(PopKey(queue, key));
  // The next keys run across the end of the ring, up to its last place.
  for (std::size_t i = 0; i < kKeyQueueMax; ++i)
    PushKey(queue, static_cast<unsigned char>(i % 200 + 1));
  for (std::size_t i = 0; i < kKeyQueueMax; ++i) {
    ASSERT_TRUE(PopKey(queue, key));
    // The values run from 1 to 200 and start again, so keys that are dropped or swapped near the
    // wrap show up as a mismatch.
    ASSERT_EQ(key, i % 200 + 1);
  }
  EXPECT_FALSE(PopKey(queue, key));
  EXPECT_FALSE(TakeKeyLoss(queue)) << "a full queue has lost nothing";
}

// A key with no room is lost, and every key after it too, even once there is
// room again, until the reader has read the keys before it and taken the
// loss: none of them is read as though it followed those.
TEST(KeyQueueTest, AKeyLostHoldsBackEveryKeyAfterIt) {
  // An extended key needs two places, for the zero and the scan code. With one place left neither
  // may go in, since a zero alone would pair with whatever key came next.
  enum class Lost { kKey, kExtendedKey, kDecodedExtendedKey };
  const struct {
    const char* name;
    std::size_t queued;  // keys in the queue before the one lost
    Lost lost;
  } cases[] = {
      {"a key at a full queue", kKeyQueueMax, Lost::kKey},
      {"an extended key at one place left", kKeyQueueMax - 1, Lost::kExtendedKey},
      {"a decoded extended key at one place left", kKeyQueueMax - 1, Lost::kDecodedExtendedKey},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KeyQueue queue;
    KeyDecoder decoder;
    for (std::size_t i = 0; i < c.queued; ++i) PushKey(queue, 'a');
    switch (c.lost) {
      case Lost::kKey:
        PushKey(queue, 'z');
        break;
      case Lost::kExtendedKey:
        PushExtendedKey(queue, kScanUp);
        break;
      case Lost::kDecodedExtendedKey:
        for (char b : std::string("\x1b[A"))
          FeedKeyByte(decoder, static_cast<unsigned char>(b), queue);
        break;
    }
    unsigned char key = 0;
    ASSERT_TRUE(PopKey(queue, key));
    // Room again: still nothing goes in.
    PushKey(queue, 'b');
    PushExtendedKey(queue, kScanDown);
    FeedKeyByte(decoder, 'c', queue);
    EXPECT_FALSE(TakeKeyLoss(queue)) << "keys from before the loss are still to be read";
    // One key was already popped to make room.
    std::size_t read = 1;
    while (PopKey(queue, key)) {
      EXPECT_EQ(key, 'a');
      ++read;
    }
    // Exactly the keys from before the loss: no part of the lost key took the last place.
    EXPECT_EQ(read, c.queued);
    EXPECT_TRUE(TakeKeyLoss(queue));
    EXPECT_FALSE(TakeKeyLoss(queue)) << "a loss is taken once";
    // Taking the loss opens the queue again.
    PushKey(queue, 'q');
    ASSERT_TRUE(PopKey(queue, key));
    EXPECT_EQ(key, 'q');
  }
}

TEST(KeyQueueTest, ClearEmptiesItAndForgetsALoss) {
  KeyQueue queue;
  PushExtendedKey(queue, 72);
  // The extended key already holds two places, so the last two of these do not fit and a loss is
  // recorded. ClearKeys must drop it together with the keys, or the later push would be refused.
  for (std::size_t i = 0; i < kKeyQueueMax; ++i) PushKey(queue, 'a');
  ClearKeys(queue);
  unsigned char key = 0;
  EXPECT_FALSE(PopKey(queue, key));
  EXPECT_FALSE(TakeKeyLoss(queue));
  PushKey(queue, 'q');
  EXPECT_TRUE(PopKey(queue, key));
}

}  // namespace
}  // namespace mw
