// Whom an Encrypt is for: the recipients in the user's answer, by a rule
// that never splits one person's name, and the keys of the ring each one
// names. Encrypt runs only when each names exactly one key that can
// encrypt, and then names that key to gpg by its fingerprint, so that gpg
// never picks one of several in silence.
//
// The rule: the answer is cut at commas; a part whose every word is a mail
// address, a fingerprint or a key ID is that many recipients; any other
// part is one recipient, blanks and all ("Bob Example").
#pragma once

#include <cstddef>
#include <string_view>

#include "pgp/key_listing.h"
#include "platform/text.h"

namespace mw::pgp {

inline constexpr std::size_t kRecipientsMax = 8;

struct RecipientList {
  Text<kTextMax> names[kRecipientsMax];
  std::size_t count = 0;
  bool overflow = false;  // more than kRecipientsMax
  bool cut = false;       // a name longer than a text, which cut would name another
};

// The recipients of an answer (UTF-8), in order; empty parts are none.
void SplitRecipients(std::string_view answer, RecipientList& list);

// Whether gpg could take `name` to mean `key`, by gpg's own ways of naming
// a key: a fingerprint or key ID (of the key or a subkey, 0x and a closing !
// allowed), "<address>" exactly, "=user ID" exactly, "@part" of an address,
// and otherwise a part of a user ID in any case. Never narrower than gpg.
[[nodiscard]] bool NamesKey(std::string_view name, const ListedKey& key);

// What the listing holds for one recipient.
enum class RecipientMatch : unsigned char {
  kOne,       // exactly one key that can encrypt: `chosen`
  kNone,      // no key at all
  kUnusable,  // keys, but none can encrypt: `chosen` is the first of them
  kSeveral,   // more than one key that can encrypt, or one the name may not mean
};

struct RecipientKeys {
  RecipientMatch match = RecipientMatch::kNone;
  const ListedKey* chosen = nullptr;
  const ListedKey* candidates[kListedKeysMax] = {};
  std::size_t candidate_count = 0;  // every key the name may mean
};

// The keys of `listing` that `name` may mean. A listed key that no name of
// `all` means by these rules still came for one of them, by a rule of gpg's
// that the front does not know: it is a candidate of every name, and makes
// each unsure, so that it is never passed over nor taken for another's.
void FindRecipientKeys(std::string_view name, const RecipientList& all, std::string_view own,
                       const KeyListing& listing, RecipientKeys& keys);

// The first key of the listing that `own` (the user ID signed with) names
// and whose secret is in the ring: the sender's own key. Empty `own`: the
// first secret key.
const ListedKey* FindOwnKey(std::string_view own, const KeyListing& listing);

}  // namespace mw::pgp
