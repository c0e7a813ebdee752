// The keys of a `gpg --with-colons` key listing (--list-keys, with or
// without --with-secret, --list-secret-keys, --show-keys): each one's
// fingerprints, user IDs, validity and what it can do. Get names the keys
// it adds by them, Encrypt finds its recipients and its own key in them.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/text.h"

namespace mw::pgp {

inline constexpr std::size_t kListedKeysMax = 16;
inline constexpr std::size_t kListedUserIdsMax = 4;
inline constexpr std::size_t kListedSubkeysMax = 4;
inline constexpr std::size_t kFingerprintMax = 64;

struct ListedKey {
  Text<kFingerprintMax> fingerprint;  // the primary key's; empty when cut
  Text<kFingerprintMax> subkeys[kListedSubkeysMax];
  std::size_t subkey_count = 0;
  char validity = '-';    // field 2: f, u full; m marginal; r revoked; e expired...
  Text<16> capabilities;  // field 12: capitals are what the whole key can still do
  bool secret = false;    // its secret is in the ring
  Text<kTextMax> user_ids[kListedUserIdsMax];
  std::size_t user_id_count = 0;
  bool more_user_ids = false;  // past kListedUserIdsMax
};

struct KeyListing {
  Text<kTextMax> line;  // the record being read
  ListedKey keys[kListedKeysMax];
  std::size_t count = 0;
  bool overflow = false;  // a key past kListedKeysMax was left out
  bool secret = false;    // a secret key or subkey is among the keys
  // Where the record being read belongs: the last key, or its last subkey.
  bool in_subkey = false;
};

// Takes the listing chunk by chunk; a line ends at LF.
void FeedKeyListing(KeyListing& listing, const char* bytes, std::size_t size);

// The whole key can encrypt (a usable encryption subkey, not revoked,
// expired or disabled).
[[nodiscard]] bool CanEncrypt(const ListedKey& key);
// The key's fingerprint or a subkey's ends in the hex digits, in any case (a
// key ID is a fingerprint's last digits).
[[nodiscard]] bool EndsAnyFingerprint(const ListedKey& key, std::string_view hex);
// The key's validity counts as validated: full or ultimate.
[[nodiscard]] bool IsValidated(const ListedKey& key);
// The mail address of a user ID: what stands in its angle brackets, or the
// whole ID where it is an address alone; empty where there is none.
std::string_view MailAddress(std::string_view user_id);
// The two addresses are one, the domain's case and the local part's alike
// (gpg compares them so).
[[nodiscard]] bool SameAddress(std::string_view a, std::string_view b);

}  // namespace mw::pgp

namespace mw::pgp {

// What `gpg --list-packets` shows of a key block gpg would not add: why it
// would not.
struct PacketFacts {
  Text<kTextMax> line;
  bool pgp2_key = false;           // a version 3 key, as PGP 2.x made them
  bool user_id = false;            // a user ID packet is there at all
  bool md5_certification = false;  // a user ID or subkey bound with MD5
  bool in_signature = false;
  bool certification = false;  // the signature being read binds a user ID or subkey
};
void FeedPacketListing(PacketFacts& facts, const char* bytes, std::size_t size);

}  // namespace mw::pgp
