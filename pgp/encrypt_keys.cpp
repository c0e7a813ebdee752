#include "pgp/encrypt_keys.h"

#include "pgp/gpg_run.h"

namespace mw::pgp {
namespace {

std::string_view ValidityWords(const ListedKey& key) {
  if (key.validity == 'r') return " (REVOKED)";
  if (key.validity == 'e') return " (EXPIRED)";
  if (!CanEncrypt(key)) return " (cannot encrypt)";
  if (key.secret) return " (your own)";
  if (IsValidated(key)) return " (validated)";
  if (key.validity == 'm') return " (only marginally validated)";
  return " (NOT validated)";
}

// None is looked up on the network for it.
void ReportNotInRing(std::string_view name) {
  ReportRows("pgp: ", "pgp: ",
             {"no public key for ", name, " in your key ring: add it with Get a Public Key"});
}

// Why the one key a name means cannot be encrypted to, in rows broken at a
// word wherever the name ends.
void ReportUnusable(std::string_view name, const ListedKey& key) {
  constexpr std::string_view kLead = "pgp: ";
  if (key.validity == 'r') {
    ReportRows(kLead, kLead,
               {"the key for ", name,
                " is REVOKED: its owner withdrew it, so nothing was encrypted. Ask them for their "
                "new key and add it with Get a Public Key."});
  } else if (key.validity == 'e') {
    ReportRows(kLead, kLead,
               {"the key for ", name,
                " has EXPIRED, so nothing was encrypted. Ask its owner for a renewed key and add "
                "it with Get a Public Key."});
  } else if (View(key.capabilities).find('D') != std::string_view::npos) {
    ReportRows(kLead, kLead,
               {"the key for ", name,
                " is disabled in your key ring, so nothing was encrypted (gpg --edit-key ",
                View(key.fingerprint), ", then enable)."});
  } else if (View(key.capabilities).find('e') == std::string_view::npos) {
    ReportRows(kLead, kLead,
               {"the key for ", name,
                " can only sign, not encrypt, so nothing was encrypted. Ask its owner for a key "
                "that can encrypt."});
  } else {
    ReportRows(kLead, kLead,
               {"the key for ", name,
                " has no encryption subkey still valid (each is revoked or expired), so nothing "
                "was encrypted. Ask its owner for a renewed key and add it with Get a Public "
                "Key."});
  }
}

void ReportSeveral(std::string_view name, const RecipientKeys& found) {
  constexpr std::string_view kTail = " of your key ring, so nothing was encrypted:";
  Text<80> line;
  static_assert(sizeof " matches  keys" + kDecimalMax + kTail.size() <= 80, "the words fit");
  char count[kDecimalMax];
  // Short, so that with an address of 15 characters it fits one row.
  AssignLiteral(line, " matches ");
  AppendHead(line, FormatDecimal(found.candidate_count, count));
  AppendHead(line, found.candidate_count == 1 ? " key" : " keys");
  AppendHead(line, kTail);
  ReportRows("pgp: ", "pgp: ", {name, View(line)});
  for (std::size_t i = 0; i < found.candidate_count; ++i) {
    const ListedKey& key = *found.candidates[i];
    ReportLine("pgp:   ", View(key.fingerprint), ValidityWords(key));
    for (std::size_t u = 0; u < key.user_id_count; ++u) {
      ReportRows("pgp:     ", "pgp:       ", {View(key.user_ids[u])});
    }
  }
  ReportLine("pgp: Answer with the fingerprint of the one you mean, once you have compared");
  ReportLine("pgp: it with its owner by another way.");
}

bool TakeRecipient(std::string_view name, const RecipientKeys& found, EncryptKeys& keys) {
  switch (found.match) {
    case RecipientMatch::kNone:
      ReportNotInRing(name);
      return false;
    case RecipientMatch::kUnusable:
      ReportUnusable(name, *found.chosen);
      return false;
    case RecipientMatch::kSeveral:
      ReportSeveral(name, found);
      return false;
    case RecipientMatch::kOne:
      break;
  }
  for (std::size_t i = 0; i < keys.count; ++i) {
    if (View(keys.listed[i]->fingerprint) == View(found.chosen->fingerprint)) return true;
  }
  keys.listed[keys.count++] = found.chosen;
  return true;
}

// The sender can read their own reply again, as with mail programs' "encrypt
// to self": it is encrypted to the signing key too, where that key can
// encrypt. Only a key whose secret is in the ring is one's own, so another
// key of the same name never gets the text. gpg.conf's no-encrypt-to turns
// this off. No user ID: the first secret key, which gpg signs with unless
// gpg.conf names another.
bool FindOwnKeyOf(const Job& job, const KeyListing& listing, EncryptKeys& keys) {
  const ListedKey* own = nullptr;
  static KeyListing secret;
  if (job.user_id.length > 0) {
    own = FindOwnKey(View(job.user_id), listing);
  } else {
    secret = KeyListing{};
    if (!ListFirstKey(job, job.user_id, true, secret)) return false;
    own = FindOwnKey({}, secret);
  }
  if (own == nullptr) return true;  // gpg says what is wrong with the signer
  if (!CanEncrypt(*own)) {
    ReportFailure(
        "your key cannot encrypt, so only the recipient can read the reply: ",
        job.user_id.length == 0 ? std::string_view("the default key") : View(job.user_id));
    return true;
  }
  keys.own_key = own;
  return true;
}

}  // namespace

bool TakeRecipientNames(const Job& job, RecipientList& names) {
  SplitRecipients(View(job.recipient), names);
  if (names.count == 0) return ReportFailure("no recipient given: encrypt for whom?") == kExitDone;
  if (names.overflow || names.cut) {
    char most[kDecimalMax];
    ReportLine("pgp: ", "more than ", FormatDecimal(kRecipientsMax, most),
               " recipients, or a name too long: nothing was encrypted");
    return false;
  }
  return true;
}

// One listing for every name, the sender's too: gpg lists each key any of
// them names, and what it can do, how valid it is, and whether its secret
// is in the ring.
void StartNamedListing(const Job& job, const RecipientList& names, NamedListing& listing) {
  listing = NamedListing{};
  GpgCommand& gpg = listing.command;
  StartQuery(gpg, job);
  AddArguments(gpg, {"--batch", "--quiet", "--with-colons", "--with-secret", "--list-keys", "--"});
  for (std::size_t i = 0; i < names.count; ++i) AddArgument(gpg, CString(names.names[i]));
  if (job.user_id.length > 0) AddArgument(gpg, job.user_id.bytes);
}

bool TakeEncryptKeys(const Job& job, const RecipientList& names, const NamedListing& listing,
                     EncryptKeys& keys) {
  keys = EncryptKeys{};
  if (!ReportStart(listing.end)) return false;
  // A listing cut short by a signal may hold one key of a name that two give.
  if (!listing.end.exited) return ReportOutcome(Outcome::kInterrupted, job) == kExitDone;
  if (listing.keys.overflow) {
    ReportLine("pgp: the names match more keys than the front can weigh, so nothing was");
    ReportLine("pgp: encrypted: name each recipient by address or fingerprint.");
    return false;
  }
  bool found_all = true;
  for (std::size_t i = 0; i < names.count; ++i) {
    RecipientKeys found;
    FindRecipientKeys(View(names.names[i]), names, View(job.user_id), listing.keys, found);
    found_all = TakeRecipient(View(names.names[i]), found, keys) && found_all;
  }
  return found_all && FindOwnKeyOf(job, listing.keys, keys);
}

bool FindEncryptKeys(const Job& job, const RecipientList& names, NamedListing& listing,
                     EncryptKeys& keys) {
  StartNamedListing(job, names, listing);
  listing.end = RunListing(job, listing.command, listing.keys);
  return TakeEncryptKeys(job, names, listing, keys);
}

}  // namespace mw::pgp
