/*
 * Turns the status lines that gpg writes for programs into a verdict on its run. FeedStatus joins
 * bytes into lines, TakeStatusLine finds a line's keyword and marks it as seen, and TakeArguments
 * stores the fields that matter. Once gpg has ended, JudgeRun hands the gathered GpgStatus to the
 * form's own judge, which answers with an outcome and whether the output is worth keeping;
 * DescribeOutcome gives the outcome's words. The state is all in the caller's GpgStatus and
 * StatusReader, and lines must come in gpg's order, since trust and fingerprint lines belong to
 * the signature verdict before them.
 */
#include "pgp/gpg_status.h"

#include <charconv>
#include <iterator>

namespace mw::pgp {
namespace {

// The blank at the end belongs to the prefix, so that the keyword begins right after it.
constexpr std::string_view kPrefix = "[GNUPG:] ";

struct WordName {
  std::string_view name;
  StatusWord word;
};

// A keyword must match whole, and one not listed here is passed over. ERROR shares FAILURE's word
// because both give a place first and an error code second.
constexpr WordName kWordNames[] = {
    {"GOODSIG", StatusWord::kGoodSig},
    {"BADSIG", StatusWord::kBadSig},
    {"EXPSIG", StatusWord::kExpSig},
    {"EXPKEYSIG", StatusWord::kExpKeySig},
    {"REVKEYSIG", StatusWord::kRevKeySig},
    {"ERRSIG", StatusWord::kErrSig},
    {"NO_PUBKEY", StatusWord::kNoPubkey},
    {"NO_SECKEY", StatusWord::kNoSeckey},
    {"ENC_TO", StatusWord::kEncTo},
    {"BEGIN_DECRYPTION", StatusWord::kBeginDecryption},
    {"DECRYPTION_OKAY", StatusWord::kDecryptionOkay},
    {"DECRYPTION_FAILED", StatusWord::kDecryptionFailed},
    {"PLAINTEXT", StatusWord::kPlaintext},
    {"SIG_CREATED", StatusWord::kSigCreated},
    {"END_ENCRYPTION", StatusWord::kEndEncryption},
    {"INV_RECP", StatusWord::kInvRecp},
    {"INV_SGNR", StatusWord::kInvSgnr},
    {"NODATA", StatusWord::kNoData},
    {"UNEXPECTED", StatusWord::kUnexpected},
    {"BAD_PASSPHRASE", StatusWord::kBadPassphrase},
    {"FAILURE", StatusWord::kFailure},
    {"ERROR", StatusWord::kFailure},
    {"IMPORT_OK", StatusWord::kImportOk},
    {"IMPORT_RES", StatusWord::kImportRes},
    {"EXPORTED", StatusWord::kExported},
    {"VALIDSIG", StatusWord::kValidSig},
    {"DECRYPTION_INFO", StatusWord::kDecryptionInfo},
    {"TRUST_UNDEFINED", StatusWord::kTrustUndefined},
    {"TRUST_NEVER", StatusWord::kTrustNever},
    {"TRUST_MARGINAL", StatusWord::kTrustMarginal},
    {"TRUST_FULLY", StatusWord::kTrustFully},
    {"TRUST_ULTIMATE", StatusWord::kTrustUltimate},
    {"KEY_CONSIDERED", StatusWord::kKeyConsidered},
};

struct TrustWord {
  StatusWord word;
  Validity validity;
};

// The TRUST_ lines, which tell how far the key of the signature just reported is valid.
constexpr TrustWord kTrustWords[] = {
    {StatusWord::kTrustUndefined, Validity::kUndefined},
    {StatusWord::kTrustNever, Validity::kNever},
    {StatusWord::kTrustMarginal, Validity::kMarginal},
    {StatusWord::kTrustFully, Validity::kFull},
    {StatusWord::kTrustUltimate, Validity::kUltimate},
};

// gpg error codes (libgpg-error) that a user can cause.
constexpr std::uint32_t kErrorNoPubkey = 9;
// INV_RECP's reasons: the key is not in the ring, or not validated.
constexpr std::uint32_t kRecipientNotFound = 1;
// A reason in an INV_RECP line, compared with `recipient_reason`; the codes after it are
// libgpg-error's again, compared with `status.error`.
constexpr std::uint32_t kRecipientNotTrusted = 10;
constexpr std::uint32_t kErrorBadPassphrase = 11;
constexpr std::uint32_t kErrorNoSeckey = 17;
constexpr std::uint32_t kErrorCancelled = 99;
constexpr std::uint32_t kErrorFullyCancelled = 198;
// The high bits of a code name the component that raised it.
constexpr std::uint32_t kErrorCodeMask = 0xFFFF;

// A word's value is its place in a 32-bit mask, so it must stay below 32: a wider shift is
// undefined. The 32 different words of kWordNames already fill the mask; one more needs a wider
// type here and in `seen`.
std::uint32_t Bit(StatusWord word) {
  return std::uint32_t{1} << static_cast<unsigned>(word);
}

// Splits off the first blank-separated field of `rest`.
std::string_view TakeField(std::string_view& rest) {
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  // A line's last field has no blank after it and runs to the end. On a line that is used up the
  // field comes out empty, which is no error: ReadNumber makes 0 of it.
  std::size_t end = rest.find(' ');
  if (end == std::string_view::npos) end = rest.size();
  std::string_view field = Slice(rest, 0, end);
  rest.remove_prefix(end);
  return field;
}

// Reads the leading digits and ignores what follows them: "12x" gives 12. An empty field, one that
// starts with no digit such as "-", or a number past 64 bits leaves 0. One past 32 bits keeps its
// low half: "4294967297" gives 1.
std::uint32_t ReadNumber(std::string_view field) {
  std::uint64_t value = 0;
  std::from_chars(field.data(), field.data() + field.size(), value);
  return static_cast<std::uint32_t>(value);
}

// The lines that end in the signer's user ID, and ERRSIG, which names none.
bool IsSignatureVerdict(StatusWord word) {
  return word == StatusWord::kGoodSig || word == StatusWord::kBadSig ||
         word == StatusWord::kExpSig || word == StatusWord::kExpKeySig ||
         word == StatusWord::kRevKeySig || word == StatusWord::kErrSig;
}

// How bad a signature is, lowest worst: what a reader most needs to hear of
// a message that carries several.
int RankSignature(const SignatureSeen& signature) {
  struct Rank {
    StatusWord verdict;
    int rank;
  };
  // Rank 3 is left out here for a good signature by a key marked never to be trusted, which the
  // switch below gives: worse than an expired key, not as bad as a revoked one.
  static constexpr Rank kRanks[] = {
      {StatusWord::kBadSig, 0},    {StatusWord::kErrSig, 1}, {StatusWord::kRevKeySig, 2},
      {StatusWord::kExpKeySig, 4}, {StatusWord::kExpSig, 5},
  };
  for (const Rank& entry : kRanks) {
    if (entry.verdict == signature.verdict) return entry.rank;
  }
  // Larger than each real rank, so that the first signature of whatever kind replaces the empty
  // start value.
  if (signature.verdict != StatusWord::kGoodSig) return 100;  // none at all
  switch (signature.validity) {
    case Validity::kNever:
      return 3;
    case Validity::kNone:
      return 6;
    case Validity::kUndefined:
      return 7;
    case Validity::kMarginal:
      return 8;
    case Validity::kFull:
    case Validity::kUltimate:
      break;
  }
  // The best a signature can do, yet still below 100: a fully valid signature speaks before none
  // at all.
  return 9;
}

// The latest signature is worse than all before it (none yet ranks last).
bool IsLatestWorst(const GpgStatus& status) {
  // Strictly less, so of two equally bad signatures the earlier one stays.
  return RankSignature(status.latest) < RankSignature(status.worst);
}

// A new verdict line begins a new signature; the one before is done.
void StartSignature(GpgStatus& status, StatusWord verdict) {
  // The signature before is ranked only now, because the lines after its verdict can still change
  // its rank: a GOODSIG ranks 6 until its TRUST_NEVER makes it 3. Ranking it at its own verdict
  // line would miss that.
  if (IsLatestWorst(status)) status.worst = status.latest;
  status.latest = SignatureSeen{};
  status.latest.verdict = verdict;
}

// Fills the signature that StartSignature has just begun. Each TakeField uses up a field, so the
// calls must keep the order of the line.
void TakeSignatureLine(StatusWord word, std::string_view rest, GpgStatus& status) {
  SignatureSeen& signature = status.latest;
  if (word == StatusWord::kErrSig) {
    // ERRSIG <keyid> <pkalgo> <hashalgo> <class> <time> <rc> [<fingerprint>]
    // A key ID or fingerprint cut short would name another key: none then.
    if (!Assign(signature.fingerprint, TakeField(rest))) Clear(signature.fingerprint);
    // ERRSIG's first field has gone into the fingerprint and is copied from there, so the key ID
    // also stands in as the fingerprint until a real one is found below.
    if (!Assign(signature.key_id, View(signature.fingerprint))) Clear(signature.key_id);
    TakeField(rest);  // the key's algorithm
    signature.hash_algorithm = ReadNumber(TakeField(rest));
    // Passes over the signature's class and time to reach the error code.
    for (int skipped = 0; skipped < 2; ++skipped) TakeField(rest);
    signature.error = ReadNumber(TakeField(rest));
    const std::string_view fingerprint = TakeField(rest);
    // gpg writes "-" where it knows no fingerprint, and may end the line before it. Neither is
    // longer than one character, so the key ID set above then stays.
    if (fingerprint.size() > 1 && !Assign(signature.fingerprint, fingerprint)) {
      Clear(signature.fingerprint);
    }
    return;
  }
  // The other verdict lines give the key ID and then the user ID. That has blanks of its own, so
  // what is left is taken whole and not by fields.
  if (!Assign(signature.key_id, TakeField(rest))) Clear(signature.key_id);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  AssignHead(signature.signer, rest);  // a cut name still names the signer
}

// VALIDSIG's last field is the primary key's fingerprint, which a
// signature by a subkey does not show first.
void TakeValidSignature(std::string_view rest, SignatureSeen& signature) {
  std::string_view last;
  // TakeField skips blanks before it reads, so an empty field can only mean the end of the line.
  // The last one found replaces the fingerprint set before.
  for (std::string_view field = TakeField(rest); !field.empty(); field = TakeField(rest)) {
    last = field;
  }
  if (!Assign(signature.fingerprint, last)) Clear(signature.fingerprint);
}

void TakeImport(std::string_view rest, GpgStatus& status) {
  // The count goes on past the array's end, so that it tells how many keys gpg reported. Whoever
  // walks `imports` must stop at kImportsMax as well as at the count.
  const std::size_t index = status.import_count++;
  if (index >= kImportsMax) return;
  KeyImported& key = status.imports[index];
  key.reasons = ReadNumber(TakeField(rest));
  if (!Assign(key.fingerprint, TakeField(rest))) Clear(key.fingerprint);
}

// Stores what a known line says beyond its keyword. A word with no branch and no entry in
// kTrustWords, such as NO_PUBKEY, stores nothing: its bit in `seen` is all that the judges use.
void TakeArguments(StatusWord word, std::string_view rest, GpgStatus& status) {
  if (word == StatusWord::kFailure) {
    TakeField(rest);  // where it failed
    // Without the mask no code would match: gpg may write 33554531 for a cancel, which is
    // 0x02000063, and its low 16 bits are 99, kErrorCancelled. A later FAILURE or ERROR line
    // replaces the code.
    status.error = ReadNumber(TakeField(rest)) & kErrorCodeMask;
  } else if (word == StatusWord::kImportRes) {
    // The fields go in as they come, so ImportCount's values must follow the order of the line for
    // CountOf to find them. Fields that are not there read as 0.
    for (std::uint32_t& count : status.import_counts) count = ReadNumber(TakeField(rest));
  } else if (word == StatusWord::kImportOk) {
    TakeImport(rest, status);
  } else if (word == StatusWord::kExported) {
    ++status.exported;
  } else if (word == StatusWord::kKeyConsidered) {
    // Counts on past the array as the imports do, so a reader must bound the index by
    // kConsideredMax too.
    const std::size_t index = status.considered_count++;
    // A cut fingerprint would name another key.
    if (index < kConsideredMax && !Assign(status.considered[index], TakeField(rest))) {
      Clear(status.considered[index]);
    }
  } else if (word == StatusWord::kInvRecp) {
    status.recipient_reason = ReadNumber(TakeField(rest));
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    AssignHead(status.refused, rest);  // shown, where a cut name still names it
  } else if (IsSignatureVerdict(word)) {
    // Must come first: it puts the signature before away and empties `latest`, which the next call
    // fills.
    StartSignature(status, word);
    TakeSignatureLine(word, rest, status);
  } else if (word == StatusWord::kDecryptionInfo) {
    // DECRYPTION_INFO <mdc method> <cipher> [<AEAD algorithm>]
    const bool mdc = ReadNumber(TakeField(rest)) != 0;
    TakeField(rest);
    // Protected by either means is enough. "0 9" has no MDC and no third field, which reads as 0,
    // so it is unprotected; "2 9" has an MDC, and "0 9 2" an AEAD algorithm.
    status.unprotected = !mdc && ReadNumber(TakeField(rest)) == 0;
  } else if (word == StatusWord::kValidSig) {
    // VALIDSIG comes after the verdict line of its signature, so it adds to `latest`.
    TakeValidSignature(rest, status.latest);
  } else {
    for (const TrustWord& entry : kTrustWords) {
      if (entry.word == word) status.latest.validity = entry.validity;
    }
  }
}

bool Saw(const GpgStatus& status, StatusWord word) {
  return HasSeen(status, word);
}

// Cancelling one prompt and cancelling the whole operation have separate codes, and mean the same
// to the user.
bool IsCancel(std::uint32_t error) {
  return error == kErrorCancelled || error == kErrorFullyCancelled;
}

// An exit code counts only where the process ended by itself, so `exited` is asked first.
bool ExitedCleanly(const GpgEnd& end) {
  return end.exited && end.exit_code == 0;
}

// Why a signing run made no signature.
Outcome ExplainSigningFailure(const GpgStatus& status) {
  if (Saw(status, StatusWord::kInvSgnr) || status.error == kErrorNoSeckey) {
    return Outcome::kNoSecretKey;
  }
  if (Saw(status, StatusWord::kBadPassphrase) || status.error == kErrorBadPassphrase) {
    return Outcome::kBadPassphrase;
  }
  if (IsCancel(status.error)) return Outcome::kCancelled;
  return Outcome::kGpgFailed;
}

Judgement JudgeClearSign(const GpgStatus& status, const GpgEnd& end) {
  // SIG_CREATED alone is not enough, as gpg can still fail after it; the exit code must agree
  // before the output is kept.
  if (Saw(status, StatusWord::kSigCreated) && ExitedCleanly(end)) return {Outcome::kDone, true};
  return {ExplainSigningFailure(status), false};
}

Judgement JudgeSignEncrypt(const GpgStatus& status, const GpgEnd& end) {
  // The output must be both signed and encrypted, so both lines are required. Failures are then
  // explained recipient first, and a signing cause is looked for only when no recipient was at
  // fault.
  if (Saw(status, StatusWord::kSigCreated) && Saw(status, StatusWord::kEndEncryption) &&
      ExitedCleanly(end)) {
    return {Outcome::kDone, true};
  }
  if (status.recipient_reason == kRecipientNotTrusted) {
    return {Outcome::kRecipientNotValidated, false};
  }
  // The general error code for a missing public key is believed only without an INV_RECP line.
  // Where there is one, its own reason decides, and a reason other than 1 or 10 ends as
  // kBadRecipient below.
  if (status.recipient_reason == kRecipientNotFound ||
      (!Saw(status, StatusWord::kInvRecp) && status.error == kErrorNoPubkey)) {
    return {Outcome::kRecipientNotInRing, false};
  }
  if (Saw(status, StatusWord::kInvRecp)) return {Outcome::kBadRecipient, false};
  return {ExplainSigningFailure(status), false};
}

Judgement JudgeExtractKey(const GpgStatus& status, const GpgEnd& end) {
  // A clean exit does not show that a key was found, so an EXPORTED line and at least one byte of
  // output are asked for too.
  if (status.exported > 0 && end.output_bytes > 0 && ExitedCleanly(end)) {
    return {Outcome::kDone, true};
  }
  return {Outcome::kNothingExported, false};
}

// One of these words is enough, since gpg can stop at different stages: with no secret key, for
// instance, it may never begin to decrypt. A message that is only signed shows none of them.
bool WasEncrypted(const GpgStatus& status) {
  return Saw(status, StatusWord::kEncTo) || Saw(status, StatusWord::kBeginDecryption) ||
         Saw(status, StatusWord::kDecryptionFailed) || Saw(status, StatusWord::kNoSeckey);
}

Outcome ExplainDecryptionFailure(const GpgStatus& status) {
  // Comes first because it is the cause where it holds: with the right key and pass phrase gpg
  // would still refuse.
  if (status.unprotected) return Outcome::kNoIntegrity;
  if (Saw(status, StatusWord::kBadPassphrase) || status.error == kErrorBadPassphrase) {
    return Outcome::kBadPassphrase;
  }
  if (IsCancel(status.error)) return Outcome::kCancelled;
  // Asked after the pass phrase and the cancel, because a message to several people can show
  // NO_SECKEY for the others' keys although the user's own key was there and only its pass phrase
  // was wrong.
  if (Saw(status, StatusWord::kNoSeckey)) return Outcome::kNoKeyToDecrypt;
  return Outcome::kDecryptionFailed;
}

// The switch has no default, so that a compiler can warn when a Validity is added without an
// outcome. kNone is what stays when no TRUST_ line followed the verdict.
[[nodiscard]] Outcome JudgeGoodSignature(Validity validity) {
  switch (validity) {
    case Validity::kNone:
      return Outcome::kGoodUnjudgedKey;
    case Validity::kNever:
      return Outcome::kNeverTrustedKey;
    case Validity::kUndefined:
      return Outcome::kGoodUnvalidatedKey;
    case Validity::kMarginal:
      return Outcome::kGoodMarginalKey;
    case Validity::kFull:
    case Validity::kUltimate:
      break;
  }
  return Outcome::kGoodSignature;
}

// gpg's reason for a signature it could not check (libgpg-error codes).
[[nodiscard]] Outcome JudgeUnchecked(const SignatureSeen& signature) {
  constexpr std::uint32_t kGeneralError = 1;
  constexpr std::uint32_t kPubkeyAlgorithm = 4;
  constexpr std::uint32_t kDigestAlgorithm = 5;
  // OpenPGP's number for the MD5 digest, compared with ERRSIG's digest field. It is no error code,
  // though it equals kGeneralError.
  constexpr std::uint32_t kMd5 = 1;
  switch (signature.error) {
    case kErrorNoPubkey:
      return Outcome::kUncheckedSignature;
    case kPubkeyAlgorithm:
      return Outcome::kUncheckedAlgorithm;
    case kDigestAlgorithm:
      // With error 5 the digest field picks the words: digest 1 gives kUncheckedMd5, digest 2
      // gives kUncheckedDigest.
      return signature.hash_algorithm == kMd5 ? Outcome::kUncheckedMd5 : Outcome::kUncheckedDigest;
    case kGeneralError:
      // A clear signature with MD5 ("signature digest conflict"), as PGP
      // 2.x made them, or with "Hash: MD5", which gpg 2 no longer reads.
      if (signature.hash_algorithm == kMd5) return Outcome::kUncheckedPgp2;
      break;
    default:
      break;
  }
  return Outcome::kUncheckedOther;
}

// Turns one signature into an outcome. ERRSIG goes apart because its error code decides, and
// GOODSIG because its key's validity does; the other verdicts map one to one. A verdict still at
// its start value means that no signature was seen.
Outcome JudgeSignature(const SignatureSeen& signature) {
  if (signature.verdict == StatusWord::kErrSig) return JudgeUnchecked(signature);
  struct VerdictOutcome {
    StatusWord verdict;
    Outcome outcome;
  };
  static constexpr VerdictOutcome kOutcomes[] = {
      {StatusWord::kBadSig, Outcome::kBadSignature},
      {StatusWord::kRevKeySig, Outcome::kRevokedKeySignature},
      {StatusWord::kExpKeySig, Outcome::kExpiredKeySignature},
      {StatusWord::kExpSig, Outcome::kExpiredSignature},
  };
  for (const VerdictOutcome& entry : kOutcomes) {
    if (entry.verdict == signature.verdict) return entry.outcome;
  }
  if (signature.verdict == StatusWord::kGoodSig) return JudgeGoodSignature(signature.validity);
  return Outcome::kUnsigned;
}

// The plain text is kept whenever gpg gave it whole, however the signature
// came out, so that the user can read what a bad signature covers. gpg that
// fails after the text with no signature's verdict read none that stands
// there (a clear signature's armor broken on its way, PGP 2.x's signature
// before its text): that is no unsigned message.
Judgement JudgeDecrypt(const GpgStatus& status, const GpgEnd& end) {
  // Text from an encrypted message is kept only if gpg said that decryption went well and never
  // that it failed: one DECRYPTION_FAILED outweighs a DECRYPTION_OKAY.
  if (WasEncrypted(status) &&
      (!Saw(status, StatusWord::kDecryptionOkay) || Saw(status, StatusWord::kDecryptionFailed))) {
    return {ExplainDecryptionFailure(status), false};
  }
  if (!Saw(status, StatusWord::kPlaintext)) {
    // Tells input with no message in it from a gpg that failed for another reason. Either way
    // there is no text to keep.
    if (Saw(status, StatusWord::kNoData) || Saw(status, StatusWord::kUnexpected)) {
      return {Outcome::kNoMessage, false};
    }
    return {Outcome::kGpgFailed, false};
  }
  const SignatureSeen& speaking = SpeakingSignature(status);
  // The exit code is asked only when no signature spoke, because gpg also exits with an error for
  // a bad or unchecked signature, and those have outcomes of their own. kCount as verdict stands
  // for no signature.
  if (speaking.verdict == StatusWord::kCount && !ExitedCleanly(end)) {
    return {Outcome::kUnreadSignature, true};
  }
  return {JudgeSignature(speaking), true};
}

struct FormJudge {
  PgpForm form;
  Judgement (*judge)(const GpgStatus&, const GpgEnd&);
};

// A new form needs its judge here, or JudgeRun gives it a default Judgement.
constexpr FormJudge kJudges[] = {
    {PgpForm::kClearSign, JudgeClearSign},
    {PgpForm::kSignEncrypt, JudgeSignEncrypt},
    {PgpForm::kExtractKey, JudgeExtractKey},
    {PgpForm::kDecrypt, JudgeDecrypt},
};

struct OutcomeEntry {
  Outcome outcome;
  OutcomeText text;
};

// kGpgFailed must stay last, since DescribeOutcome falls back on the last entry. A text that names
// a subject ends in a blank, so that the name can follow it. kTooLarge's words repeat the size of
// kDecryptedMax, whose static_assert in gpg_run.h guards them.
constexpr OutcomeEntry kOutcomeTexts[] = {
    {Outcome::kDone, {true, "", Subject::kNone}},
    {Outcome::kGoodSignature, {true, "", Subject::kNone}},
    {Outcome::kGoodMarginalKey, {true, "", Subject::kNone}},
    {Outcome::kGoodUnvalidatedKey, {true, "", Subject::kNone}},
    {Outcome::kGoodUnjudgedKey, {true, "", Subject::kNone}},
    {Outcome::kNeverTrustedKey,
     {false, "the signer's key is marked NEVER to be trusted: take it for a forgery",
      Subject::kNone}},
    {Outcome::kUnsigned, {true, "the message carries no signature", Subject::kNone}},
    {Outcome::kBadSignature,
     {false, "BAD signature: the text was changed after it was signed", Subject::kNone}},
    {Outcome::kUncheckedSignature,
     {false, "signature not checked: the signer's public key is not in your key ring",
      Subject::kNone}},
    {Outcome::kUncheckedMd5,
     {false, "signature not checked: made with MD5, which gpg refuses as forgeable",
      Subject::kNone}},
    {Outcome::kUncheckedDigest,
     {false, "signature not checked: gpg refuses the digest algorithm it was made with",
      Subject::kNone}},
    {Outcome::kUncheckedAlgorithm,
     {false, "signature not checked: gpg knows not, or refuses, the signer's key type",
      Subject::kNone}},
    {Outcome::kUncheckedPgp2,
     {false,
      "signature not checked: an MD5 clear signature, as PGP 2.x made them, which",
      Subject::kNone,
      {},
      "GnuPG 2 cannot check"}},
    {Outcome::kUncheckedChangedHead,
     {false, "signature not checked: a header was added to the signed message's head",
      Subject::kNone}},
    {Outcome::kUncheckedOther,
     {false, "signature not checked: gpg could not (see its message above)", Subject::kNone}},
    {Outcome::kUnreadSignature,
     {false, "gpg failed after the text (see above): no signature was checked", Subject::kNone}},
    {Outcome::kExpiredSignature,
     {true, "good signature, but the signature itself has expired", Subject::kNone}},
    {Outcome::kExpiredKeySignature,
     {true, "good signature, but made by a key that has expired", Subject::kNone}},
    {Outcome::kRevokedKeySignature,
     {false, "the signer's key is REVOKED: do not trust this signature, good as it reads",
      Subject::kNone}},
    {Outcome::kNoSecretKey, {false, "no secret key to sign with for user ID ", Subject::kUserId}},
    {Outcome::kBadPassphrase, {false, "wrong pass phrase; nothing was written", Subject::kNone}},
    {Outcome::kCancelled, {false, "cancelled at the pass phrase prompt", Subject::kNone}},
    {Outcome::kBadRecipient, {false, "no usable public key for recipient ", Subject::kRecipient}},
    {Outcome::kRecipientNotInRing,
     {false, "no public key for ", Subject::kRecipient,
      " in your key ring: add it with Get a Public Key"}},
    {Outcome::kRecipientNotValidated,
     {false,
      "nothing was encrypted: a recipient's key is NOT validated. Compare its",
      Subject::kNone,
      {},
      "fingerprint with its owner by another way, then validate it:",
      {},
      "gpg --lsign-key "}},
    {Outcome::kNothingExported, {false, "no public key in your key ring for ", Subject::kUserId}},
    {Outcome::kNoMessage, {false, "no PGP message found in ", Subject::kFile}},
    {Outcome::kNoKeyToDecrypt,
     {false, "cannot decrypt: the message is not for any secret key you hold", Subject::kNone}},
    {Outcome::kDecryptionFailed, {false, "decryption failed", Subject::kNone}},
    {Outcome::kNoIntegrity,
     {false,
      "not decrypted: the message has no integrity protection, so a change on",
      Subject::kNone,
      {},
      "its way would go unseen (gpg.conf's ignore-mdc-error decrypts it anyway)"}},
    {Outcome::kInterrupted, {false, "gpg was interrupted; nothing was written", Subject::kNone}},
    {Outcome::kTooLarge,
     {false,
      "the decrypted text is larger than 16 MiB, more than any mail: gpg was stopped and "
      "nothing was written",
      Subject::kNone}},
    {Outcome::kGpgFailed, {false, "gpg failed (see its message above) on ", Subject::kFile}},
};

}  // namespace

bool HasSeen(const GpgStatus& status, StatusWord word) {
  return (status.seen & Bit(word)) != 0;
}

// `count` is used as an index unchecked, so it must be one of the fields that IMPORT_RES fills.
std::uint32_t CountOf(const GpgStatus& status, ImportCount count) {
  return status.import_counts[static_cast<unsigned>(count)];
}

// `latest` must be weighed here because no later verdict line has moved it into `worst`. For
// BADSIG then GOODSIG, `worst` holds the bad one at rank 0 and speaks; for the reverse order
// `latest` does. The reference points into `status`, and the next status line can change what it
// shows.
const SignatureSeen& SpeakingSignature(const GpgStatus& status) {
  return IsLatestWorst(status) ? status.latest : status.worst;
}

// Lines without the prefix and keywords not in the table leave `status` as it was, so words that a
// newer gpg adds do no harm.
void TakeStatusLine(std::string_view line, GpgStatus& status) {
  if (!line.starts_with(kPrefix)) return;
  line.remove_prefix(kPrefix.size());
  const std::string_view keyword = TakeField(line);
  for (const WordName& entry : kWordNames) {
    if (entry.name != keyword) continue;
    status.seen |= Bit(entry.word);
    TakeArguments(entry.word, line, status);
    return;
  }
}

// The line under way is kept in `reader` between calls, so a line may be split over two reads:
// "[GNUPG:] GOOD" and then "SIG ..." still make one GOODSIG. Use one reader for each stream. Text
// after the last line end is not taken until its line end comes.
void FeedStatus(StatusReader& reader, const char* bytes, std::size_t size, GpgStatus& status) {
  for (std::size_t i = 0; i < size; ++i) {
    if (bytes[i] != '\n') {
      AppendHead(reader.line, bytes[i]);  // a cut tail holds nothing judged
      continue;
    }
    TakeStatusLine(View(reader.line), status);
    // Without this the next line would be added to this one, and its keyword not be found.
    Clear(reader.line);
  }
}

Judgement JudgeRun(PgpForm form, const GpgStatus& status, const GpgEnd& end) {
  // A gpg that did not exit by itself may have stopped at any point, so nothing it reported counts
  // and its output is not kept.
  if (!end.exited) return {Outcome::kInterrupted, false};
  for (const FormJudge& entry : kJudges) {
    if (entry.form == form) return entry.judge(status, end);
  }
  return {};
}

// The reference is into a constant table and stays valid for the whole run of the program. An
// outcome with no entry is described as kGpgFailed.
const OutcomeText& DescribeOutcome(Outcome outcome) {
  for (const OutcomeEntry& entry : kOutcomeTexts) {
    if (entry.outcome == outcome) return entry.text;
  }
  return kOutcomeTexts[std::size(kOutcomeTexts) - 1].text;
}

}  // namespace mw::pgp
