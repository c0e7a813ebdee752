// What the front says each block came to: gpg's status lines for one block,
// and the exact summary lines and mark they give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pgp/gpg_status.h"
#include "pgp/verdicts.h"

namespace {

using mw::pgp::BlockKind;
using mw::pgp::BlockVerdict;
using mw::pgp::GpgStatus;
using mw::pgp::SummaryNote;

// The fingerprint stands in it twice, as the signing key's and, at the end, as the primary key's.
// The details quote the last one.
constexpr const char* kValidSig =
    "[GNUPG:] VALIDSIG 4327AB0AF812C6627525D2C47933F2F872ADECB5 2027-01-04 1799053833 0 4 0 22 8 "
    "01 4327AB0AF812C6627525D2C47933F2F872ADECB5\n";

// Takes one block through the whole chain: status lines to GpgStatus, then the judged outcome and
// the speaking signature, both stored in the verdict. The PLAINTEXT line in front stands for text
// that gpg gave out, so even empty `lines` describe a block with text: unsigned at exit 0, a
// failure of gpg at exit 2.
BlockVerdict VerdictOf(const std::string& lines, int exit_code = 0) {
  mw::pgp::StatusReader reader;
  GpgStatus status;
  const std::string all = "[GNUPG:] PLAINTEXT 74 0 \n" + lines;
  mw::pgp::FeedStatus(reader, all.data(), all.size(), status);
  BlockVerdict verdict;
  // Without this the verdict would read "not reached", whatever the outcome says.
  verdict.taken = true;
  verdict.outcome =
      mw::pgp::JudgeRun(mw::pgp::PgpForm::kDecrypt, status, {true, exit_code, 10}).outcome;
  verdict.signature = mw::pgp::SpeakingSignature(status);
  return verdict;
}

// One block's status lines with everything the front says of it: the summary, the mark and the
// note. The three are worded apart and can drift apart, so a case pins all of them.
struct VerdictCase {
  const char* what;
  std::string lines;
  std::vector<std::string> summary;  // the verdict, then its details
  // Shorter than the summary and with no name in it. It can also be stricter: an expired signature
  // is "good but EXPIRED" in the summary and "NO good signature" here.
  const char* mark;
  // Which explanation follows the summary. kValidate goes with the details that offer gpg
  // --lsign-key; kNone stands where there is nothing to explain.
  SummaryNote note;
  int exit_code = 0;  // gpg's
};

class VerdictTest : public testing::TestWithParam<VerdictCase> {};

TEST_P(VerdictTest, SaysExactlySo) {
  const VerdictCase& c = GetParam();
  // A single verdict feeds DescribeSummary, MarkVerdict and NoteFor, so the three answers are
  // about the same reading of the lines.
  const BlockVerdict verdict = VerdictOf(c.lines, c.exit_code);
  mw::pgp::SummaryText text;
  mw::pgp::DescribeSummary(verdict, text);
  std::vector<std::string> said = {std::string(View(text.verdict))};
  // detail_count says how many of the details are filled. Copying just those also makes a detail
  // too many or too few fail the comparison.
  for (std::size_t i = 0; i < text.detail_count; ++i) said.emplace_back(View(text.details[i]));
  EXPECT_EQ(said, c.summary) << c.what;
  EXPECT_EQ(mw::pgp::MarkVerdict(verdict), c.mark) << c.what;
  EXPECT_EQ(mw::pgp::NoteFor(verdict), c.note) << c.what;
  // A mark is reserved at the longest verdict's width before it is known.
  EXPECT_LE(std::string_view(c.mark).size(), mw::pgp::LongestMarkVerdict());
}

// A std::string and not a char pointer like kValidSig, so that kGood + kValidSig compiles. Cases
// that start from a literal wrap kValidSig in a std::string for the same reason. It holds no TRUST
// line, so each case adds its own or leaves it out.
const std::string kGood = "[GNUPG:] GOODSIG 7933F2F872ADECB5 Bob Friend <bob@example.org>\n";

// The TRUST line decides how the signer is named. With TRUST_FULLY or TRUST_ULTIMATE the verdict
// says "from" and the user ID. Otherwise the name moves to a detail as what the key calls itself,
// followed by a fingerprint, or by the key ID if no VALIDSIG came. A bad signature says "from"
// without any TRUST line. For ERRSIG the sixth word after the keyword is the reason: 9 is a
// missing key, 5 refused MD5, 1 the PGP 2.x style, 4 a refused key type, and 58 falls to the
// general wording.
INSTANTIATE_TEST_SUITE_P(
    Blocks, VerdictTest,
    testing::Values(
        VerdictCase{"validated",
                    kGood + kValidSig + "[GNUPG:] TRUST_FULLY 0 pgp\n",
                    {"good signature from Bob Friend <bob@example.org>"},
                    "good signature",
                    SummaryNote::kNone},
        VerdictCase{"one's own key",
                    kGood + kValidSig + "[GNUPG:] TRUST_ULTIMATE 0 pgp\n",
                    {"good signature from Bob Friend <bob@example.org>"},
                    "good signature",
                    SummaryNote::kNone},
        VerdictCase{"not validated: the name is only the key's claim",
                    kGood + kValidSig + "[GNUPG:] TRUST_UNDEFINED 0 pgp\n",
                    {"good signature, but the key is NOT validated",
                     "the key calls itself Bob Friend <bob@example.org>",
                     "gpg --lsign-key 4327AB0AF812C6627525D2C47933F2F872ADECB5"},
                    "good signature, key NOT validated",
                    SummaryNote::kValidate},
        VerdictCase{"marginal",
                    kGood + kValidSig + "[GNUPG:] TRUST_MARGINAL 0 pgp\n",
                    {"good signature, key only MARGINALLY validated",
                     "the key calls itself Bob Friend <bob@example.org>",
                     "gpg --lsign-key 4327AB0AF812C6627525D2C47933F2F872ADECB5"},
                    "good signature, key MARGINALLY valid",
                    SummaryNote::kValidate},
        VerdictCase{"no validity judged, as under trust-model always",
                    kGood + kValidSig,
                    {"good signature, key validity NOT judged by gpg",
                     "the key calls itself Bob Friend <bob@example.org>",
                     "fingerprint 4327AB0AF812C6627525D2C47933F2F872ADECB5"},
                    "good signature, key validity NOT judged",
                    SummaryNote::kNoValidityJudged},
        VerdictCase{"never to be trusted: a name it gives may be anyone's",
                    kGood + kValidSig + "[GNUPG:] TRUST_NEVER 0 pgp\n",
                    {"signature by a key marked NEVER to be trusted",
                     "the key calls itself Bob Friend <bob@example.org>",
                     "fingerprint 4327AB0AF812C6627525D2C47933F2F872ADECB5"},
                    "NO good signature: a NEVER-trusted key",
                    SummaryNote::kNone},
        // Expired and revoked: the signer named only where the key is
        // validated, as gpg 2.2 gives them.
        VerdictCase{"an expired signature by a validated key",
                    "[GNUPG:] EXPSIG 7933F2F872ADECB5 Bob Friend <bob@example.org>\n" +
                        std::string(kValidSig) + "[GNUPG:] TRUST_FULLY 0 pgp\n",
                    {"good but EXPIRED signature from Bob Friend <bob@example.org>"},
                    "NO good signature: an expired one",
                    SummaryNote::kNone},
        VerdictCase{
            "an expired signature by a key not validated",
            "[GNUPG:] EXPSIG 7933F2F872ADECB5 Bob Friend <bob@example.org>\n" +
                std::string(kValidSig) + "[GNUPG:] TRUST_UNDEFINED 0 pgp\n",
            {"good but EXPIRED signature", "the key calls itself Bob Friend <bob@example.org>",
             "fingerprint 4327AB0AF812C6627525D2C47933F2F872ADECB5"},
            "NO good signature: an expired one",
            SummaryNote::kNone},
        // gpg judges no validity of an expired key; without VALIDSIG the
        // key is named by the verdict's own key ID.
        VerdictCase{
            "an expired key, no validity judged, no VALIDSIG",
            "[GNUPG:] EXPKEYSIG 7933F2F872ADECB5 Bob Friend <bob@example.org>\n",
            {"good signature by an EXPIRED key",
             "the key calls itself Bob Friend <bob@example.org>", "key ID 7933F2F872ADECB5"},
            "NO good signature: by an expired key",
            SummaryNote::kNone},
        VerdictCase{
            "a revoked key",
            "[GNUPG:] REVKEYSIG 7933F2F872ADECB5 Bob Friend <bob@example.org>\n" +
                std::string(kValidSig) + "[GNUPG:] KEYREVOKED\n[GNUPG:] TRUST_UNDEFINED 0 pgp\n",
            {"signature by a REVOKED key", "the key calls itself Bob Friend <bob@example.org>",
             "fingerprint 4327AB0AF812C6627525D2C47933F2F872ADECB5"},
            "NO good signature: by a revoked key",
            SummaryNote::kNone},
        VerdictCase{"a key revoked after it was validated",
                    "[GNUPG:] REVKEYSIG 7933F2F872ADECB5 Bob Friend <bob@example.org>\n" +
                        std::string(kValidSig) +
                        "[GNUPG:] KEYREVOKED\n[GNUPG:] TRUST_FULLY 0 pgp\n",
                    {"signature by a REVOKED key from Bob Friend <bob@example.org>"},
                    "NO good signature: by a revoked key",
                    SummaryNote::kNone},
        VerdictCase{"bad",
                    "[GNUPG:] BADSIG 7933F2F872ADECB5 Bob Friend <bob@example.org>\n",
                    {"BAD signature from Bob Friend <bob@example.org>"},
                    "NO good signature: a BAD one",
                    SummaryNote::kNone},
        VerdictCase{"none", "", {"NO signature"}, "NO good signature: none", SummaryNote::kNone},
        // A clear signature whose armor broke on its way (a CRC error): gpg
        // gives the text, then fails with no verdict. That is no unsigned one.
        VerdictCase{"gpg failed after the text",
                    "",
                    {"NO signature checked: gpg failed, see above"},
                    "NO good signature: gpg failed",
                    SummaryNote::kNone,
                    2},
        // ERRSIG by its reason, as gpg 2.2 gives them for real messages.
        VerdictCase{
            "the signer's key is not in the ring",
            "[GNUPG:] ERRSIG 7933F2F872ADECB5 22 8 01 1799053833 9 "
            "4327AB0AF812C6627525D2C47933F2F872ADECB5\n[GNUPG:] NO_PUBKEY 7933F2F872ADECB5\n",
            {"signature NOT checked: key not in your ring",
             "signed by key 4327AB0AF812C6627525D2C47933F2F872ADECB5"},
            "NO good signature: not checked",
            SummaryNote::kNone},
        VerdictCase{"MD5, refused (gpg1 --digest-algo MD5 --sign)",
                    "[GNUPG:] ERRSIG 4ED2FC6A1ED80EAB 1 1 00 1799053888 5 -\n",
                    {"signature NOT checked: MD5, which gpg refuses"},
                    "NO good signature: MD5, refused",
                    SummaryNote::kWeakDigest},
        VerdictCase{
            "a PGP 2.x clear signature (gpg1 --pgp2)",
            "[GNUPG:] ERRSIG 45C5E44A2FD02171 1 1 01 1799056397 1 -\n",
            {"signature NOT checked: PGP 2.x style, with MD5", "signed by key 45C5E44A2FD02171"},
            "NO good signature: PGP 2.x, unchecked",
            SummaryNote::kPgp2},
        VerdictCase{"a key type gpg refuses",
                    "[GNUPG:] ERRSIG 1234567890ABCDEF 20 8 00 1 4 -\n",
                    {"signature NOT checked: a key type gpg refuses"},
                    "NO good signature: key type refused",
                    SummaryNote::kNone},
        VerdictCase{"another reason",
                    "[GNUPG:] ERRSIG 1234567890ABCDEF 1 8 00 1 58 -\n",
                    {"signature NOT checked: see gpg's message above"},
                    "NO good signature: not checked",
                    SummaryNote::kNone},
        VerdictCase{"a validated signature does not cover one that is not",
                    "[GNUPG:] NEWSIG\n[GNUPG:] GOODSIG 1 Alice <alice@example.org>\n"
                    "[GNUPG:] TRUST_ULTIMATE 0 pgp\n[GNUPG:] NEWSIG\n" +
                        kGood + kValidSig + "[GNUPG:] TRUST_UNDEFINED 0 pgp\n",
                    {"good signature, but the key is NOT validated",
                     "the key calls itself Bob Friend <bob@example.org>",
                     "gpg --lsign-key 4327AB0AF812C6627525D2C47933F2F872ADECB5"},
                    "good signature, key NOT validated",
                    SummaryNote::kValidate}));

// A plain TEST beside the parameterized suite of the same name: gtest registers that one as
// Blocks/VerdictTest, so the two do not clash. A fresh BlockVerdict is "not reached" until `taken`
// is set.
TEST(VerdictTest, KeysAndBlocksNotReachedSaySo) {
  BlockVerdict verdict;
  mw::pgp::SummaryText text;
  mw::pgp::DescribeSummary(verdict, text);
  EXPECT_EQ(View(text.verdict), "not reached");
  verdict.taken = true;
  // For a key block the kind alone gives the words. No outcome or signature is set here, and the
  // same verdict goes through the three key kinds in turn.
  verdict.kind = BlockKind::kPublicKey;
  mw::pgp::DescribeSummary(verdict, text);
  EXPECT_EQ(View(text.verdict), "a public key (add it with Get a Public Key)");
  EXPECT_EQ(mw::pgp::MarkVerdict(verdict), "a public key");
  verdict.kind = BlockKind::kKnownKey;
  // `text` is used again without being cleared, so DescribeSummary has to replace the earlier
  // verdict and not add to it.
  mw::pgp::DescribeSummary(verdict, text);
  EXPECT_EQ(View(text.verdict), "a public key, in your key ring already");
  EXPECT_EQ(mw::pgp::MarkVerdict(verdict), "a public key, in your ring");
  verdict.kind = BlockKind::kSecretKey;
  mw::pgp::DescribeSummary(verdict, text);
  EXPECT_EQ(View(text.verdict), "a SECRET key, not a message: never pass it on");
  EXPECT_EQ(mw::pgp::MarkVerdict(verdict), "a SECRET key");
}

// What a block's armor or its encryption adds to its verdict: lines no
// signature covers, a header added to a signed message's head, a text that
// came without integrity protection.
TEST(VerdictTest, ArmorAndProtectionAreSaid) {
  // Starts from the validated case, whose summary has no details of its own, so the details
  // checked below come from the four fields set here and nothing else.
  BlockVerdict verdict = VerdictOf(kGood + kValidSig + "[GNUPG:] TRUST_FULLY 0 pgp\n");
  verdict.unsigned_lines = 2;
  verdict.first_unsigned_line = 14;
  verdict.changed_head_line = 3;
  verdict.unprotected = true;
  mw::pgp::SummaryText text;
  mw::pgp::DescribeSummary(verdict, text);
  std::vector<std::string> details;
  for (std::size_t i = 0; i < text.detail_count; ++i) details.emplace_back(View(text.details[i]));
  // The order is part of the check: the protection of the whole text first, then the changed head,
  // then the unsigned lines. The fields are set in the reverse order above, so it does not come
  // from them.
  EXPECT_EQ(details, (std::vector<std::string>{
                         "NOT integrity protected: it may have been changed on its way",
                         "line 3 of its head is no Hash: line: a header added after signing",
                         "2 lines of its armor are NOT signed (the first: line 14)"}));
}

// The note's lines and the summary's fixed words fit a report row of the 80-column screen
// with the front's prefixes ("pgp: ", and "pgp:   block 1 of 1, line 1: ").
TEST(VerdictTest, FixedWordsFitTheScreen) {
  for (SummaryNote note :
       {SummaryNote::kValidate, SummaryNote::kNoValidityJudged, SummaryNote::kWeakDigest,
        SummaryNote::kPgp2, SummaryNote::kNoIntegrity}) {
    // There is room for three lines and no more, and ListNoteLines gets no size, so a note with a
    // fourth line would be written past the end. Whoever lengthens a note has to enlarge this
    // array too.
    std::string_view lines[3];
    std::size_t count = 0;
    mw::pgp::ListNoteLines(note, lines, count);
    EXPECT_EQ(count, 3u);
    // The 5 is the length of "pgp: ", so a note line may have at most 74 bytes.
    for (std::size_t i = 0; i < count; ++i) EXPECT_LE(5 + lines[i].size(), 79u) << lines[i];
  }
  // These statuses lead to verdicts made of fixed words alone. Those that say "from" and a user ID
  // are left out, since there the signer's name sets the length. The ERRSIG lines go through the
  // reasons 9, 5, 1, 4 and 58, each with its own wording.
  const std::string lines[] = {kGood + kValidSig + "[GNUPG:] TRUST_UNDEFINED 0 pgp\n",
                               kGood + kValidSig + "[GNUPG:] TRUST_MARGINAL 0 pgp\n",
                               kGood + kValidSig,
                               "[GNUPG:] ERRSIG 1 22 8 01 1 9 -\n",
                               "[GNUPG:] ERRSIG 1 1 1 00 1 5 -\n",
                               "[GNUPG:] ERRSIG 1 1 1 01 1 1 -\n",
                               "[GNUPG:] ERRSIG 1 20 8 00 1 4 -\n",
                               "[GNUPG:] ERRSIG 1 1 8 00 1 58 -\n"};
  for (const std::string& status : lines) {
    mw::pgp::SummaryText text;
    mw::pgp::DescribeSummary(VerdictOf(status), text);
    // The prefix takes 29 columns and leaves 50 for the verdict. "good signature, but the key is
    // NOT validated" has 44, which makes 73. Block or line numbers of more digits take their
    // columns from what is left.
    EXPECT_LE(std::string("pgp:   block 1 of 1, line 1: ").size() + text.verdict.length, 79u)
        << View(text.verdict);
  }
}

}  // namespace
