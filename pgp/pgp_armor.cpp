#include "pgp/pgp_armor.h"

#include <cstring>
#include <string_view>

namespace mw::pgp {
namespace {

constexpr std::string_view kBegin = "-----BEGIN PGP ";
constexpr std::string_view kEnd = "-----END PGP ";

struct KindMarker {
  std::string_view line;
  ArmorKind kind;
};

constexpr KindMarker kKinds[] = {
    {"-----BEGIN PGP PUBLIC KEY BLOCK-----", ArmorKind::kKey},
    {"-----BEGIN PGP PRIVATE KEY BLOCK-----", ArmorKind::kKey},
    {"-----BEGIN PGP SIGNED MESSAGE-----", ArmorKind::kSigned},
};
constexpr std::string_view kSignature = "-----BEGIN PGP SIGNATURE-----";

// The parts of a block's armor, in their order.
enum Part : unsigned char {
  kSignedHead,     // a signed message's "Hash:" lines, up to a blank line
  kSignedText,     // its text, dash-escaped
  kArmorHeaders,   // "Version:", "Comment:"..., up to a blank line
  kData,           // the radix-64 lines, up to the checksum ("=" and four)
  kAfterChecksum,  // nothing belongs here but the END line
};

constexpr bool HeadHolds(std::string_view marker) {
  return marker.size() <= 48;
}
static_assert(HeadHolds(kKinds[0].line) && HeadHolds(kKinds[1].line) && HeadHolds(kKinds[2].line) &&
                  HeadHolds(kSignature),
              "the line head holds the longest marker judged");

ArmorKind NameKind(std::string_view head) {
  for (const KindMarker& marker : kKinds) {
    if (head.starts_with(marker.line)) return marker.kind;
  }
  return ArmorKind::kOther;
}

void CloseBlock(ArmorSplitter& splitter, std::uint64_t end, bool closed) {
  splitter.in_block = false;
  if (!splitter.recorded) return;
  splitter.recorded = false;
  ArmorBlock& block = splitter.blocks[splitter.count - 1];
  block.end = end;
  block.closed = closed;
}

void OpenBlock(ArmorSplitter& splitter, std::string_view head) {
  splitter.in_block = true;
  const ArmorKind kind = NameKind(head);
  splitter.part = kind == ArmorKind::kSigned ? kSignedHead : kArmorHeaders;
  splitter.recorded = splitter.count < kMaxArmorBlocks;
  if (!splitter.recorded) {
    splitter.overflow = true;
    return;
  }
  ArmorBlock& block = splitter.blocks[splitter.count++];
  block.kind = kind;
  block.begin = splitter.line_begin;
  block.line = splitter.line;
}

// A head cut short may hide text after its blanks.
bool IsBlankLine(const ArmorSplitter& splitter) {
  if (splitter.head.length == sizeof splitter.head.bytes - 1) return false;
  for (char c : View(splitter.head)) {
    if (c != ' ' && c != '\t' && c != '\r') return false;
  }
  return true;
}

void NoteOutside(ArmorSplitter& splitter) {
  if (splitter.outside_lines++ == 0) splitter.first_outside_line = splitter.line;
}

void NoteUnsigned(ArmorBlock& block, std::uint64_t line) {
  if (block.unsigned_lines++ == 0) block.first_unsigned_line = line;
}

// A line inside a block, its BEGIN and END lines aside: where it stands in
// the armor, and whether it is part of what was signed or encrypted.
void JudgeArmorLine(ArmorSplitter& splitter, std::string_view head) {
  if (!splitter.recorded) return;
  ArmorBlock& block = splitter.blocks[splitter.count - 1];
  const bool blank = IsBlankLine(splitter);
  switch (splitter.part) {
    case kSignedHead:
      if (blank) {
        splitter.part = kSignedText;
      } else if (!head.starts_with("Hash: ") && block.changed_head_line == 0) {
        block.changed_head_line = splitter.line;
      }
      return;
    case kArmorHeaders:
      if (blank) {
        splitter.part = kData;
      } else {
        NoteUnsigned(block, splitter.line);
      }
      return;
    case kData:
      if (head.starts_with("=")) splitter.part = kAfterChecksum;
      return;
    case kAfterChecksum:
      if (!blank) NoteUnsigned(block, splitter.line);
      return;
    default:
      return;
  }
}

// In a signed message before its signature, where only the signature's
// BEGIN line ends the text.
bool InSignedText(const ArmorSplitter& splitter) {
  return splitter.in_block && (splitter.part == kSignedHead || splitter.part == kSignedText);
}

// `line_end` is the offset just past the line, its line end included.
void JudgeLine(ArmorSplitter& splitter, std::uint64_t line_end) {
  const std::string_view head = View(splitter.head);
  const bool was_in_block = splitter.in_block;
  if (InSignedText(splitter) && head.starts_with(kSignature)) {
    splitter.part = kArmorHeaders;
  } else if (head.starts_with(kBegin)) {
    if (splitter.in_block) CloseBlock(splitter, splitter.line_begin, false);
    OpenBlock(splitter, head);
  } else if (splitter.in_block && !InSignedText(splitter) && head.starts_with(kEnd)) {
    CloseBlock(splitter, line_end, true);
  } else if (splitter.in_block) {
    JudgeArmorLine(splitter, head);
  }
  if (!was_in_block && !splitter.in_block && !IsBlankLine(splitter)) NoteOutside(splitter);
  Clear(splitter.head);
  splitter.line_begin = line_end;
  ++splitter.line;
}

}  // namespace

// A line at a time: only its head is judged, so the rest is skipped over to
// the next LF.
void FeedArmor(ArmorSplitter& splitter, const char* bytes, std::size_t size) {
  std::size_t at = 0;
  while (at < size) {
    const void* found = std::memchr(bytes + at, '\n', size - at);
    const std::size_t stop =
        found == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(found) - bytes);
    AppendHead(splitter.head, std::string_view(bytes + at, stop - at));
    splitter.offset += stop - at;
    if (found == nullptr) return;
    ++splitter.offset;
    JudgeLine(splitter, splitter.offset);
    at = stop + 1;
  }
}

void FinishArmor(ArmorSplitter& splitter) {
  // The last line may be the END line, so it is judged before a block still open is marked
  // unclosed.
  if (splitter.offset > splitter.line_begin) JudgeLine(splitter, splitter.offset);
  if (splitter.in_block) CloseBlock(splitter, splitter.offset, false);
}

}  // namespace mw::pgp
