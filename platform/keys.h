// Terminal input turned into the PC keyboard's key bytes.
#pragma once

#include <cstddef>
#include <string_view>

namespace mw {

// PC scan codes of the extended keys.
inline constexpr unsigned char kScanF1 = 59;  // F1-F10 are 59-68
inline constexpr unsigned char kScanHome = 71;
inline constexpr unsigned char kScanUp = 72;
inline constexpr unsigned char kScanPageUp = 73;
inline constexpr unsigned char kScanLeft = 75;
inline constexpr unsigned char kScanRight = 77;
inline constexpr unsigned char kScanEnd = 79;
inline constexpr unsigned char kScanDown = 80;
inline constexpr unsigned char kScanPageDown = 81;
inline constexpr unsigned char kScanInsert = 82;
inline constexpr unsigned char kScanDelete = 83;
inline constexpr unsigned char kScanF11 = 133;
inline constexpr unsigned char kScanF12 = 134;

enum class KeyMatch : unsigned char {
  kNone,      // an escape sequence that has ended and names no key we know
  kPartial,   // may still become a key, or has not ended yet
  kComplete,  // a key: scan code given
};

// Looks the bytes, starting with Esc, up in the table of terminal key
// sequences. Modifiers (Esc [ 1 ; 5 A) give the plain key.
[[nodiscard]] KeyMatch MatchKeySequence(std::string_view bytes, unsigned char& scan);

// Decoded keys waiting to be read. An extended key's zero and scan code go in
// and out together, so a zero is always followed by its scan code.
inline constexpr std::size_t kKeyQueueMax = 512;
struct KeyQueue {
  unsigned char bytes[kKeyQueueMax];
  std::size_t head = 0;
  std::size_t count = 0;
  // A key found no room and was lost. Keys typed after it would read as
  // though they followed those before it, so none goes in until the reader
  // has read up to the loss and taken it (TakeKeyLoss).
  bool lost = false;
};

// A key with no room is lost, and the queue keeps the loss for its reader:
// the one to act on it, as the one who knows what the keys were for. So
// the hosts and the decoder push without a result to look at.
void PushKey(KeyQueue& queue, unsigned char key);
void PushExtendedKey(KeyQueue& queue, unsigned char scan);
[[nodiscard]] bool PopKey(KeyQueue& queue, unsigned char& key);
// True, once, when every key queued before a loss has been read: what was
// typed after it is to be dropped as well.
[[nodiscard]] inline bool TakeKeyLoss(KeyQueue& queue) {
  if (!queue.lost || queue.count > 0) return false;
  queue.lost = false;
  return true;
}
// Empties it, a loss included.
void ClearKeys(KeyQueue& queue);

inline constexpr std::size_t kKeySequenceMax = 16;

// The state of decoding the bytes a terminal sends for typed keys.
struct KeyDecoder {
  bool utf8 = true;  // typed text arrives as UTF-8 rather than as bytes
  // Without UTF-8: the code page 437 byte of each typed byte 80h-FFh, zero
  // for none; without a table they are taken as they are.
  const unsigned char* typed_high = nullptr;
  unsigned char pending[kKeySequenceMax] = {};  // an escape sequence so far
  std::size_t pending_length = 0;
  bool skipping = false;    // in an unknown sequence too long to hold: drop up to its end
  char32_t code_point = 0;  // a UTF-8 character so far
  int utf8_left = 0;
  char32_t utf8_minimum = 0;
  bool after_return = false;  // the last byte was a CR: an LF now is the same Enter
  bool break_seen = false;    // Ctrl-C arrived
  // While waiting for the answer to a cursor position request (Esc [ 6 n).
  bool want_cursor_report = false;
  bool cursor_reported = false;
  int report_column = 0;
  int report_row = 0;
};

void FeedKeyByte(KeyDecoder& decoder, unsigned char byte, KeyQueue& queue);
// True while bytes wait for more: a read should then time out after the
// escape delay and call ExpireKeyDecoder. Each byte of a sequence may come
// up to that delay after the one before it.
[[nodiscard]] bool KeyDecoderWaiting(const KeyDecoder& decoder);
// The escape delay has passed: a lone Esc is the Esc key; anything else
// unfinished is dropped.
void ExpireKeyDecoder(KeyDecoder& decoder, KeyQueue& queue);

}  // namespace mw
