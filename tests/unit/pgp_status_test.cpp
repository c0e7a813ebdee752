// Judging gpg runs by their status lines rather than their exit codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pgp/gpg_status.h"
#include "pgp/key_listing.h"
#include "tests/support/case_name.h"

namespace {

using mw::pgp::GpgEnd;
using mw::pgp::GpgStatus;
using mw::pgp::JudgeRun;
using mw::pgp::Outcome;
using mw::pgp::PgpForm;

// Reads `lines` as the whole status output of one run, with a fresh reader and status, so no case
// sees another's lines. The default piece is a test in itself: the prefix "[GNUPG:]" has 8 bytes
// and a piece has 7, so no status line arrives in one call and the reader must keep the unfinished
// line between calls.
GpgStatus ReadStatus(const std::string& lines, std::size_t chunk = 7) {
  mw::pgp::StatusReader reader;
  GpgStatus status;
  for (std::size_t done = 0; done < lines.size(); done += chunk) {
    mw::pgp::FeedStatus(reader, lines.data() + done, std::min(chunk, lines.size() - done), status);
  }
  return status;
}

// The second value is the exit code. A killed run has none and carries false and -1, which has to
// outweigh whatever its status lines said.
constexpr GpgEnd kExit0{true, 0, 100};
constexpr GpgEnd kExit1{true, 1, 100};
constexpr GpgEnd kExit2{true, 2, 0};
constexpr GpgEnd kKilled{false, -1, 0};

// One run as JudgeRun sees it. A case needs form, lines and end together, since SIG_CREATED alone
// settles nothing: with exit 0 it is kDone for a clear signature, with exit 2 it is kGpgFailed,
// and where encryption was asked for too it is kGpgFailed even with exit 0.
struct JudgeCase {
  const char* what;
  PgpForm form;
  const char* lines;  // as gpg 2.2 writes them
  GpgEnd end;
  Outcome outcome;
  // Checked apart from the outcome, because the two do not go hand in hand: a bad or unchecked
  // signature keeps its text, while a failed decryption or an interrupted run drops it.
  bool keep_output;
};

// For a signing or encryption that ends with exit 2, the status lines have to tell the causes
// apart. The first number of INV_RECP decides: 1 is a recipient not in the ring, 10 one not
// validated, 0 one that cannot be used, though the last two both end in FAILURE 53. With no
// INV_RECP at all, FAILURE 9 still gives kRecipientNotInRing.
class JudgeTest : public testing::TestWithParam<JudgeCase> {};

// The kDecrypt cases also fix which line wins when several are there. Of two signatures the worse
// one speaks: bad over good or expired, revoked over good, and not validated over validated in
// either order. A good signature thus never covers for another. In a failed decryption the cause
// wins over the bare DECRYPTION_FAILED: NO_SECKEY gives kNoKeyToDecrypt, and pkdecrypt_failed 11
// gives kBadPassphrase.
TEST_P(JudgeTest, NamesWhatTheRunCameTo) {
  const JudgeCase& c = GetParam();
  // Lines and end go in together, since either can overrule the other: BADSIG makes kBadSignature
  // of an exit 0, and a killed run is kInterrupted even after GOODSIG.
  const mw::pgp::Judgement judgement = JudgeRun(c.form, ReadStatus(c.lines), c.end);
  EXPECT_EQ(judgement.outcome, c.outcome) << c.what;
  EXPECT_EQ(judgement.keep_output, c.keep_output) << c.what;
}

// The large FAILURE numbers are libgpg-error values, with the error code in the low 16 bits and
// its source above them. 67108875 is 4 * 16777216 + 11, so its code is 11, the same that
// pkdecrypt_failed gives bare, and both come to kBadPassphrase. 83886179 is 5 * 16777216 + 99,
// code 99, which comes to kCancelled. Comparing the whole number would miss a code that came from
// another source.
INSTANTIATE_TEST_SUITE_P(
    Runs, JudgeTest,
    testing::Values(
        JudgeCase{"signed", PgpForm::kClearSign,
                  "[GNUPG:] KEY_CONSIDERED 2F0E 2\n[GNUPG:] BEGIN_SIGNING H8\n"
                  "[GNUPG:] SIG_CREATED C 22 8 01 1797944043 2F0E\n",
                  kExit0, Outcome::kDone, true},
        JudgeCase{"signed but gpg failed after", PgpForm::kClearSign,
                  "[GNUPG:] SIG_CREATED C 22 8 01 1797944043 2F0E\n", kExit2, Outcome::kGpgFailed,
                  false},
        JudgeCase{"no secret key", PgpForm::kClearSign,
                  "[GNUPG:] INV_SGNR 9 nobody\n[GNUPG:] FAILURE sign 17\n", kExit2,
                  Outcome::kNoSecretKey, false},
        JudgeCase{"wrong pass phrase", PgpForm::kClearSign,
                  "[GNUPG:] NEED_PASSPHRASE DE41 DE41 22 0\n[GNUPG:] FAILURE sign 67108875\n",
                  kExit2, Outcome::kBadPassphrase, false},
        JudgeCase{"cancelled at pinentry", PgpForm::kClearSign,
                  "[GNUPG:] PINENTRY_LAUNCHED 1 curses\n[GNUPG:] FAILURE sign 83886179\n", kExit2,
                  Outcome::kCancelled, false},
        JudgeCase{"interrupted", PgpForm::kClearSign, "[GNUPG:] BEGIN_SIGNING H8\n", kKilled,
                  Outcome::kInterrupted, false},
        JudgeCase{"encrypted", PgpForm::kSignEncrypt,
                  "[GNUPG:] SIG_CREATED S 22 10 00 1 2F0E\n[GNUPG:] BEGIN_ENCRYPTION 2 9\n"
                  "[GNUPG:] END_ENCRYPTION\n",
                  kExit0, Outcome::kDone, true},
        JudgeCase{"signed, not encrypted", PgpForm::kSignEncrypt,
                  "[GNUPG:] SIG_CREATED S 22 10 00 1 2F0E\n", kExit0, Outcome::kGpgFailed, false},
        JudgeCase{"recipient not in the ring", PgpForm::kSignEncrypt,
                  "[GNUPG:] INV_RECP 1 nobody\n[GNUPG:] FAILURE sign-encrypt 9\n", kExit2,
                  Outcome::kRecipientNotInRing, false},
        JudgeCase{"no public key, said by the error alone", PgpForm::kSignEncrypt,
                  "[GNUPG:] FAILURE sign-encrypt 9\n", kExit2, Outcome::kRecipientNotInRing, false},
        JudgeCase{"recipient's key declined as not validated", PgpForm::kSignEncrypt,
                  "[GNUPG:] USERID_HINT 62B3 Bob <bob@example.org>\n"
                  "[GNUPG:] INV_RECP 10 bob@example.org\n[GNUPG:] FAILURE sign-encrypt 53\n",
                  kExit2, Outcome::kRecipientNotValidated, false},
        JudgeCase{"recipient's key cannot encrypt", PgpForm::kSignEncrypt,
                  "[GNUPG:] INV_RECP 0 sign-only@example.org\n"
                  "[GNUPG:] FAILURE sign-encrypt 53\n",
                  kExit2, Outcome::kBadRecipient, false},
        JudgeCase{"no key to sign the encryption", PgpForm::kSignEncrypt,
                  "[GNUPG:] INV_SGNR 9 nobody\n[GNUPG:] FAILURE sign-encrypt 17\n", kExit2,
                  Outcome::kNoSecretKey, false},
        JudgeCase{"exported", PgpForm::kExtractKey,
                  "[GNUPG:] EXPORTED 2F0EBD\n[GNUPG:] EXPORT_RES 1 0 1\n", kExit0, Outcome::kDone,
                  true},
        JudgeCase{"unknown ID exits 0 with nothing", PgpForm::kExtractKey,
                  "[GNUPG:] EXPORT_RES 0 0 0\n", GpgEnd{true, 0, 0}, Outcome::kNothingExported,
                  false},
        JudgeCase{"good clear signature by a validated key", PgpForm::kDecrypt,
                  "[GNUPG:] PLAINTEXT 74 0 \n[GNUPG:] NEWSIG alice@example.org\n"
                  "[GNUPG:] GOODSIG CCF5 Alice Example <alice@example.org>\n"
                  "[GNUPG:] VALIDSIG 2F0E 2026-12-22\n[GNUPG:] TRUST_FULLY 0 pgp\n",
                  kExit0, Outcome::kGoodSignature, true},
        JudgeCase{"good signature by one's own key", PgpForm::kDecrypt,
                  "[GNUPG:] PLAINTEXT 74 0 \n[GNUPG:] GOODSIG CCF5 Alice\n"
                  "[GNUPG:] TRUST_ULTIMATE 0 pgp\n",
                  kExit0, Outcome::kGoodSignature, true},
        JudgeCase{"good signature by a key not validated", PgpForm::kDecrypt,
                  "[GNUPG:] PLAINTEXT 74 0 \n[GNUPG:] NEWSIG\n"
                  "[GNUPG:] GOODSIG 7933 Bob Friend <bob@example.org>\n"
                  "[GNUPG:] VALIDSIG 4327 2027-01-04 1799053833 0 4 0 22 8 01 4327\n"
                  "[GNUPG:] KEY_CONSIDERED 4327 0\n[GNUPG:] TRUST_UNDEFINED 0 pgp\n",
                  kExit0, Outcome::kGoodUnvalidatedKey, true},
        JudgeCase{"good signature by a key only marginally valid", PgpForm::kDecrypt,
                  "[GNUPG:] PLAINTEXT 74 0 \n[GNUPG:] GOODSIG 7933 Bob\n"
                  "[GNUPG:] TRUST_MARGINAL 0 pgp\n",
                  kExit0, Outcome::kGoodMarginalKey, true},
        JudgeCase{"good signature, no validity judged (trust-model always)", PgpForm::kDecrypt,
                  "[GNUPG:] PLAINTEXT 74 0 \n[GNUPG:] GOODSIG 7933 Bob\n"
                  "[GNUPG:] VALIDSIG 4327 2027-01-04 1799053833 0 4 0 22 8 01 4327\n",
                  kExit0, Outcome::kGoodUnjudgedKey, true},
        JudgeCase{"good signature by a key never to be trusted", PgpForm::kDecrypt,
                  "[GNUPG:] PLAINTEXT 74 0 \n[GNUPG:] GOODSIG 7933 Bob\n"
                  "[GNUPG:] TRUST_NEVER 0 pgp\n",
                  kExit1, Outcome::kNeverTrustedKey, true},
        JudgeCase{"a validated signature and one not validated: the second speaks",
                  PgpForm::kDecrypt,
                  "[GNUPG:] PLAINTEXT 74 0 \n[GNUPG:] NEWSIG\n[GNUPG:] GOODSIG 1234 Bob\n"
                  "[GNUPG:] TRUST_FULLY 0 pgp\n[GNUPG:] NEWSIG\n[GNUPG:] GOODSIG 7933 Mallory\n"
                  "[GNUPG:] TRUST_UNDEFINED 0 pgp\n",
                  kExit0, Outcome::kGoodUnvalidatedKey, true},
        JudgeCase{"one not validated before a validated one: the first speaks", PgpForm::kDecrypt,
                  "[GNUPG:] PLAINTEXT 74 0 \n[GNUPG:] GOODSIG 7933 Mallory\n"
                  "[GNUPG:] TRUST_UNDEFINED 0 pgp\n[GNUPG:] GOODSIG 1234 Bob\n"
                  "[GNUPG:] TRUST_FULLY 0 pgp\n",
                  kExit0, Outcome::kGoodUnvalidatedKey, true},
        JudgeCase{"bad clear signature", PgpForm::kDecrypt,
                  "[GNUPG:] PLAINTEXT 74 0 \n[GNUPG:] BADSIG CCF5 Alice\n", kExit1,
                  Outcome::kBadSignature, true},
        JudgeCase{"a good and a bad signature, exit 0", PgpForm::kDecrypt,
                  "[GNUPG:] PLAINTEXT 74 0 \n[GNUPG:] GOODSIG CCF5 Alice\n"
                  "[GNUPG:] BADSIG CCF5 Alice\n",
                  kExit0, Outcome::kBadSignature, true},
        JudgeCase{"good signature by an expired key", PgpForm::kDecrypt,
                  "[GNUPG:] PLAINTEXT 74 0 \n[GNUPG:] NEWSIG\n[GNUPG:] KEYEXPIRED 1577923200\n"
                  "[GNUPG:] KEY_CONSIDERED 2F0E 0\n[GNUPG:] EXPKEYSIG CCF5 Old <old@example.org>\n"
                  "[GNUPG:] VALIDSIG 2F0E 2020-01-01\n",
                  kExit0, Outcome::kExpiredKeySignature, true},
        JudgeCase{"good signature that has expired", PgpForm::kDecrypt,
                  "[GNUPG:] PLAINTEXT 74 0 \n[GNUPG:] NEWSIG\n[GNUPG:] SIGEXPIRED deprecated\n"
                  "[GNUPG:] EXPSIG CCF5 Alice\n",
                  kExit0, Outcome::kExpiredSignature, true},
        JudgeCase{"good signature by a revoked key", PgpForm::kDecrypt,
                  "[GNUPG:] PLAINTEXT 74 0 \n[GNUPG:] NEWSIG\n[GNUPG:] KEYREVOKED\n"
                  "[GNUPG:] REVKEYSIG CCF5 Alice\n[GNUPG:] VALIDSIG 2F0E 2026-12-22\n",
                  kExit0, Outcome::kRevokedKeySignature, true},
        JudgeCase{"a revoked signer and a good one", PgpForm::kDecrypt,
                  "[GNUPG:] PLAINTEXT 74 0 \n[GNUPG:] GOODSIG 1234 Bob\n"
                  "[GNUPG:] REVKEYSIG CCF5 Alice\n",
                  kExit0, Outcome::kRevokedKeySignature, true},
        JudgeCase{"a bad signature outweighs an expired one", PgpForm::kDecrypt,
                  "[GNUPG:] PLAINTEXT 74 0 \n[GNUPG:] EXPKEYSIG 1234 Bob\n"
                  "[GNUPG:] BADSIG CCF5 Alice\n",
                  kExit1, Outcome::kBadSignature, true},
        JudgeCase{"signer unknown", PgpForm::kDecrypt,
                  "[GNUPG:] PLAINTEXT 74 0 \n[GNUPG:] ERRSIG CCF5 22 8 01 1 9 2F0E\n"
                  "[GNUPG:] NO_PUBKEY CCF5\n",
                  kExit2, Outcome::kUncheckedSignature, true},
        JudgeCase{"decrypted and signed", PgpForm::kDecrypt,
                  "[GNUPG:] ENC_TO A411 18 0\n[GNUPG:] BEGIN_DECRYPTION\n"
                  "[GNUPG:] PLAINTEXT 62 1 ABCD.001\n[GNUPG:] GOODSIG CCF5 Alice\n"
                  "[GNUPG:] TRUST_FULLY 0 pgp\n"
                  "[GNUPG:] DECRYPTION_OKAY\n[GNUPG:] GOODMDC\n[GNUPG:] END_DECRYPTION\n",
                  kExit0, Outcome::kGoodSignature, true},
        JudgeCase{"decrypted, unsigned", PgpForm::kDecrypt,
                  "[GNUPG:] ENC_TO A411 18 0\n[GNUPG:] BEGIN_DECRYPTION\n"
                  "[GNUPG:] PLAINTEXT 62 1 ABCD.001\n[GNUPG:] DECRYPTION_OKAY\n",
                  kExit0, Outcome::kUnsigned, true},
        JudgeCase{"plain text before a failed integrity check", PgpForm::kDecrypt,
                  "[GNUPG:] ENC_TO A411 18 0\n[GNUPG:] BEGIN_DECRYPTION\n"
                  "[GNUPG:] PLAINTEXT 62 1 ABCD.001\n[GNUPG:] DECRYPTION_FAILED\n",
                  kExit2, Outcome::kDecryptionFailed, false},
        // gpg may say OKAY of one packet and FAILED of a later one: no text
        // it wrote then is to be trusted.
        JudgeCase{"okay, then failed", PgpForm::kDecrypt,
                  "[GNUPG:] ENC_TO A411 18 0\n[GNUPG:] BEGIN_DECRYPTION\n"
                  "[GNUPG:] PLAINTEXT 62 1 ABCD.001\n[GNUPG:] DECRYPTION_OKAY\n"
                  "[GNUPG:] DECRYPTION_FAILED\n",
                  kExit2, Outcome::kDecryptionFailed, false},
        JudgeCase{"not for us", PgpForm::kDecrypt,
                  "[GNUPG:] ENC_TO A411 18 0\n[GNUPG:] NO_SECKEY A411\n"
                  "[GNUPG:] BEGIN_DECRYPTION\n[GNUPG:] DECRYPTION_FAILED\n"
                  "[GNUPG:] END_DECRYPTION\n",
                  kExit2, Outcome::kNoKeyToDecrypt, false},
        JudgeCase{"wrong pass phrase to decrypt", PgpForm::kDecrypt,
                  "[GNUPG:] ENC_TO A411 18 0\n[GNUPG:] ERROR pkdecrypt_failed 11\n"
                  "[GNUPG:] BEGIN_DECRYPTION\n[GNUPG:] DECRYPTION_FAILED\n",
                  kExit2, Outcome::kBadPassphrase, false},
        JudgeCase{"no PGP data", PgpForm::kDecrypt,
                  "[GNUPG:] NODATA 1\n[GNUPG:] NODATA 2\n[GNUPG:] FAILURE decrypt 4294967295\n",
                  kExit2, Outcome::kNoMessage, false},
        JudgeCase{"a key handed to decrypt", PgpForm::kDecrypt,
                  "[GNUPG:] UNEXPECTED 0\n[GNUPG:] FAILURE decrypt 38\n", kExit2,
                  Outcome::kNoMessage, false},
        JudgeCase{"decrypt interrupted", PgpForm::kDecrypt,
                  "[GNUPG:] PLAINTEXT 74 0 \n[GNUPG:] GOODSIG CCF5 Alice\n", kKilled,
                  Outcome::kInterrupted, false}),
    testing_support::NameFromWhat());

// Get names the keys gpg took and, where it took none, why not.
TEST(StatusLineTest, ReadsWhatAnImportTookAndSkipped) {
  // Each case sets the IMPORT_OK lines, one for each key taken, beside the totals of IMPORT_RES. A
  // skipped key has no IMPORT_OK, so it leaves its trace only in the totals.
  struct Case {
    const char* what;
    const char* lines;
    std::vector<std::string> imported;  // each "REASONS FINGERPRINT"
    // This is the second number of IMPORT_RES, and `pgp2` below is the fifteenth and last: "1 1 0
    // ..." is one key read and left out for want of a usable user ID.
    unsigned without_user_id;
    unsigned pgp2;
  };
  // The number in front of a fingerprint is a set of flags: 1 for a new key, 4 for new signatures.
  // 0 is a key already there and unchanged. It is still listed, which tells it from a refused key,
  // where the list is empty.
  const Case cases[] = {
      {"a new key",
       "[GNUPG:] IMPORT_OK 1 2F0E\n[GNUPG:] IMPORT_RES 1 0 1 0 0 0 0 0 0 0 0 0 0 0 0\n",
       {"1 2F0E"},
       0,
       0},
      {"unchanged",
       "[GNUPG:] IMPORT_OK 0 2F0E\n[GNUPG:] IMPORT_RES 1 0 0 0 1 0 0 0 0 0 0 0 0 0 0\n",
       {"0 2F0E"},
       0,
       0},
      {"two, one with new signatures",
       "[GNUPG:] IMPORT_OK 1 AAAA\n[GNUPG:] IMPORT_OK 4 BBBB\n"
       "[GNUPG:] IMPORT_RES 2 0 1 0 0 0 0 3 0 0 0 0 0 0 0\n",
       {"1 AAAA", "4 BBBB"},
       0,
       0},
      // gpg1's key with an MD5 self-signature, as gpg 2.2 reports it.
      {"bound with MD5", "[GNUPG:] IMPORT_RES 1 1 0 0 0 0 0 0 0 0 0 0 0 0 0\n", {}, 1, 0},
      {"a PGP 2.x key", "[GNUPG:] IMPORT_RES 1 0 0 0 0 0 0 0 0 0 0 0 0 0 1\n", {}, 0, 1},
      {"no keys",
       "[GNUPG:] NODATA 1\n[GNUPG:] IMPORT_RES 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n",
       {},
       0,
       0},
  };
  for (const Case& c : cases) {
    const GpgStatus status = ReadStatus(c.lines);
    std::vector<std::string> imported;
    // Only the first import_count entries of `imports` belong to the run, and they stand in the
    // order of the IMPORT_OK lines, which the comparison below checks too.
    for (std::size_t i = 0; i < status.import_count; ++i) {
      imported.push_back(std::to_string(status.imports[i].reasons) + " " +
                         std::string(View(status.imports[i].fingerprint)));
    }
    EXPECT_EQ(imported, c.imported) << c.what;
    EXPECT_EQ(CountOf(status, mw::pgp::ImportCount::kWithoutUserId), c.without_user_id) << c.what;
    EXPECT_EQ(CountOf(status, mw::pgp::ImportCount::kSkippedPgp2), c.pgp2) << c.what;
  }
}

TEST(StatusLineTest, OnlyWholeStatusWordsCount) {
  // gpg's own messages, or a user ID that reads like a keyword, must not
  // pass for status words.
  const GpgStatus status = ReadStatus(
      "gpg: GOODSIG\n[GNUPG:] GOODSIGNATURE x\n[GNUPG:] NEWSIG GOODSIG\n[GNUPG:]GOODSIG\n");
  // `seen` stays 0 only if none of the four lines left a mark. They fail in turn for a missing
  // prefix, a longer word that begins with GOODSIG, GOODSIG as a mere argument, and no blank after
  // the prefix. The third is a real NEWSIG line, so the check also relies on NEWSIG setting
  // nothing in `seen`.
  EXPECT_EQ(status.seen, 0u);
}

// The summary of a Verify names who signed each block, and by which key:
// the primary key's fingerprint, which VALIDSIG gives last.
TEST(StatusLineTest, KeepsTheSignerAndKeyOfTheSpeakingSignature) {
  struct Case {
    const char* lines;
    // Empty for ERRSIG, which carries no user ID. Extra blanks before a name are dropped: "CCF5
    // Mallory" has two and gives "Mallory".
    const char* signer;
    // Taken from the last word of VALIDSIG or ERRSIG, so PRIMARYFPR wins over SUBKEYFPR. Where
    // ERRSIG ends in "-", the key ID in its first word takes its place. BADSIG brings neither, so
    // the text stays empty.
    const char* fingerprint;
  };
  // The last two cases pair Bob's VALIDSIG with Mallory's BADSIG in both orders. The fingerprint
  // has to come out empty: "B" belongs to Bob, and beside Mallory's name it would tie the bad
  // signature to the wrong key. The two overlong cases have 65 digits, 4 * 16 + 1.
  const Case cases[] = {
      {"[GNUPG:] GOODSIG CCF5 Alice Example <alice@example.org>\n"
       "[GNUPG:] VALIDSIG SUBKEYFPR 2027-01-04 1799053833 0 4 0 22 8 00 PRIMARYFPR\n",
       "Alice Example <alice@example.org>", "PRIMARYFPR"},
      {"[GNUPG:] BADSIG CCF5  Mallory\n", "Mallory", ""},
      {"[GNUPG:] EXPKEYSIG CCF5 Old\n[GNUPG:] VALIDSIG 2F0E x\n", "Old", "x"},
      {"[GNUPG:] REVKEYSIG CCF5 Gone\n", "Gone", ""},
      {"[GNUPG:] ERRSIG CCF5 22 8 01 1 9 2F0EFPR\n", "", "2F0EFPR"},
      {"[GNUPG:] ERRSIG 4ED2FC6A1ED80EAB 1 1 00 1799053888 5 -\n", "", "4ED2FC6A1ED80EAB"},
      // Longer than a fingerprint can be: none, never the head of one, which
      // would name another key.
      {"[GNUPG:] ERRSIG CCF5 22 8 01 1 9 "
       "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0\n",
       "", ""},
      {"[GNUPG:] ERRSIG 0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0 "
       "22 8 01 1 9 -\n",
       "", ""},
      // The bad one speaks, whichever came first.
      {"[GNUPG:] GOODSIG 1 Bob\n[GNUPG:] VALIDSIG B B\n[GNUPG:] TRUST_FULLY 0 pgp\n"
       "[GNUPG:] BADSIG 2 Mallory\n",
       "Mallory", ""},
      {"[GNUPG:] BADSIG 2 Mallory\n[GNUPG:] GOODSIG 1 Bob\n[GNUPG:] VALIDSIG B B\n", "Mallory", ""},
  };
  for (const Case& c : cases) {
    // A copy: the status it speaks from is gone after this line.
    const mw::pgp::SignatureSeen signature = mw::pgp::SpeakingSignature(ReadStatus(c.lines));
    EXPECT_EQ(View(signature.signer), c.signer) << c.lines;
    EXPECT_EQ(View(signature.fingerprint), c.fingerprint) << c.lines;
  }
}

// An overlong line may lose only its tail. Its keyword still counts, and the reader has to drop
// the rest up to the LF before it looks for the next line, or the FAILURE after it would be lost.
TEST(StatusLineTest, ALineLongerThanATextKeepsItsHead) {
  const std::string uid(600, 'u');
  // In pieces of 100 bytes the first line, 623 bytes with its LF, spans seven calls, so the reader
  // must remember between calls that it is in a cut line.
  const GpgStatus status =
      ReadStatus("[GNUPG:] GOODSIG CCF5 " + uid + "\n[GNUPG:] FAILURE sign 11\n", 100);
  EXPECT_TRUE(HasSeen(status, mw::pgp::StatusWord::kGoodSig));
  EXPECT_EQ(status.error, 11u);
}

// A line counts once its LF has arrived and not before. Output that breaks off could end in half a
// user ID, or in a keyword that is only the head of a longer one.
TEST(StatusLineTest, ALastLineWithoutEndIsNotJudgedHalfRead) {
  const GpgStatus status = ReadStatus("[GNUPG:] GOODSIG CCF5 Alice");
  EXPECT_FALSE(HasSeen(status, mw::pgp::StatusWord::kGoodSig));
}

// `success` says that the run did its work, not that a signature can be relied on: unsigned text
// succeeds, and so does a good signature by an expired or unvalidated key. A revoked or
// never-trusted key and an unchecked signature fail, although JudgeRun keeps the output of all
// three.
TEST(DescribeOutcomeTest, OnlyCompleteRunsSucceed) {
  const Outcome successes[] = {Outcome::kDone,
                               Outcome::kGoodSignature,
                               Outcome::kGoodMarginalKey,
                               Outcome::kGoodUnvalidatedKey,
                               Outcome::kGoodUnjudgedKey,
                               Outcome::kUnsigned,
                               Outcome::kExpiredSignature,
                               Outcome::kExpiredKeySignature};
  for (Outcome outcome : successes) EXPECT_TRUE(mw::pgp::DescribeOutcome(outcome).success);
  const Outcome failures[] = {Outcome::kBadSignature,
                              Outcome::kUncheckedSignature,
                              Outcome::kNoSecretKey,
                              Outcome::kBadPassphrase,
                              Outcome::kBadRecipient,
                              Outcome::kNothingExported,
                              Outcome::kNoKeyToDecrypt,
                              Outcome::kInterrupted,
                              Outcome::kGpgFailed,
                              Outcome::kRecipientNotInRing,
                              Outcome::kRecipientNotValidated,
                              Outcome::kRevokedKeySignature,
                              Outcome::kNeverTrustedKey,
                              Outcome::kTooLarge};
  for (Outcome outcome : failures) {
    const mw::pgp::OutcomeText& text = mw::pgp::DescribeOutcome(outcome);
    EXPECT_FALSE(text.success);
    EXPECT_FALSE(text.text.empty()) << "a failure says what went wrong";
  }
}

// Feeds the listing one byte at a time, the finest split there is, so no field reaches the parser
// whole. It returns "" both when there is no key and when the key has no fingerprint yet.
std::string FirstKey(const std::string& listing) {
  mw::pgp::KeyListing keys;
  for (char c : listing) mw::pgp::FeedKeyListing(keys, &c, 1);
  return keys.count > 0 ? std::string(View(keys.keys[0].fingerprint)) : "";
}

TEST(KeyListTest, TakesTheFirstKeysFingerprint) {
  // In gpg's colon format the fingerprint is the tenth field of an fpr line, hence the nine colons
  // before it, and the line belongs to the key or subkey above it. Of the three here, the second
  // follows ssb and the third another sec. Neither may replace the first.
  EXPECT_EQ(FirstKey("sec:u:255:22:CCF5DFFAC970AAD4:1797944000:::u:::scESC:::+:::ed25519:::0:\n"
                     "fpr:::::::::2F0EBD52599290E40C804544CCF5DFFAC970AAD4:\n"
                     "grp:::::::::ABC:\n"
                     "uid:u::::1::X::Alice Example <alice@example.org>::::::::::0:\n"
                     "ssb:u:255:18:A411:1::::::e:::+:::cv25519::\n"
                     "fpr:::::::::941360764633A626942CDAC3A411653623E1BC52:\n"
                     "sec:u:255:22:DE41:1::::::scESC:::+:::ed25519:::0:\n"
                     "fpr:::::::::FB1ECB9656404AACAA6E0015DE4123D14840D454:\n"),
            "2F0EBD52599290E40C804544CCF5DFFAC970AAD4");
  EXPECT_EQ(FirstKey("tru::1:1797944000:0:3:1:5\n"
                     "pub:u:255:22:CCF5:1:\nfpr:::::::::2F0E:\nuid:u::::::::Alice:\n"
                     "pub:u:255:22:DE41:1:\nfpr:::::::::FB1E:\n"),
            "2F0E");
  // A listing with no key, or cut before the fingerprint, names none.
  EXPECT_EQ(FirstKey("tru::1:1797944000:0:3:1:5\n"), "");
  // The key ID CCF5 on the sec line must not stand in for the fingerprint.
  EXPECT_EQ(FirstKey("sec:u:255:22:CCF5:1:\n"), "");
}

}  // namespace
