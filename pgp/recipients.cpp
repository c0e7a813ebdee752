/*
 * Splits the answer to "encrypt for whom?" into single names and decides which listed key each
 * name means. SplitRecipients fills the list, and FindRecipientKeys then weighs one of its names
 * against a key listing, with the other names and the signer's own at hand. NamesKey holds the
 * matching rules that recipients and the signer's key share. Results point into the listing, which
 * must outlive them and stay unchanged.
 */
#include "pgp/recipients.h"

namespace mw::pgp {
namespace {

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (LowerAscii(c) >= 'a' && LowerAscii(c) <= 'f');
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A fingerprint or key ID as gpg takes one: 8, 16 or 40 hex digits, "0x"
// before them and "!" after them allowed; empty when `name` is none.
std::string_view HexOfKey(std::string_view name) {
  if (name.starts_with("0x") || name.starts_with("0X")) name.remove_prefix(2);
  if (name.ends_with("!")) name.remove_suffix(1);
  // "0x1234ABCD!" comes down to 8 digits and passes. A plain word such as "deadbeef" passes too,
  // and so counts as a key ID, not as a name.
  if (name.size() != 8 && name.size() != 16 && name.size() != 40) return {};
  for (char c : name) {
    if (!IsHexDigit(c)) return {};
  }
  return name;
}

bool IsAddressWord(std::string_view word) {
  if (word.starts_with("<") && word.ends_with(">")) word = Slice(word, 1, word.size() - 2);
  const std::size_t at = word.find('@');
  return at != std::string_view::npos && at > 0 && at + 1 < word.size() &&
         word.find_first_of("<>") == std::string_view::npos;
}

// The part is recipients of their own, one for each word.
bool IsWordList(std::string_view part) {
  bool any = false;
  while (!part.empty()) {
    const std::size_t end = part.find(' ');
    const std::string_view word = Slice(part, 0, end);
    if (!word.empty()) {
      if (!IsAddressWord(word) && HexOfKey(word).empty()) return false;
      any = true;
    }
    if (end == std::string_view::npos) break;
    part.remove_prefix(end + 1);
  }
  return any;
}

void AddRecipient(RecipientList& list, std::string_view name) {
  name = Trim(name);
  if (name.empty()) return;
  // Tested after the empty name is dropped, so a trailing comma behind a full list is no overflow.
  if (list.count == kRecipientsMax) {
    list.overflow = true;
    return;
  }
  // A name that does not fit still takes its place in the list; `cut` tells the caller that it is
  // not whole.
  if (!Assign(list.names[list.count++], name)) list.cut = true;
}

bool HoldsFolded(std::string_view text, std::string_view part) {
  if (part.size() > text.size()) return false;
  for (std::size_t at = 0; at + part.size() <= text.size(); ++at) {
    if (EqualsIgnoringCase(Slice(text, at, part.size()), part)) return true;
  }
  return false;
}

bool AnyUserId(const ListedKey& key, std::string_view name,
               bool (*matches)(std::string_view user_id, std::string_view name)) {
  for (std::size_t i = 0; i < key.user_id_count; ++i) {
    if (matches(View(key.user_ids[i]), name)) return true;
  }
  // User IDs past those listed may hold the name: never narrower than gpg.
  return key.more_user_ids;
}

// Tells whether a key is accounted for by the signer's name or by a name in the list. An empty
// `own` is passed over, as it names no key here.
bool NamedByAny(const RecipientList& all, std::string_view own, const ListedKey& key) {
  if (!own.empty() && NamesKey(own, key)) return true;
  for (std::size_t i = 0; i < all.count; ++i) {
    if (NamesKey(View(all.names[i]), key)) return true;
  }
  return false;
}

}  // namespace

void SplitRecipients(std::string_view answer, RecipientList& list) {
  list = RecipientList{};
  while (true) {
    const std::size_t comma = answer.find(',');
    const std::string_view part = Trim(Slice(answer, 0, comma));
    if (IsWordList(part)) {
      std::string_view words = part;
      while (!words.empty()) {
        const std::size_t end = words.find(' ');
        AddRecipient(list, Slice(words, 0, end));
        if (end == std::string_view::npos) break;
        words.remove_prefix(end + 1);
      }
    } else {
      AddRecipient(list, part);
    }
    if (comma == std::string_view::npos) return;
    answer.remove_prefix(comma + 1);
  }
}

bool NamesKey(std::string_view name, const ListedKey& key) {
  name = Trim(name);
  if (name.empty()) return false;
  // Tried before the user ID rules, so a name that reads as a key ID is compared with fingerprints
  // alone.
  if (const std::string_view hex = HexOfKey(name); !hex.empty()) {
    return EndsAnyFingerprint(key, hex);
  }
  switch (name.front()) {
    case '<':
      // The closing bracket may be missing: "<a@b>" has 5 characters and "<a@b" has 4, and both
      // give the 3 of "a@b".
      return AnyUserId(key, Slice(name, 1, name.size() - (name.ends_with(">") ? 2 : 1)),
                       [](std::string_view user_id, std::string_view address) {
                         return SameAddress(MailAddress(user_id), address);
                       });
    case '=':
      return AnyUserId(key, Slice(name, 1), [](std::string_view user_id, std::string_view exact) {
        return user_id == exact;
      });
    case '@':
      return AnyUserId(key, Slice(name, 1), [](std::string_view user_id, std::string_view part) {
        return HoldsFolded(MailAddress(user_id), part);
      });
    case '*':
      name.remove_prefix(1);
      break;
    default:
      break;
  }
  return AnyUserId(key, name, [](std::string_view user_id, std::string_view part) {
    return HoldsFolded(user_id, part);
  });
}

void FindRecipientKeys(std::string_view name, const RecipientList& all, std::string_view own,
                       const KeyListing& listing, RecipientKeys& keys) {
  keys = RecipientKeys{};
  std::size_t usable = 0;
  bool unsure = false;  // a key came that no name means by the front's rules
  for (std::size_t i = 0; i < listing.count; ++i) {
    const ListedKey& key = listing.keys[i];
    const bool named = NamesKey(name, key);
    // A key that only another name accounts for is left to that name. One that no name accounts
    // for stays a candidate, since dropping it would hide a doubt.
    if (!named && NamedByAny(all, own, key)) continue;
    keys.candidates[keys.candidate_count++] = &key;
    unsure = unsure || !named;
    if (!CanEncrypt(key)) continue;
    // The first usable key is kept as chosen even when more follow; `match` says whether it is the
    // only one.
    if (usable++ == 0) keys.chosen = &key;
  }
  if (keys.candidate_count == 0) {
    keys.match = RecipientMatch::kNone;
  } else if (usable == 0) {
    keys.match = RecipientMatch::kUnusable;
    // No candidate can encrypt, so the first stands in `chosen` to show which key was found.
    keys.chosen = keys.candidates[0];
  } else {
    // One usable key beside a key that no name accounts for still gives kSeveral, even if that
    // other key cannot encrypt, because `unsure` is set before that test.
    keys.match = usable == 1 && !unsure ? RecipientMatch::kOne : RecipientMatch::kSeveral;
  }
}

// Takes the first match in listing order, so an empty `own` gives the first secret key; null when
// there is none.
const ListedKey* FindOwnKey(std::string_view own, const KeyListing& listing) {
  for (std::size_t i = 0; i < listing.count; ++i) {
    const ListedKey& key = listing.keys[i];
    if (key.secret && (own.empty() || NamesKey(own, key))) return &key;
  }
  return nullptr;
}

}  // namespace mw::pgp
