// gpg's --status-fd lines, and what a run of each form came to. gpg's exit
// code alone does not tell a good signature from a bad one, nor a key that
// was exported from none at all, so every run is judged by these lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pgp/pgp_command.h"
#include "platform/text.h"

namespace mw::pgp {

enum class StatusWord : unsigned char {
  kGoodSig,
  kBadSig,
  kExpSig,     // a good signature that has itself expired
  kExpKeySig,  // a good signature by a key that has expired
  kRevKeySig,  // a good signature by a revoked key
  kErrSig,
  kNoPubkey,
  kNoSeckey,
  kEncTo,
  kBeginDecryption,
  kDecryptionOkay,
  kDecryptionFailed,
  kPlaintext,
  kSigCreated,
  kEndEncryption,
  kInvRecp,
  kInvSgnr,
  kNoData,
  kUnexpected,
  kBadPassphrase,
  kFailure,
  kImportOk,
  kImportRes,
  kExported,
  kValidSig,
  kDecryptionInfo,
  kTrustUndefined,
  kTrustNever,
  kTrustMarginal,
  kTrustFully,
  kTrustUltimate,
  kKeyConsidered,
  kCount,
};

// What gpg's TRUST_* line after a signature said of the signer's key: how
// sure the key ring is that the key belongs to the name it carries. kNone:
// no such line (gpg.conf's trust-model always judges none).
enum class Validity : unsigned char {
  kNone,
  kNever,
  kUndefined,
  kMarginal,
  kFull,
  kUltimate,
};

// One signature as its status lines describe it.
struct SignatureSeen {
  StatusWord verdict = StatusWord::kCount;  // kCount: none yet
  Validity validity = Validity::kNone;
  Text<kTextMax> signer;             // the user ID its verdict line names
  Text<16> key_id;                   // the long key ID its verdict line names
  Text<64> fingerprint;              // the signer's primary key, from VALIDSIG or ERRSIG
  std::uint32_t error = 0;           // ERRSIG's reason
  std::uint32_t hash_algorithm = 0;  // ERRSIG's, by its OpenPGP number: 1 MD5
};

// IMPORT_RES's counts, in its order.
enum class ImportCount : unsigned char {
  kProcessed,
  kWithoutUserId,
  kImported,
  kImportedRsa,
  kUnchanged,
  kNewUserIds,
  kNewSubkeys,
  kNewSignatures,
  kNewRevocations,
  kSecretRead,
  kSecretImported,
  kSecretUnchanged,
  kSkippedNew,
  kNotImported,
  kSkippedPgp2,
  kCount,
};

// IMPORT_OK: one key gpg took, and what of it was new.
struct KeyImported {
  std::uint32_t reasons = 0;  // 0 unchanged; 1 new key; 2 user IDs; 4 signatures; 8 subkeys
  Text<64> fingerprint;
};
inline constexpr std::size_t kImportsMax = 8;
// The keys an encryption's lookups may name, gpg 2.2 naming each twice:
// each of eight recipients' and the signer's.
inline constexpr std::size_t kConsideredMax = 18;

struct GpgStatus {
  std::uint32_t seen = 0;      // one bit per StatusWord
  std::uint32_t error = 0;     // gpg's error code from the last FAILURE or ERROR line
  std::uint32_t exported = 0;  // EXPORTED lines
  std::uint32_t import_counts[static_cast<unsigned>(ImportCount::kCount)] = {};
  KeyImported imports[kImportsMax];
  std::size_t import_count = 0;        // IMPORT_OK lines, past kImportsMax too
  std::uint32_t recipient_reason = 0;  // why INV_RECP refused a recipient
  Text<kTextMax> refused;              // the recipient it refused, as gpg was given it
  // DECRYPTION_INFO's: the message had no integrity protection (no MDC, no
  // AEAD), as PGP 2.x and gpg1 --rfc1991 sent them.
  bool unprotected = false;
  // KEY_CONSIDERED: the primary keys gpg looked at for the names it was
  // given, by their fingerprints.
  Text<64> considered[kConsideredMax];
  std::size_t considered_count = 0;  // past kConsideredMax too
  // Of several signatures the worst speaks: `worst` holds the worst of
  // those before `latest`, whose lines may still be coming.
  SignatureSeen worst;
  SignatureSeen latest;
};
static_assert(static_cast<unsigned>(StatusWord::kCount) <= 32, "the words fit the bit set");

[[nodiscard]] bool HasSeen(const GpgStatus& status, StatusWord word);
[[nodiscard]] std::uint32_t CountOf(const GpgStatus& status, ImportCount count);
// The signature that speaks for the run: the worst of them, a BAD one before
// an unchecked one before a good one by a key not validated.
[[nodiscard]] const SignatureSeen& SpeakingSignature(const GpgStatus& status);

// One line without its line end, e.g. "[GNUPG:] GOODSIG 1234 Alice".
void TakeStatusLine(std::string_view line, GpgStatus& status);

// Gathers lines from the pipe's chunks. Only a line's head matters, so a
// longer line keeps its first bytes and drops the rest.
struct StatusReader {
  Text<kTextMax> line;
};
void FeedStatus(StatusReader& reader, const char* bytes, std::size_t size, GpgStatus& status);

// How gpg ended, as the front saw it.
struct GpgEnd {
  bool exited = false;  // false: killed by a signal, e.g. Ctrl-C
  int exit_code = -1;
  std::size_t output_bytes = 0;
};

enum class Outcome : unsigned char {
  kDone,
  kGoodSignature,       // by a key validated fully or ultimately
  kGoodMarginalKey,     // by a key only marginally validated
  kGoodUnvalidatedKey,  // by a key not validated
  kGoodUnjudgedKey,     // gpg judged no validity
  kNeverTrustedKey,     // by a key marked never to be trusted
  kUnsigned,
  kBadSignature,
  kUncheckedSignature,    // the signer's key is not in the ring
  kUncheckedMd5,          // made with MD5, which gpg refuses
  kUncheckedDigest,       // made with another digest gpg refuses
  kUncheckedAlgorithm,    // a key algorithm gpg does not know, or refuses
  kUncheckedPgp2,         // an MD5 clear signature, as PGP 2.x made them
  kUncheckedChangedHead,  // a header added to a signed message's head
  kUncheckedOther,        // gpg could not check it, for another reason
  kUnreadSignature,       // gpg gave the text, then failed with no signature's verdict
  kExpiredSignature,
  kExpiredKeySignature,
  kRevokedKeySignature,
  kNoSecretKey,
  kBadPassphrase,
  kCancelled,
  kBadRecipient,
  kRecipientNotInRing,
  kRecipientNotValidated,
  kNothingExported,
  kNoMessage,
  kNoKeyToDecrypt,
  kDecryptionFailed,
  kNoIntegrity,  // failed for want of integrity protection
  kInterrupted,
  kTooLarge,
  kGpgFailed,
};

struct Judgement {
  Outcome outcome = Outcome::kGpgFailed;
  bool keep_output = false;  // the output is complete and may replace the old one
};

[[nodiscard]] Judgement JudgeRun(PgpForm form, const GpgStatus& status, const GpgEnd& end);

// What the line on the terminal names after the outcome's text.
enum class Subject : unsigned char { kNone, kFile, kUserId, kRecipient };

struct OutcomeText {
  bool success;           // the exit code is 0
  std::string_view text;  // empty: gpg's own report says it all
  Subject subject;
  std::string_view after = {};  // what the line says after its subject
  std::string_view hint = {};   // a second line about the same subject, if any
  std::string_view hint_end = {};
  std::string_view command = {};  // a third line, indented: a command for the run's key
};
const OutcomeText& DescribeOutcome(Outcome outcome);

}  // namespace mw::pgp
