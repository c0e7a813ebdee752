#include "pgp/encrypted_to.h"

#include <string_view>

namespace mw::pgp {
namespace {

constexpr std::string_view kBeginMessage = "-----BEGIN PGP MESSAGE-----";

enum ArmorStage : unsigned char { kBeforeArmor, kHeaders, kBody, kAfterBody };
enum PacketStage : unsigned char { kTag, kOldLength, kNewLength, kNewLengthMore, kPacketBody };

// OpenPGP's packet tags: a session key encrypted to a public key, and the
// packets that hold the encrypted data (plain, with integrity protection,
// AEAD), after which no session key comes.
constexpr unsigned kPublicKeySessionKey = 1;
constexpr unsigned kDataTags[] = {9, 18, 20};
// Version 3 holds the key ID after the version; a packet too short for the
// key's algorithm after it, or longer than RSA's largest, is not one gpg makes.
constexpr unsigned char kSessionKeyVersion = 3;
constexpr std::size_t kKeyIdAt = 1;
constexpr std::size_t kKeyIdEnd = kKeyIdAt + 8;
constexpr std::size_t kSessionKeyLengthMax = 4096;
// The digits of a key ID that a fingerprint ends in (version 4).
constexpr std::size_t kKeyIdDigits = 16;
constexpr std::size_t kV4FingerprintDigits = 40;

bool IsStopped(const EncryptedTo& message) {
  return message.done || message.unknown;
}

void StartBody(EncryptedTo& message, std::size_t length) {
  if (length <= kKeyIdEnd || length > kSessionKeyLengthMax) {
    message.unknown = true;
    return;
  }
  message.body_length = length;
  message.body_at = 0;
  message.key_id = 0;
  message.packet_stage = kPacketBody;
}

void EndSessionKey(EncryptedTo& message) {
  if (message.count == kSessionKeysMax) {
    message.unknown = true;
    return;
  }
  message.anonymous = message.anonymous || message.key_id == 0;
  message.key_ids[message.count++] = message.key_id;
  message.packet_stage = kTag;
}

// A packet's first byte: only a session key packet is read on; the data's
// packet ends the reading.
void TakeTag(EncryptedTo& message, unsigned char byte) {
  if ((byte & 0x80) == 0) {
    message.unknown = true;
    return;
  }
  const bool new_format = (byte & 0x40) != 0;
  const unsigned tag = new_format ? byte & 0x3Fu : (byte >> 2) & 0x0Fu;
  if (tag != kPublicKeySessionKey) {
    for (unsigned data : kDataTags) message.done = message.done || tag == data;
    message.unknown = !message.done;
    return;
  }
  if (new_format) {
    message.packet_stage = kNewLength;
    return;
  }
  const unsigned length_type = byte & 3u;
  if (length_type == 3) {  // of no stated length: never a session key
    message.unknown = true;
    return;
  }
  message.length_left = std::size_t{1} << length_type;
  message.body_length = 0;
  message.packet_stage = kOldLength;
}

void TakeLengthByte(EncryptedTo& message, unsigned char byte) {
  message.body_length = (message.body_length << 8) | byte;
  if (--message.length_left == 0) StartBody(message, message.body_length);
}

// A new-format length: one byte below 192, two up to 223, 255 and four
// more; the rest is a partial length, which no session key has.
void TakeNewLength(EncryptedTo& message, unsigned char byte) {
  if (byte < 192) {
    StartBody(message, byte);
  } else if (byte < 224) {
    message.body_length = byte - 192u;
    message.length_left = 1;
    message.packet_stage = kNewLengthMore;
  } else if (byte == 255) {
    message.body_length = 0;
    message.length_left = 4;
    message.packet_stage = kOldLength;
  } else {
    message.unknown = true;
  }
}

void TakeBodyByte(EncryptedTo& message, unsigned char byte) {
  const std::size_t at = message.body_at++;
  if (at == 0 && byte != kSessionKeyVersion) message.unknown = true;
  if (at >= kKeyIdAt && at < kKeyIdEnd) message.key_id = (message.key_id << 8) | byte;
  if (message.body_at == message.body_length) EndSessionKey(message);
}

void TakeByte(EncryptedTo& message, unsigned char byte) {
  switch (message.packet_stage) {
    case kTag:
      TakeTag(message, byte);
      break;
    case kOldLength:
      TakeLengthByte(message, byte);
      break;
    case kNewLength:
      TakeNewLength(message, byte);
      break;
    case kNewLengthMore:
      StartBody(message, (message.body_length << 8) + byte + 192);
      break;
    default:
      TakeBodyByte(message, byte);
      break;
  }
}

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

void DecodeLine(EncryptedTo& message, std::string_view line) {
  for (char c : line) {
    if (IsStopped(message)) return;
    if (c == '=') return;  // the padding of the last digits
    const int value = Base64Value(c);
    if (value < 0) {
      message.unknown = true;
      return;
    }
    message.bits = (message.bits << 6) | static_cast<std::uint32_t>(value);
    message.bit_count += 6;
    if (message.bit_count >= 8) {
      message.bit_count -= 8;
      TakeByte(message, static_cast<unsigned char>(message.bits >> message.bit_count));
      message.bits &= (1u << message.bit_count) - 1;
    }
  }
}

void TakeLine(EncryptedTo& message) {
  std::string_view line = View(message.line);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
    line.remove_suffix(1);
  }
  switch (message.stage) {
    case kBeforeArmor:
      if (line == kBeginMessage) message.stage = kHeaders;
      break;
    case kHeaders:
      if (line.empty()) message.stage = kBody;
      break;
    case kBody:
      // The checksum or the END line, before the data's packet: cut short.
      if (line.starts_with("=") || line.starts_with("-")) {
        message.stage = kAfterBody;
        message.unknown = !message.done;
        break;
      }
      DecodeLine(message, line);
      break;
    default:
      break;
  }
}

// The key ID a fingerprint's key has: the last 16 digits of a version 4
// fingerprint, the only kind gpg 2.2 makes; none of another.
std::string_view KeyIdOf(std::string_view fingerprint) {
  if (fingerprint.size() != kV4FingerprintDigits) return {};
  return Slice(fingerprint, kV4FingerprintDigits - kKeyIdDigits);
}

bool NamesKeyId(std::string_view fingerprint, std::string_view key_id) {
  const std::string_view own = KeyIdOf(fingerprint);
  return !own.empty() && EqualsIgnoringCase(own, key_id);
}

bool HasKeyId(const ListedKey& key, std::string_view key_id) {
  if (NamesKeyId(View(key.fingerprint), key_id)) return true;
  for (std::size_t i = 0; i < key.subkey_count; ++i) {
    if (NamesKeyId(View(key.subkeys[i]), key_id)) return true;
  }
  return false;
}

void FormatKeyId(std::uint64_t id, char (&digits)[kKeyIdDigits]) {
  constexpr char kHex[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < kKeyIdDigits; ++i) {
    digits[kKeyIdDigits - 1 - i] = kHex[(id >> (4 * i)) & 0xF];
  }
}

// The one key of `keys` the key ID names; `count` when none or several do.
std::size_t FindKeyOfId(std::uint64_t id, const ListedKey* const* keys, std::size_t count) {
  char digits[kKeyIdDigits];
  FormatKeyId(id, digits);
  const std::string_view key_id(digits, kKeyIdDigits);
  std::size_t found = count;
  for (std::size_t i = 0; i < count; ++i) {
    if (!HasKeyId(*keys[i], key_id)) continue;
    if (found != count) return count;
    found = i;
  }
  return found;
}

}  // namespace

