#include "pgp/key_listing.h"

namespace mw::pgp {
namespace {

// The fields of a colon record, counted from 1 as gpg's documentation does.
constexpr std::size_t kValidityField = 2;
constexpr std::size_t kUserIdField = 10;
constexpr std::size_t kFingerprintField = 10;
constexpr std::size_t kCapabilitiesField = 12;
constexpr std::size_t kTokenField = 15;

std::string_view TakeColonField(std::string_view record, std::size_t number) {
  for (std::size_t i = 1; i < number; ++i) {
    const std::size_t colon = record.find(':');
    if (colon == std::string_view::npos) return {};
    record.remove_prefix(colon + 1);
  }
  return Slice(record, 0, record.find(':'));
}

char FirstOf(std::string_view field) {
  return field.empty() ? '-' : field.front();
}

void StartKey(KeyListing& listing, std::string_view record, bool secret) {
  listing.in_subkey = false;
  if (listing.count == kListedKeysMax) {
    listing.overflow = true;
    return;
  }
  ListedKey& key = listing.keys[listing.count++];
  key = ListedKey{};
  key.validity = FirstOf(TakeColonField(record, kValidityField));
  // A cut set of capabilities would read as fewer.
  if (!Assign(key.capabilities, TakeColonField(record, kCapabilitiesField))) {
    Clear(key.capabilities);
  }
  key.secret = secret || TakeColonField(record, kTokenField) == "+";
}

ListedKey* CurrentKey(KeyListing& listing) {
  if (listing.count == 0 || listing.overflow) return nullptr;
  return &listing.keys[listing.count - 1];
}

void TakeFingerprint(ListedKey& key, bool in_subkey, std::string_view fingerprint) {
  Text<kFingerprintMax> taken;
  // A cut fingerprint would name no key, or another one.
  if (!Assign(taken, fingerprint)) return;
  if (!in_subkey) {
    if (key.fingerprint.length == 0) key.fingerprint = taken;
  } else if (key.subkey_count < kListedSubkeysMax) {
    key.subkeys[key.subkey_count++] = taken;
  }
}

void TakeUserId(ListedKey& key, std::string_view user_id) {
  if (key.user_id_count == kListedUserIdsMax) {
    key.more_user_ids = true;
    return;
  }
  AssignHead(key.user_ids[key.user_id_count++], user_id);  // a cut name still names it
}

void TakeRecord(KeyListing& listing) {
  const std::string_view record = View(listing.line);
  const bool secret = record.starts_with("sec:") || record.starts_with("ssb:");
  listing.secret = listing.secret || secret;
  if (record.starts_with("pub:") || record.starts_with("sec:")) {
    StartKey(listing, record, secret);
    return;
  }
  ListedKey* key = CurrentKey(listing);
  if (key == nullptr) return;
  if (record.starts_with("sub:") || record.starts_with("ssb:")) {
    listing.in_subkey = true;
  } else if (record.starts_with("fpr:")) {
    TakeFingerprint(*key, listing.in_subkey, TakeColonField(record, kFingerprintField));
  } else if (record.starts_with("uid:")) {
    TakeUserId(*key, TakeColonField(record, kUserIdField));
  }
}

}  // namespace

void FeedKeyListing(KeyListing& listing, const char* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    if (bytes[i] != '\n') {
      AppendHead(listing.line, bytes[i]);  // the fields read stand early in a record
      continue;
    }
    TakeRecord(listing);
    Clear(listing.line);
  }
}

bool CanEncrypt(const ListedKey& key) {
  return View(key.capabilities).find('E') != std::string_view::npos;
}

bool EndsAnyFingerprint(const ListedKey& key, std::string_view hex) {
  const auto ends = [&](std::string_view fingerprint) {
    return fingerprint.size() >= hex.size() &&
           EqualsIgnoringCase(Slice(fingerprint, fingerprint.size() - hex.size()), hex);
  };
  if (ends(View(key.fingerprint))) return true;
  for (std::size_t i = 0; i < key.subkey_count; ++i) {
    if (ends(View(key.subkeys[i]))) return true;
  }
  return false;
}

bool IsValidated(const ListedKey& key) {
  return key.validity == 'f' || key.validity == 'u';
}

std::string_view MailAddress(std::string_view user_id) {
  const std::size_t open = user_id.rfind('<');
  if (open != std::string_view::npos) {
    const std::size_t close = user_id.find('>', open);
    if (close == std::string_view::npos) return {};
    return Slice(user_id, open + 1, close - open - 1);
  }
  const bool address =
      user_id.find('@') != std::string_view::npos && user_id.find(' ') == std::string_view::npos;
  return address ? user_id : std::string_view{};
}

bool SameAddress(std::string_view a, std::string_view b) {
  return !a.empty() && EqualsIgnoringCase(a, b);
}

}  // namespace mw::pgp

namespace mw::pgp {
namespace {

void TakePacketLine(PacketFacts& facts) {
  const std::string_view line = View(facts.line);
  if (line.starts_with(":")) {
    facts.in_signature = line.starts_with(":signature packet:");
    facts.certification = false;
    facts.user_id = facts.user_id || line.starts_with(":user ID packet:");
    // gpg 2 names a version 3 key packet so, and reads no further into it.
    facts.pgp2_key = facts.pgp2_key || line.find("obsolete version 3") != std::string_view::npos;
    return;
  }
  if (!facts.in_signature) return;
  // Signature classes 10h to 1Fh bind a user ID or a subkey to the key.
  if (line.find("sigclass 0x1") != std::string_view::npos) facts.certification = true;
  if (facts.certification && line.starts_with("\tdigest algo 1,")) facts.md5_certification = true;
}

}  // namespace

void FeedPacketListing(PacketFacts& facts, const char* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    if (bytes[i] != '\n') {
      AppendHead(facts.line, bytes[i]);  // what is judged stands at a line's start
      continue;
    }
    TakePacketLine(facts);
    Clear(facts.line);
  }
}

}  // namespace mw::pgp
