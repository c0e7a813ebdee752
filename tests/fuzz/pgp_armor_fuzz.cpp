// The armor splitter on any file, fed whole and fed in pieces of any size:
// the blocks found, and the lines outside them, do not depend on how the
// file was cut, lie in order
// inside the file, begin at a BEGIN line of their kind and, when closed, end
// just past an END line.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pgp/pgp_armor.h"
#include "tests/support/fuzz.h"

namespace {

using fuzz_support::Expect;
using mw::pgp::ArmorBlock;
using mw::pgp::ArmorKind;
using mw::pgp::ArmorSplitter;

bool SameBlocks(const ArmorSplitter& a, const ArmorSplitter& b) {
  if (a.count != b.count || a.overflow != b.overflow) return false;
  // The lines no block covers, which a Verify counts, are counted alike too.
  if (a.outside_lines != b.outside_lines || a.first_outside_line != b.first_outside_line) {
    return false;
  }
  for (std::size_t i = 0; i < a.count; ++i) {
    const ArmorBlock& x = a.blocks[i];
    const ArmorBlock& y = b.blocks[i];
    if (x.kind != y.kind || x.begin != y.begin || x.end != y.end || x.line != y.line ||
        x.closed != y.closed) {
      return false;
    }
  }
  return true;
}

std::uint64_t LineNumberAt(std::string_view text, std::size_t offset) {
  std::uint64_t line = 1;
  for (std::size_t i = 0; i < offset; ++i) line += text[i] == '\n';
  return line;
}

void CheckBlocks(const ArmorSplitter& splitter, std::string_view text) {
  Expect(splitter.count <= mw::pgp::kMaxArmorBlocks, "no more blocks than there is room for");
  std::uint64_t previous_end = 0;
  for (std::size_t i = 0; i < splitter.count; ++i) {
    const ArmorBlock& block = splitter.blocks[i];
    Expect(block.begin >= previous_end, "blocks come in order, apart");
    Expect(block.begin < block.end && block.end <= text.size(), "a block lies inside the file");
    const std::size_t begin = static_cast<std::size_t>(block.begin);
    const std::size_t end = static_cast<std::size_t>(block.end);
    Expect(begin == 0 || text[begin - 1] == '\n', "a block begins at a line's start");
    const std::string_view first = text.substr(begin);
    Expect(first.starts_with("-----BEGIN PGP "), "a block begins at a BEGIN line");
    const ArmorKind kind = first.starts_with("-----BEGIN PGP PUBLIC KEY BLOCK-----") ||
                                   first.starts_with("-----BEGIN PGP PRIVATE KEY BLOCK-----")
                               ? ArmorKind::kKey
                           : first.starts_with("-----BEGIN PGP SIGNED MESSAGE-----")
                               ? ArmorKind::kSigned
                               : ArmorKind::kOther;
    Expect(block.kind == kind, "a block's kind is its BEGIN line's");
    Expect(block.line == LineNumberAt(text, begin), "a block's line number is its line's");
    Expect(end == text.size() || text[end - 1] == '\n', "a block ends at a line's end");
    if (block.closed) {
      const std::string_view body = text.substr(0, end - (text[end - 1] == '\n' ? 1 : 0));
      const std::size_t last_start = body.find_last_of('\n') + 1;  // npos + 1 is 0
      Expect(last_start > begin, "a closed block has an END line after its BEGIN line");
      Expect(body.substr(last_start).starts_with("-----END PGP "),
             "a closed block ends with an END line");
    }
    previous_end = block.end;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte says where to cut; the rest is the file.
  const std::size_t step = 1 + data[0] % 17;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  ArmorSplitter whole;
  ArmorSplitter pieces;
  mw::pgp::FeedArmor(whole, text.data(), text.size());
  mw::pgp::FinishArmor(whole);
  for (std::size_t at = 0; at < text.size(); at += step) {
    const std::size_t count = text.size() - at < step ? text.size() - at : step;
    mw::pgp::FeedArmor(pieces, text.data() + at, count);
  }
  mw::pgp::FinishArmor(pieces);

  Expect(SameBlocks(whole, pieces), "the blocks do not depend on where the file was cut");
  CheckBlocks(whole, text);
  return 0;
}
