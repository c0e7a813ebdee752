#include "platform/keys.h"

#include "platform/cp437.h"
#include "platform/text.h"

namespace mw {
namespace {

constexpr unsigned char kEsc = 27;

struct KeySequence {
  std::string_view bytes;
  unsigned char scan;
};

// The forms of xterm, VT220, rxvt and the Linux console; cursor keys both in
// normal and in application mode.
constexpr KeySequence kKeySequences[] = {
    {"\x1b[A", kScanUp},       {"\x1bOA", kScanUp},       {"\x1b[B", kScanDown},
    {"\x1bOB", kScanDown},     {"\x1b[C", kScanRight},    {"\x1bOC", kScanRight},
    {"\x1b[D", kScanLeft},     {"\x1bOD", kScanLeft},     {"\x1b[1~", kScanHome},
    {"\x1b[7~", kScanHome},    {"\x1b[H", kScanHome},     {"\x1bOH", kScanHome},
    {"\x1b[4~", kScanEnd},     {"\x1b[8~", kScanEnd},     {"\x1b[F", kScanEnd},
    {"\x1bOF", kScanEnd},      {"\x1b[5~", kScanPageUp},  {"\x1b[6~", kScanPageDown},
    {"\x1b[2~", kScanInsert},  {"\x1b[3~", kScanDelete},  {"\x1bOP", kScanF1},
    {"\x1b[11~", kScanF1},     {"\x1b[[A", kScanF1},      {"\x1b[P", kScanF1},
    {"\x1bOQ", kScanF1 + 1},   {"\x1b[12~", kScanF1 + 1}, {"\x1b[[B", kScanF1 + 1},
    {"\x1b[Q", kScanF1 + 1},   {"\x1bOR", kScanF1 + 2},   {"\x1b[13~", kScanF1 + 2},
    {"\x1b[[C", kScanF1 + 2},  {"\x1b[R", kScanF1 + 2},   {"\x1bOS", kScanF1 + 3},
    {"\x1b[14~", kScanF1 + 3}, {"\x1b[[D", kScanF1 + 3},  {"\x1b[S", kScanF1 + 3},
    {"\x1b[15~", kScanF1 + 4}, {"\x1b[[E", kScanF1 + 4},  {"\x1b[17~", kScanF1 + 5},
    {"\x1b[18~", kScanF1 + 6}, {"\x1b[19~", kScanF1 + 7}, {"\x1b[20~", kScanF1 + 8},
    {"\x1b[21~", kScanF1 + 9}, {"\x1b[23~", kScanF11},    {"\x1b[24~", kScanF12},
};

template <std::size_t N>
constexpr bool LongestFits(const KeySequence (&table)[N]) {
  for (const KeySequence& entry : table) {
    if (entry.bytes.size() > kKeySequenceMax) return false;
  }
  return true;
}
static_assert(LongestFits(kKeySequences), "every key sequence fits the decoder");

bool IsParameter(unsigned char byte) {
  return byte >= 0x30 && byte <= 0x3F;
}
bool IsIntermediate(unsigned char byte) {
  return byte >= 0x20 && byte <= 0x2F;
}
bool IsFinal(unsigned char byte) {
  return byte >= 0x40 && byte <= 0x7E;
}

// Exact: kComplete; a prefix of an entry: kPartial; else kNone.
KeyMatch LookUpSequence(std::string_view bytes, unsigned char& scan) {
  bool prefix = false;
  for (const KeySequence& entry : kKeySequences) {
    if (entry.bytes == bytes) {
      scan = entry.scan;
      return KeyMatch::kComplete;
    }
    if (entry.bytes.starts_with(bytes)) prefix = true;
  }
  return prefix ? KeyMatch::kPartial : KeyMatch::kNone;
}

// Esc [ params intermediates final. Without its modifier (";5"), and without
// a lone "1" before a letter, a modified key reads as the plain key's form.
KeyMatch MatchControlSequence(std::string_view bytes, unsigned char& scan) {
  std::size_t at = 2;
  while (at < bytes.size() && IsParameter(static_cast<unsigned char>(bytes[at]))) ++at;
  std::size_t parameters_end = at;
  while (at < bytes.size() && IsIntermediate(static_cast<unsigned char>(bytes[at]))) ++at;
  if (at == bytes.size()) return KeyMatch::kPartial;
  char final_byte = bytes[at];
  if (!IsFinal(static_cast<unsigned char>(final_byte)) || at + 1 != bytes.size()) {
    return KeyMatch::kNone;
  }
  std::string_view parameters = Slice(bytes, 2, parameters_end - 2);
  std::size_t separator = parameters.find(';');
  if (separator == std::string_view::npos) return KeyMatch::kNone;  // plain forms are in the table
  // Modifiers are 2-16; anything else (a late cursor report) names no key.
  std::string_view modifier = Slice(parameters, separator + 1);
  if (modifier.empty() || modifier.size() > 2 ||
      modifier.find_first_not_of("0123456789") != std::string_view::npos) {
    return KeyMatch::kNone;
  }
  int modifier_value =
      modifier.size() == 1 ? modifier[0] - '0' : (modifier[0] - '0') * 10 + modifier[1] - '0';
  if (modifier_value < 2 || modifier_value > 16) return KeyMatch::kNone;
  parameters = Slice(parameters, 0, separator);
  if (parameters == "1" && final_byte != '~') parameters = {};
  char plain[kKeySequenceMax];
  if (parameters.size() + 3 > sizeof plain) return KeyMatch::kNone;
  plain[0] = static_cast<char>(kEsc);
  plain[1] = '[';
  parameters.copy(plain + 2, parameters.size());
  plain[2 + parameters.size()] = final_byte;
  KeyMatch match = LookUpSequence(std::string_view(plain, parameters.size() + 3), scan);
  return match == KeyMatch::kComplete ? match : KeyMatch::kNone;
}

// Esc O, digits of a modifier, final.
KeyMatch MatchSingleShift(std::string_view bytes, unsigned char& scan) {
  std::size_t at = 2;
  while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9') ++at;
  if (at == bytes.size()) return KeyMatch::kPartial;
  if (at + 1 != bytes.size()) return KeyMatch::kNone;
  const char plain[3] = {static_cast<char>(kEsc), 'O', bytes[at]};
  KeyMatch match = LookUpSequence(std::string_view(plain, 3), scan);
  return match == KeyMatch::kComplete ? match : KeyMatch::kNone;
}

std::string_view PendingView(const KeyDecoder& decoder) {
  return std::string_view(reinterpret_cast<const char*>(decoder.pending), decoder.pending_length);
}

// Esc [ row ; column R, the answer to Esc [ 6 n.
bool TakeCursorReport(KeyDecoder& decoder) {
  std::string_view bytes = PendingView(decoder);
  if (bytes.size() < 6 || bytes[1] != '[' || bytes.back() != 'R') return false;
  int numbers[2] = {0, 0};
  int index = 0;
  for (char c : Slice(bytes, 2, bytes.size() - 3)) {
    if (c == ';' && index == 0) {
      index = 1;
    } else if (c >= '0' && c <= '9' && numbers[index] < 10000) {
      numbers[index] = numbers[index] * 10 + (c - '0');
    } else {
      return false;
    }
  }
  if (index != 1) return false;
  decoder.report_row = numbers[0];
  decoder.report_column = numbers[1];
  decoder.cursor_reported = true;
  decoder.want_cursor_report = false;
  return true;
}

void FinishCharacter(KeyDecoder& decoder, KeyQueue& queue) {
  char32_t code = decoder.code_point;
  if (code < decoder.utf8_minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return;
  unsigned char byte = 0;
  // The glyphs of control codes are not typed: as keys they would be Enter,
  // Backspace or Esc.
  if (Cp437OfGlyph(code, byte) && byte >= 0x20) PushKey(queue, byte);
}

void StartCharacter(KeyDecoder& decoder, unsigned char byte) {
  struct Lead {
    unsigned char low, high, mask;
    int continuations;
    char32_t minimum;
  };
  static constexpr Lead kLeads[] = {
      {0xC2, 0xDF, 0x1F, 1, 0x80},
      {0xE0, 0xEF, 0x0F, 2, 0x800},
      {0xF0, 0xF4, 0x07, 3, 0x10000},
  };
  for (const Lead& lead : kLeads) {
    if (byte >= lead.low && byte <= lead.high) {
      decoder.code_point = byte & lead.mask;
      decoder.utf8_left = lead.continuations;
      decoder.utf8_minimum = lead.minimum;
      return;
    }
  }
  // Not a lead byte: invalid, dropped.
}

void FeedPlainByte(KeyDecoder& decoder, unsigned char byte, KeyQueue& queue) {
  bool after_return = decoder.after_return;
  decoder.after_return = byte == 13;
  if (decoder.utf8_left > 0) {
    if ((byte & 0xC0) == 0x80) {
      decoder.code_point = (decoder.code_point << 6) | (byte & 0x3Fu);
      if (--decoder.utf8_left == 0) FinishCharacter(decoder, queue);
      return;
    }
    decoder.utf8_left = 0;  // cut short: dropped
  }
  switch (byte) {
    case kEsc:
      decoder.pending[0] = byte;
      decoder.pending_length = 1;
      return;
    case 3:
      decoder.break_seen = true;
      return;
    case 0:
      return;  // Ctrl-@: a zero would read as an extended key
    case 10:
      // A CR LF (pasted, or from a terminal that ends lines so) is one Enter.
      if (!after_return) PushKey(queue, 13);
      return;
    case 13:
      PushKey(queue, 13);
      return;
    case 8:
    case 127:
      PushKey(queue, 8);
      return;
    default:
      break;
  }
  if (byte < 0x80) {
    PushKey(queue, byte);
  } else if (decoder.utf8) {
    StartCharacter(decoder, byte);
  } else if (decoder.typed_high == nullptr) {
    PushKey(queue, byte);
  } else if (decoder.typed_high[byte - 0x80] != 0) {
    PushKey(queue, decoder.typed_high[byte - 0x80]);
  }
}

void FeedEscapeByte(KeyDecoder& decoder, unsigned char byte, KeyQueue& queue) {
  bool control = byte < 0x20 || byte == 0x7F;
  bool introducer = byte == '[' || byte == 'O';
  if (decoder.pending_length == 1 && (control || !introducer)) {
    // Esc, then another key that starts no sequence (Esc held down, Esc then
    // Enter, Esc then a letter typed soon after it, Alt with a key): both.
    PushKey(queue, kEsc);
    decoder.pending_length = 0;
    FeedPlainByte(decoder, byte, queue);
    return;
  }
  if (control) {
    // A sequence does not hold control codes: it is broken off.
    decoder.pending_length = 0;
    FeedPlainByte(decoder, byte, queue);
    return;
  }
  decoder.pending[decoder.pending_length++] = byte;
  if (decoder.want_cursor_report && TakeCursorReport(decoder)) {
    decoder.pending_length = 0;
    return;
  }
  unsigned char scan = 0;
  KeyMatch match = MatchKeySequence(PendingView(decoder), scan);
  if (match == KeyMatch::kPartial && decoder.pending_length < kKeySequenceMax) return;
  if (match == KeyMatch::kComplete) PushExtendedKey(queue, scan);
  // Too long to be a key: swallow the rest of it.
  if (match == KeyMatch::kPartial) decoder.skipping = true;
  decoder.pending_length = 0;
}

}  // namespace

KeyMatch MatchKeySequence(std::string_view bytes, unsigned char& scan) {
  if (bytes.empty() || bytes[0] != static_cast<char>(kEsc)) return KeyMatch::kNone;
  KeyMatch match = LookUpSequence(bytes, scan);
  if (match != KeyMatch::kNone || bytes.size() < 2) return match;
  if (bytes[1] == '[') return MatchControlSequence(bytes, scan);
  if (bytes[1] == 'O') return MatchSingleShift(bytes, scan);
  return KeyMatch::kNone;  // Esc and one key: the decoder takes them as two
}

void PushKey(KeyQueue& queue, unsigned char key) {
  if (queue.count == kKeyQueueMax) queue.lost = true;
  if (queue.lost) return;
  queue.bytes[(queue.head + queue.count) % kKeyQueueMax] = key;
  ++queue.count;
}

void PushExtendedKey(KeyQueue& queue, unsigned char scan) {
  // Both go in or neither: with room for two, the second finds room too.
  if (kKeyQueueMax - queue.count < 2) queue.lost = true;
  PushKey(queue, 0);
  PushKey(queue, scan);
}

bool PopKey(KeyQueue& queue, unsigned char& key) {
  if (queue.count == 0) return false;
  key = queue.bytes[queue.head];
  queue.head = (queue.head + 1) % kKeyQueueMax;
  --queue.count;
  return true;
}

void ClearKeys(KeyQueue& queue) {
  queue.count = 0;
  queue.lost = false;
}

void FeedKeyByte(KeyDecoder& decoder, unsigned char byte, KeyQueue& queue) {
  if (decoder.skipping) {
    if (IsFinal(byte)) {
      decoder.skipping = false;
      return;
    }
    if (byte >= 0x20) return;
    decoder.skipping = false;  // a control code ends it too, and counts
  }
  if (decoder.pending_length > 0) {
    FeedEscapeByte(decoder, byte, queue);
  } else {
    FeedPlainByte(decoder, byte, queue);
  }
}

bool KeyDecoderWaiting(const KeyDecoder& decoder) {
  return decoder.pending_length > 0 || decoder.utf8_left > 0 || decoder.skipping;
}

void ExpireKeyDecoder(KeyDecoder& decoder, KeyQueue& queue) {
  if (decoder.pending_length == 1) PushKey(queue, kEsc);
  decoder.pending_length = 0;
  decoder.utf8_left = 0;
  decoder.skipping = false;
}

}  // namespace mw
