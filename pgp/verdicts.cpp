#include "pgp/verdicts.h"

#include <iterator>

namespace mw::pgp {
namespace {

// What follows a verdict's fixed words in the summary.
enum class Naming : unsigned char {
  kNothing,
  kSigner,         // the signer's user ID on the same line
  kClaimAndLsign,  // the user ID the key gives, then the line that validates it
  kClaimAndKey,    // the user ID the key gives, then its fingerprint
};

struct Words {
  Outcome outcome;
  std::string_view summary;
  std::string_view mark;
  Naming naming;
};

constexpr Words kWords[] = {
    {Outcome::kGoodSignature, "good signature from ", "good signature", Naming::kSigner},
    {Outcome::kGoodMarginalKey, "good signature, key only MARGINALLY validated",
     "good signature, key MARGINALLY valid", Naming::kClaimAndLsign},
    {Outcome::kGoodUnvalidatedKey, "good signature, but the key is NOT validated",
     "good signature, key NOT validated", Naming::kClaimAndLsign},
    {Outcome::kGoodUnjudgedKey, "good signature, key validity NOT judged by gpg",
     "good signature, key validity NOT judged", Naming::kClaimAndKey},
    {Outcome::kNeverTrustedKey, "signature by a key marked NEVER to be trusted, from ",
     "NO good signature: a NEVER-trusted key", Naming::kSigner},
    {Outcome::kBadSignature, "BAD signature from ", "NO good signature: a BAD one",
     Naming::kSigner},
    {Outcome::kUnsigned, "NO signature", "NO good signature: none", Naming::kNothing},
    {Outcome::kUncheckedSignature, "signature NOT checked: the signer's key is not in your ring",
     "NO good signature: not checked", Naming::kNothing},
    {Outcome::kExpiredSignature, "good but EXPIRED signature from ",
     "NO good signature: an expired one", Naming::kSigner},
    {Outcome::kExpiredKeySignature, "good signature by an EXPIRED key, from ",
     "NO good signature: by an expired key", Naming::kSigner},
    {Outcome::kRevokedKeySignature, "signature by a REVOKED key, from ",
     "NO good signature: by a revoked key", Naming::kSigner},
    // Blocks that gave no text: their marks stand in the head alone.
    {Outcome::kNoKeyToDecrypt, "NOT decrypted: not for your keys",
     "NOT decrypted: not for your keys", Naming::kNothing},
    {Outcome::kBadPassphrase, "NOT decrypted: wrong pass phrase",
     "NOT decrypted: wrong pass phrase", Naming::kNothing},
    {Outcome::kCancelled, "NOT decrypted: cancelled", "NOT decrypted: cancelled", Naming::kNothing},
    {Outcome::kDecryptionFailed, "NOT decrypted: decryption failed",
     "NOT decrypted: decryption failed", Naming::kNothing},
    {Outcome::kTooLarge, "NOT decrypted: over 16 MiB", "NOT decrypted: over 16 MiB",
     Naming::kNothing},
    {Outcome::kNoMessage, "NOT read: no PGP message in it", "NOT read: no PGP message in it",
     Naming::kNothing},
    {Outcome::kInterrupted, "NOT read: gpg was interrupted", "NOT read: gpg was interrupted",
     Naming::kNothing},
};

struct KindWords {
  BlockKind kind;
  std::string_view summary;
  std::string_view mark;
};

constexpr KindWords kKindWords[] = {
    {BlockKind::kPublicKey, "a public key (add it with Get a Public Key)", "a public key"},
    {BlockKind::kSecretKey, "a SECRET key, not a message: never pass it on", "a SECRET key"},
};

constexpr std::string_view kNotReached = "not reached";
constexpr std::string_view kNotRead = "not read: see above";

const Words* FindWords(Outcome outcome) {
  for (const Words& entry : kWords) {
    if (entry.outcome == outcome) return &entry;
  }
  return nullptr;
}

const KindWords& FindKindWords(BlockKind kind) {
  for (const KindWords& entry : kKindWords) {
    if (entry.kind == kind) return entry;
  }
  return kKindWords[0];
}

void AddDetail(SummaryText& text, std::string_view first, std::string_view second) {
  if (text.detail_count == kSummaryDetailsMax) return;
  Text<kTextMax>& detail = text.details[text.detail_count++];
  Assign(detail, first);
  Append(detail, second);
}

constexpr std::string_view kValidateNote[] = {
    "A key that is NOT validated may be anyone's, whatever name it gives.",
    "Run its gpg --lsign-key line only when the fingerprint matches the one",
    "its owner tells you by another way (in person, by phone).",
};
constexpr std::string_view kUnjudgedNote[] = {
    "gpg judged no key's validity (as under trust-model always in gpg.conf):",
    "a key may be anyone's, whatever name it gives. Compare its fingerprint",
    "with the one its owner tells you by another way (in person, by phone).",
};

}  // namespace

std::string_view MarkVerdict(const BlockVerdict& verdict) {
  if (verdict.kind != BlockKind::kMessage) return FindKindWords(verdict.kind).mark;
  if (!verdict.taken) return kNotReached;
  const Words* words = FindWords(verdict.outcome);
  return words != nullptr ? words->mark : kNotRead;
}

std::size_t LongestMarkVerdict() {
  std::size_t longest = kNotRead.size() > kNotReached.size() ? kNotRead.size() : kNotReached.size();
  for (const Words& entry : kWords) {
    if (entry.mark.size() > longest) longest = entry.mark.size();
  }
  for (const KindWords& entry : kKindWords) {
    if (entry.mark.size() > longest) longest = entry.mark.size();
  }
  return longest;
}

void DescribeSummary(const BlockVerdict& verdict, SummaryText& text) {
  text.detail_count = 0;
  const Words* words =
      verdict.kind == BlockKind::kMessage && verdict.taken ? FindWords(verdict.outcome) : nullptr;
  if (words == nullptr) {
    Assign(text.verdict, verdict.kind == BlockKind::kMessage ? MarkVerdict(verdict)
                                                             : FindKindWords(verdict.kind).summary);
    return;
  }
  Assign(text.verdict, words->summary);
  const SignatureSeen& signature = verdict.signature;
  switch (words->naming) {
    case Naming::kNothing:
      break;
    case Naming::kSigner:
      Append(text.verdict, View(signature.signer));
      break;
    case Naming::kClaimAndLsign:
      AddDetail(text, "the key calls itself ", View(signature.signer));
      AddDetail(text, "gpg --lsign-key ", View(signature.fingerprint));
      break;
    case Naming::kClaimAndKey:
      AddDetail(text, "the key calls itself ", View(signature.signer));
      AddDetail(text, "fingerprint ", View(signature.fingerprint));
      break;
  }
}

SummaryNote NoteFor(const BlockVerdict& verdict) {
  if (verdict.kind != BlockKind::kMessage || !verdict.taken) return SummaryNote::kNone;
  const Words* words = FindWords(verdict.outcome);
  if (words == nullptr) return SummaryNote::kNone;
  if (words->naming == Naming::kClaimAndLsign) return SummaryNote::kValidate;
  if (words->naming == Naming::kClaimAndKey) return SummaryNote::kNoValidityJudged;
  return SummaryNote::kNone;
}

void ListNoteLines(SummaryNote note, std::string_view (&lines)[3], std::size_t& count) {
  count = 0;
  if (note == SummaryNote::kNone) return;
  const std::string_view(&chosen)[3] =
      note == SummaryNote::kValidate ? kValidateNote : kUnjudgedNote;
  for (std::string_view line : chosen) lines[count++] = line;
}

}  // namespace mw::pgp
