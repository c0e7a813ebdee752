// The terminal key decoder, fed bytes as a terminal sends them, with escape
// delays passing and keys being read in between. A zero in the keys read is
// always followed by a scan code, whatever arrives; no key goes in behind a
// lost one; the decoder's state stays in its bounds; a UTF-8 character typed
// on its own gives its CP437 byte.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/cp437.h"
#include "platform/keys.h"
#include "tests/support/fuzz.h"

namespace {

using fuzz_support::Expect;

bool IsScanCode(unsigned char key) {
  return (key >= mw::kScanF1 && key <= mw::kScanF1 + 9) || key == mw::kScanHome ||
         key == mw::kScanUp || key == mw::kScanPageUp || key == mw::kScanLeft ||
         key == mw::kScanRight || key == mw::kScanEnd || key == mw::kScanDown ||
         key == mw::kScanPageDown || key == mw::kScanInsert || key == mw::kScanDelete ||
         key == mw::kScanF11 || key == mw::kScanF12;
}

struct Reader {
  mw::KeyDecoder decoder;
  mw::KeyQueue queue;
  bool zero_read = false;  // the last key read was an extended key's zero
};

unsigned char QueuedAt(const mw::KeyQueue& queue, std::size_t index) {
  return queue.bytes[(queue.head + index) % mw::kKeyQueueMax];
}

// The keys read so far and those waiting, taken together: every zero has its
// scan code right behind it, already there.
void CheckKeys(const Reader& reader) {
  const mw::KeyQueue& queue = reader.queue;
  Expect(queue.count <= mw::kKeyQueueMax && queue.head < mw::kKeyQueueMax,
         "the queue stays in its bounds");
  bool want_scan = reader.zero_read;
  for (std::size_t i = 0; i < queue.count; ++i) {
    const unsigned char key = QueuedAt(queue, i);
    if (want_scan) {
      Expect(IsScanCode(key), "a zero is followed by a scan code");
      want_scan = false;
    } else {
      want_scan = key == 0;
    }
  }
  Expect(!want_scan, "a zero never waits without its scan code");
  const mw::KeyDecoder& decoder = reader.decoder;
  Expect(decoder.pending_length < mw::kKeySequenceMax, "an unfinished sequence has room left");
  Expect(decoder.utf8_left >= 0 && decoder.utf8_left <= 3,
         "a character has at most three bytes left");
}

void Feed(Reader& reader, unsigned char byte) {
  const bool lost = reader.queue.lost;
  const std::size_t before = reader.queue.count;
  mw::FeedKeyByte(reader.decoder, byte, reader.queue);
  Expect(!lost || reader.queue.count == before, "no key goes in behind a lost one");
  CheckKeys(reader);
}

// Keys read as the console reads them: at a loss, what the decoder holds is
// dropped with the rest of what was typed after it.
void Read(Reader& reader, std::size_t count) {
  unsigned char key = 0;
  while (count-- > 0 && mw::PopKey(reader.queue, key)) {
    reader.zero_read = !reader.zero_read && key == 0;
  }
  if (mw::TakeKeyLoss(reader.queue)) {
    Expect(!reader.zero_read, "a key is not lost between its zero and its scan code");
    const mw::KeyDecoder fresh{reader.decoder.utf8, reader.decoder.typed_high};
    reader.decoder = fresh;
  }
  CheckKeys(reader);
}

// One whole character, when nothing is unfinished: its byte, or nothing.
void TypeCharacter(Reader& reader, char32_t code_point) {
  if (!reader.decoder.utf8 || mw::KeyDecoderWaiting(reader.decoder) ||
      reader.queue.count == mw::kKeyQueueMax || reader.queue.lost) {
    return;
  }
  char bytes[mw::kUtf8Max];
  const std::size_t length = mw::EncodeUtf8(code_point, bytes);
  const std::size_t before = reader.queue.count;
  for (std::size_t i = 0; i < length; ++i) Feed(reader, static_cast<unsigned char>(bytes[i]));
  unsigned char expected = 0;
  const bool typed = code_point >= 0x20 && code_point != 0x7F && code_point != 0x1B &&
                     mw::Cp437OfGlyph(code_point, expected) && expected >= 0x20;
  if (typed) {
    Expect(reader.queue.count == before + 1, "a typed character gives one key");
    Expect(QueuedAt(reader.queue, before) == expected, "a typed character gives its CP437 byte");
  } else if (code_point >= 0x80) {
    Expect(reader.queue.count == before, "a character CP437 cannot show gives no key");
  }
}

}  // namespace

// Typed bytes 80h-FFh as a Latin-1 locale has them.
const unsigned char* Latin1Table() {
  static unsigned char typed[128] = {};
  for (unsigned i = 0; i < 128; ++i) {
    unsigned char byte = 0;
    typed[i] = mw::Cp437OfGlyph(0x80 + i, byte) && byte >= 0x20 ? byte : 0;
  }
  return typed;
}

// The input, read from its front: a byte of flags (bit 0: UTF-8, bit 1: a
// cursor report is awaited, bit 2: without UTF-8, typed bytes through a
// Latin-1 locale's table), then actions. An action byte's low three bits
// say what happens, the rest how much: 0, 1: that many bytes (1-32) arrive
// in one read; 2: the escape delay passes; 3: that many keys are read;
// 4: the next three bytes give a character, typed in UTF-8; 5: the next
// bytes (1-32) arrive 64 times over.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Reader reader;
  reader.decoder.utf8 = (data[0] & 1) != 0;
  reader.decoder.want_cursor_report = (data[0] & 2) != 0;
  if (!reader.decoder.utf8 && (data[0] & 4) != 0) reader.decoder.typed_high = Latin1Table();
  std::size_t at = 1;
  while (at < size) {
    const std::uint8_t action = data[at++];
    const std::size_t amount = action >> 3;
    switch (action % 8) {
      case 0:
      case 1:
        for (std::size_t end = at + 1 + amount; at < end && at < size; ++at) Feed(reader, data[at]);
        break;
      case 2:
        // Only a waiting decoder is told.
        if (mw::KeyDecoderWaiting(reader.decoder)) {
          mw::ExpireKeyDecoder(reader.decoder, reader.queue);
          CheckKeys(reader);
          Expect(!mw::KeyDecoderWaiting(reader.decoder), "after the delay nothing waits");
        }
        break;
      case 3:
        Read(reader, amount);
        break;
      case 5: {
        // A key held down, or a paste: the same bytes many times over,
        // enough to fill the queue.
        const std::size_t end = std::min(at + 1 + amount, size);
        for (int i = 0; i < 64; ++i) {
          // Checked once a round: a full queue is what this is for, and
          // checking it byte by byte would make every run slow.
          for (std::size_t j = at; j < end; ++j) {
            mw::FeedKeyByte(reader.decoder, data[j], reader.queue);
          }
          CheckKeys(reader);
        }
        at = end;
        break;
      }
      case 4: {
        char32_t code_point = 0;
        for (int i = 0; i < 3 && at < size; ++i) code_point = code_point << 8 | data[at++];
        TypeCharacter(reader, code_point % 0x110000);
        break;
      }
      default:
        // Time passes with nothing typed: the decoder is not asked.
        break;
    }
  }
  Read(reader, mw::kKeyQueueMax);
  return 0;
}