void FeedEncryptedMessage(EncryptedTo& message, const char* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size && !IsStopped(message); ++i) {
    if (bytes[i] != '\n') {
      (void)AppendChar(message.line, bytes[i]);  // a cut line is no armor line gpg writes
      continue;
    }
    TakeLine(message);
    Clear(message.line);
  }
}

bool IsEncryptedToExactly(const EncryptedTo& message, const ListedKey* const* keys,
                          std::size_t count) {
  if (!message.done || message.unknown || message.anonymous || message.count != count) {
    return false;
  }
  bool taken[kSessionKeysMax] = {};
  for (std::size_t i = 0; i < message.count; ++i) {
    const std::size_t key = FindKeyOfId(message.key_ids[i], keys, count);
    if (key == count || taken[key]) return false;
    taken[key] = true;
  }
  return true;
}

bool ConsideredOnly(const GpgStatus& status, const ListedKey* const* keys, std::size_t count) {
  if (status.considered_count > kConsideredMax) return false;
  for (std::size_t i = 0; i < status.considered_count; ++i) {
    bool known = false;
    for (std::size_t k = 0; k < count && !known; ++k) {
      known = status.considered[i].length > 0 &&
              EqualsIgnoringCase(View(status.considered[i]), View(keys[k]->fingerprint));
    }
    if (!known) return false;
  }
  return true;
}

}  // namespace mw::pgp
