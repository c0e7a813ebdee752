// Whom an armored message is encrypted to, as its own packets say: the key
// ID in each of its public-key session key packets, read up to the packet
// of the encrypted data. Encrypt keeps a run of gpg that was given names
// only where these are exactly the keys the front chose for those names.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pgp/gpg_status.h"
#include "pgp/key_listing.h"
#include "platform/text.h"

namespace mw::pgp {

// Every recipient, and the sender's own key.
inline constexpr std::size_t kSessionKeysMax = 16;

struct EncryptedTo {
  std::uint64_t key_ids[kSessionKeysMax] = {};
  std::size_t count = 0;
  bool anonymous = false;  // a session key names no key (throw-keyids, a hidden recipient)
  // Something the reader does not know: another kind or version of packet
  // before the data, a broken armor, a packet too long, too many.
  bool unknown = false;
  bool done = false;  // the encrypted data's packet was reached: all were read

  // Where the reading stands.
  unsigned char stage = 0;  // of the armor: before it, its header lines, its body
  Text<kTextMax> line;      // the armor line being read; a longer one is cut
  std::uint32_t bits = 0;   // base64 digits not yet whole bytes
  unsigned bit_count = 0;
  unsigned char packet_stage = 0;  // a packet's tag, its length, its body
  std::size_t length_left = 0;     // of the length's bytes, or of the body
  std::size_t body_length = 0;
  std::size_t body_at = 0;
  std::uint64_t key_id = 0;
};

// Takes the armored message chunk by chunk; a line ends at LF (a CR before
// it is no part of the line).
void FeedEncryptedMessage(EncryptedTo& message, const char* bytes, std::size_t size);

// The message is encrypted to exactly these keys, which are all different:
// one session key for each, naming the key or one of its subkeys by key ID,
// and none for any other key. A message that names no key, or that was not
// read to its encrypted data, is not.
[[nodiscard]] bool IsEncryptedToExactly(const EncryptedTo& message, const ListedKey* const* keys,
                                        std::size_t count);

// Every key gpg's lookups considered (KEY_CONSIDERED) is one of these, by
// its primary key's fingerprint.
[[nodiscard]] bool ConsideredOnly(const GpgStatus& status, const ListedKey* const* keys,
                                  std::size_t count);

}  // namespace mw::pgp
