// What each block of a decryption or verification came to, in the words the
// front says it: a mark in the decrypted output (no names: the output is a
// CP437 text, the names gpg's UTF-8) and the summary on the terminal.
//
// The summary's lines, one block after the other:
//   pgp:   block N of M, line L: VERDICT
//   pgp:     DETAIL                    (none or more per block)
// VERDICT begins with one of the fixed texts of kSummaries in verdicts.cpp;
// only "good signature from " means a good signature by a validated key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pgp/gpg_status.h"
#include "platform/text.h"

namespace mw::pgp {

enum class BlockKind : unsigned char {
  kMessage,    // decrypted or verified
  kPublicKey,  // listed, not added
  kKnownKey,   // a public key, listed, that the ring holds already
  kSecretKey,  // listed, not added, and said to be secret
};

struct BlockVerdict {
  bool taken = false;  // gpg ran on it
  BlockKind kind = BlockKind::kMessage;
  Outcome outcome = Outcome::kGpgFailed;
  SignatureSeen signature;   // the one that speaks for the block
  bool unprotected = false;  // decrypted without integrity protection
  // From the block's armor (ArmorBlock): lines no signature covers, and a
  // head line of a signed message that is no Hash: line.
  std::uint64_t unsigned_lines = 0;
  std::uint64_t first_unsigned_line = 0;
  std::uint64_t changed_head_line = 0;
};

// The mark's verdict, the same words the summary begins with but for the
// signer's name.
std::string_view MarkVerdict(const BlockVerdict& verdict);
// The longest text MarkVerdict gives, so that marks can be reserved before
// the verdict is known.
std::size_t LongestMarkVerdict();

inline constexpr std::size_t kSummaryDetailsMax = 5;
struct SummaryText {
  Text<kTextMax> verdict;
  Text<kTextMax> details[kSummaryDetailsMax];
  std::size_t detail_count = 0;
};
void DescribeSummary(const BlockVerdict& verdict, SummaryText& text);

// The notes that follow the summary, each once: how a key is validated and
// why it must be compared first, and what an old program's message needs.
enum class SummaryNote : unsigned char {
  kNone,
  kValidate,
  kNoValidityJudged,
  kWeakDigest,
  kPgp2,
  kNoIntegrity,
  kCount,
};
[[nodiscard]] SummaryNote NoteFor(const BlockVerdict& verdict);
// The note's lines, each short enough for an 80-column screen.
void ListNoteLines(SummaryNote note, std::string_view (&lines)[3], std::size_t& count);

}  // namespace mw::pgp
