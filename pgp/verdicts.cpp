/*
 * Turns what became of one PGP block into fixed wording: a short mark for the output, a verdict
 * line with details for the terminal, and advice that may follow. One table ties an outcome to its
 * summary, its mark, the way the signer is named and its note, so the three cannot drift apart.
 * Marking, describing and choosing a note all test the block's kind and whether gpg ran on it
 * before they trust the outcome. The note chosen for a block is then looked up for its lines in a
 * second table. Nothing is kept between calls; results go to the caller's own storage.
 */
#include "pgp/verdicts.h"

#include <initializer_list>
#include <iterator>

namespace mw::pgp {
namespace {

// What follows a verdict's fixed words in the summary.
enum class Naming : unsigned char {
  kNothing,
  kSigner,         // the signer's user ID on the same line
  kClaimAndLsign,  // the user ID the key gives, then the line that validates it
  kClaimAndKey,    // the user ID the key gives, then its fingerprint
  kKeyId,          // the key that signed, to get it by
  // The signer's user ID on the same line where the key is validated, and
  // otherwise the user ID the key gives, then its fingerprint: a verdict
  // that is no plain good one names no one by a key that may be anyone's.
  kSignerIfValidated,
};

// One row per outcome. The summary and the naming belong together: a summary that ends in "from "
// has the signer's name put straight after it, so it must go with kSigner and keep its last blank.
struct Words {
  Outcome outcome;
  std::string_view summary;
  std::string_view mark;
  Naming naming;
  // Rows that leave this out ask for no note.
  SummaryNote note = SummaryNote::kNone;
};

// Searched by outcome, so the order of the rows is free. An outcome without a row, such as
// kGpgFailed, is reported with kNotRead and gets no note, so a new outcome needs its row here to
// be told apart.
constexpr Words kWords[] = {
    {Outcome::kGoodSignature, "good signature from ", "good signature", Naming::kSigner},
    {Outcome::kGoodMarginalKey, "good signature, key only MARGINALLY validated",
     "good signature, key MARGINALLY valid", Naming::kClaimAndLsign, SummaryNote::kValidate},
    {Outcome::kGoodUnvalidatedKey, "good signature, but the key is NOT validated",
     "good signature, key NOT validated", Naming::kClaimAndLsign, SummaryNote::kValidate},
    {Outcome::kGoodUnjudgedKey, "good signature, key validity NOT judged by gpg",
     "good signature, key validity NOT judged", Naming::kClaimAndKey,
     SummaryNote::kNoValidityJudged},
    {Outcome::kNeverTrustedKey, "signature by a key marked NEVER to be trusted",
     "NO good signature: a NEVER-trusted key", Naming::kSignerIfValidated},
    {Outcome::kBadSignature, "BAD signature from ", "NO good signature: a BAD one",
     Naming::kSigner},
    {Outcome::kUnsigned, "NO signature", "NO good signature: none", Naming::kNothing},
    {Outcome::kUncheckedSignature, "signature NOT checked: key not in your ring",
     "NO good signature: not checked", Naming::kKeyId},
    {Outcome::kUncheckedMd5, "signature NOT checked: MD5, which gpg refuses",
     "NO good signature: MD5, refused", Naming::kNothing, SummaryNote::kWeakDigest},
    {Outcome::kUncheckedDigest, "signature NOT checked: gpg refuses its digest",
     "NO good signature: digest refused", Naming::kNothing},
    {Outcome::kUncheckedAlgorithm, "signature NOT checked: a key type gpg refuses",
     "NO good signature: key type refused", Naming::kNothing},
    {Outcome::kUncheckedPgp2, "signature NOT checked: PGP 2.x style, with MD5",
     "NO good signature: PGP 2.x, unchecked", Naming::kKeyId, SummaryNote::kPgp2},
    {Outcome::kUncheckedChangedHead, "signature NOT checked: a header was added to it",
     "NO good signature: header added", Naming::kNothing},
    {Outcome::kUncheckedOther, "signature NOT checked: see gpg's message above",
     "NO good signature: not checked", Naming::kNothing},
    {Outcome::kUnreadSignature, "NO signature checked: gpg failed, see above",
     "NO good signature: gpg failed", Naming::kNothing},
    {Outcome::kExpiredSignature, "good but EXPIRED signature", "NO good signature: an expired one",
     Naming::kSignerIfValidated},
    {Outcome::kExpiredKeySignature, "good signature by an EXPIRED key",
     "NO good signature: by an expired key", Naming::kSignerIfValidated},
    {Outcome::kRevokedKeySignature, "signature by a REVOKED key",
     "NO good signature: by a revoked key", Naming::kSignerIfValidated},
    // Blocks that gave no text: their marks stand in the head alone.
    {Outcome::kNoKeyToDecrypt, "NOT decrypted: not for your keys",
     "NOT decrypted: not for your keys", Naming::kNothing},
    {Outcome::kBadPassphrase, "NOT decrypted: wrong pass phrase",
     "NOT decrypted: wrong pass phrase", Naming::kNothing},
    {Outcome::kCancelled, "NOT decrypted: cancelled", "NOT decrypted: cancelled", Naming::kNothing},
    {Outcome::kDecryptionFailed, "NOT decrypted: decryption failed",
     "NOT decrypted: decryption failed", Naming::kNothing},
    {Outcome::kNoIntegrity, "NOT decrypted: no integrity protection",
     "NOT decrypted: no integrity protection", Naming::kNothing, SummaryNote::kNoIntegrity},
    {Outcome::kTooLarge, "NOT decrypted: over 16 MiB", "NOT decrypted: over 16 MiB",
     Naming::kNothing},
    {Outcome::kNoMessage, "NOT read: no PGP message in it", "NOT read: no PGP message in it",
     Naming::kNothing},
    {Outcome::kInterrupted, "NOT read: gpg was interrupted", "NOT read: gpg was interrupted",
     Naming::kNothing},
};

// Wording for blocks that hold a key instead of a message; it depends on the kind alone, never on
// an outcome or a signature.
struct KindWords {
  BlockKind kind;
  std::string_view summary;
  std::string_view mark;
};

constexpr KindWords kKindWords[] = {
    {BlockKind::kPublicKey, "a public key (add it with Get a Public Key)", "a public key"},
    {BlockKind::kKnownKey, "a public key, in your key ring already", "a public key, in your ring"},
    {BlockKind::kSecretKey, "a SECRET key, not a message: never pass it on", "a SECRET key"},
};

// For a message block that gpg was not run on; its outcome then still means nothing and is not
// looked up.
constexpr std::string_view kNotReached = "not reached";
// For a message gpg did run on, but whose outcome has no row in kWords.
constexpr std::string_view kNotRead = "not read: see above";

// Null is an expected answer, not an error: callers must test for it and fall back to kNotRead or
// to no note.
const Words* FindWords(Outcome outcome) {
  for (const Words& entry : kWords) {
    if (entry.outcome == outcome) return &entry;
  }
  return nullptr;
}

// kMessage has no row and would come back as the public key's words, so callers rule it out first.
const KindWords& FindKindWords(BlockKind kind) {
  for (const KindWords& entry : kKindWords) {
    if (entry.kind == kind) return entry;
  }
  return kKindWords[0];
}

// Shown: words and numbers, which fit, and a name, a cut one of which still
// names its owner.
void AddDetail(SummaryText& text, std::initializer_list<std::string_view> pieces) {
  // A detail too many is dropped without a sign. The five places are just enough: naming adds at
  // most two lines and the armor at most three, so a further kind of detail needs
  // kSummaryDetailsMax raised.
  if (text.detail_count == kSummaryDetailsMax) return;
  Text<kTextMax>& detail = text.details[text.detail_count++];
  Clear(detail);
  for (std::string_view piece : pieces) AppendHead(detail, piece);
}

// Each note fills all three lines, the size of the array ListNoteLines writes to.
struct NoteLines {
  SummaryNote note;
  std::string_view lines[3];
};

// A note may have one row at most: ListNoteLines goes on after a match, and a second row for the
// same note would write past the caller's three lines.
constexpr NoteLines kNotes[] = {
    {SummaryNote::kValidate,
     {"A key that is NOT validated may be anyone's, whatever name it gives.",
      "Run its gpg --lsign-key line only when the fingerprint matches the one",
      "its owner tells you by another way (in person, by phone)."}},
    {SummaryNote::kNoValidityJudged,
     {"gpg judged no key's validity (as under trust-model always in gpg.conf):",
      "a key may be anyone's, whatever name it gives. Compare its fingerprint",
      "with the one its owner tells you by another way (in person, by phone)."}},
    {SummaryNote::kWeakDigest,
     {"MD5 signatures can be forged. gpg.conf's allow-weak-digest-algos makes gpg",
      "check them again, but then a forged one passes as good as a real one: ask",
      "the sender to sign with a newer program instead."}},
    {SummaryNote::kPgp2,
     {"GnuPG 2 checks no MD5 clear signature, as PGP 2.x made them, and takes no",
      "PGP 2.x key, even with allow-weak-digest-algos. gpg1 (Debian's gnupg1)",
      "still checks them, with the signer's key added there; MD5 can be forged."}},
    {SummaryNote::kNoIntegrity,
     {"A message without integrity protection (PGP 2.x's, gpg1 --rfc1991's) can",
      "be changed on its way unseen. gpg.conf's ignore-mdc-error decrypts it all",
      "the same, and a changed one too: ask the sender for a newer program."}},
};

// What the block's armor and encryption add, whatever its signature.
void AddArmorDetails(const BlockVerdict& verdict, SummaryText& text) {
  if (verdict.unprotected) {
    AddDetail(text, {"NOT integrity protected: it may have been changed on its way"});
  }
  // Two buffers, because the last detail below holds two numbers at once. The first can be used
  // again there, as AddDetail has by then copied its digits into the text.
  char first[kDecimalMax];
  char second[kDecimalMax];
  if (verdict.changed_head_line > 0) {
    AddDetail(text, {"line ", FormatDecimal(verdict.changed_head_line, first),
                     " of its head is no Hash: line: a header added after signing"});
  }
  if (verdict.unsigned_lines > 0) {
    AddDetail(
        text,
        {FormatDecimal(verdict.unsigned_lines, first),
         verdict.unsigned_lines == 1 ? " line of its armor is" : " lines of its armor are",
         " NOT signed (the first: line ", FormatDecimal(verdict.first_unsigned_line, second), ")"});
  }
}

}  // namespace

std::string_view MarkVerdict(const BlockVerdict& verdict) {
  // The kind comes first, so a key block is named as a key even when `taken` is false.
  if (verdict.kind != BlockKind::kMessage) return FindKindWords(verdict.kind).mark;
  if (!verdict.taken) return kNotReached;
  const Words* words = FindWords(verdict.outcome);
  return words != nullptr ? words->mark : kNotRead;
}

// Goes through the same tables and constants MarkVerdict answers from, so a longer mark added to a
// table is counted by itself. At present the longest is "good signature, key validity NOT judged",
// 39 bytes. A fixed answer kept outside the tables has to join the comparison on the first line.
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
  // The caller may pass a text used for an earlier block; setting the count to zero is enough,
  // since AddDetail clears each place as it takes it.
  text.detail_count = 0;
  // Null here covers three cases: a key block, a message not reached, and a message whose outcome
  // has no row.
  const Words* words =
      verdict.kind == BlockKind::kMessage && verdict.taken ? FindWords(verdict.outcome) : nullptr;
  if (words == nullptr) {
    AssignHead(text.verdict, verdict.kind == BlockKind::kMessage
                                 ? MarkVerdict(verdict)
                                 : FindKindWords(verdict.kind).summary);
    // Even with an outcome that has no words, what the armor showed is still told, but not for key
    // blocks or messages not reached.
    if (verdict.kind == BlockKind::kMessage && verdict.taken) AddArmorDetails(verdict, text);
    return;
  }
  AssignHead(text.verdict, words->summary);
  const SignatureSeen& signature = verdict.signature;
  switch (words->naming) {
    case Naming::kNothing:
      break;
    case Naming::kSigner:
      AppendHead(text.verdict, View(signature.signer));  // a cut name still names the signer
      break;
    case Naming::kClaimAndLsign:
      // The name is worded as the key's own claim, since nothing has fully vouched for it; the
      // next detail gives the full command that would sign the key.
      AddDetail(text, {"the key calls itself ", View(signature.signer)});
      AddDetail(text, {"gpg --lsign-key ", View(signature.fingerprint)});
      break;
    case Naming::kClaimAndKey:
      AddDetail(text, {"the key calls itself ", View(signature.signer)});
      AddDetail(text, {"fingerprint ", View(signature.fingerprint)});
      break;
    case Naming::kKeyId:
      AddDetail(text, {"signed by key ", View(signature.fingerprint)});
      break;
    case Naming::kSignerIfValidated:
      // Marginal validity is not enough here. An expired signature by a fully valid key reads
      // "good but EXPIRED signature from" and the name; by a marginal one the verdict stays bare
      // and the name moves to a detail as a claim.
      if (signature.validity == Validity::kFull || signature.validity == Validity::kUltimate) {
        // Unlike the kSigner summaries, these end without "from ", so that they also read well
        // when no name follows.
        AppendHead(text.verdict, " from ");
        AppendHead(text.verdict, View(signature.signer));  // a cut name still names the signer
        break;
      }
      AddDetail(text, {"the key calls itself ", View(signature.signer)});
      // gpg names the key by its fingerprint in VALIDSIG, else by the key ID
      // of the verdict's own line.
      if (signature.fingerprint.length > 0) {
        AddDetail(text, {"fingerprint ", View(signature.fingerprint)});
      } else {
        AddDetail(text, {"key ID ", View(signature.key_id)});
      }
      break;
  }
  // Comes after the naming, so the details about the signer stand before those about the armor.
  AddArmorDetails(verdict, text);
}

SummaryNote NoteFor(const BlockVerdict& verdict) {
  // Without this test a block gpg never ran on could bring up a note from an outcome that was
  // never set.
  if (verdict.kind != BlockKind::kMessage || !verdict.taken) return SummaryNote::kNone;
  const Words* words = FindWords(verdict.outcome);
  return words != nullptr ? words->note : SummaryNote::kNone;
}

void ListNoteLines(SummaryNote note, std::string_view (&lines)[3], std::size_t& count) {
  // Stays zero for a note without a row, such as kNone; otherwise it ends at three. Entries of
  // `lines` past the count are left as they were.
  count = 0;
  for (const NoteLines& entry : kNotes) {
    if (entry.note != note) continue;
    for (std::string_view line : entry.lines) lines[count++] = line;
  }
}

}  // namespace mw::pgp
