// The armored blocks of a file, in order. A reply often quotes several (a
// signed message, an encrypted one, a key), and gpg handed such a file
// judges the blocks together: a good signature reads as bad, a second
// plain text as an error. So each block goes to gpg on its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/text.h"

namespace mw::pgp {

enum class ArmorKind : unsigned char {
  kKey,     // "-----BEGIN PGP PUBLIC KEY BLOCK-----", or PRIVATE: a key, whatever it holds
  kSigned,  // "-----BEGIN PGP SIGNED MESSAGE-----", its signature included
  kOther,   // a message, a detached signature, anything else armored
};

struct ArmorBlock {
  ArmorKind kind = ArmorKind::kOther;
  std::uint64_t begin = 0;  // the offset of its BEGIN line
  std::uint64_t end = 0;    // the offset just past its last line
  std::uint64_t line = 0;   // the line number of its BEGIN line, from 1
  bool closed = false;      // its END line was seen
  // Lines of its armor that are no part of what was signed or encrypted:
  // armor headers ("Comment: ..."), and text after the checksum line. A
  // reader could take them for the message.
  std::uint64_t unsigned_lines = 0;
  std::uint64_t first_unsigned_line = 0;
  // The first line of a signed message's head that is no "Hash:" line: a
  // header added or changed after signing (gpg: "invalid clearsig header").
  std::uint64_t changed_head_line = 0;
};

// More blocks than this in one file are left out, and said to be.
inline constexpr std::size_t kMaxArmorBlocks = 32;

// Fed the file chunk by chunk; a line ends at LF. A block begins at a line
// that starts "-----BEGIN PGP " and ends with the first line that starts
// "-----END PGP ". Inside a signed message's text gpg dash-escapes every
// line that begins with a dash, so only the signature's END ends it. A new
// BEGIN inside a block (but a signed message's signature) ends the block
// before it unclosed, as does the end of the file.
struct ArmorSplitter {
  Text<48> head;  // the start of the current line, enough to judge it
  std::uint64_t offset = 0;
  std::uint64_t line_begin = 0;
  std::uint64_t line = 1;
  bool in_block = false;
  // Where in its armor the current line stands, a signed message's text
  // before its signature among the parts (see pgp_armor.cpp).
  unsigned char part = 0;
  bool recorded = false;  // the current block has its place in `blocks`
  ArmorBlock blocks[kMaxArmorBlocks];
  std::size_t count = 0;
  bool overflow = false;  // a block was found past kMaxArmorBlocks
  // Lines with more than blanks that stand in no block: no signature covers
  // them.
  std::uint64_t outside_lines = 0;
  std::uint64_t first_outside_line = 0;
};

void FeedArmor(ArmorSplitter& splitter, const char* bytes, std::size_t size);
// Judges a last line that had no line end and closes the file's last block.
void FinishArmor(ArmorSplitter& splitter);

}  // namespace mw::pgp
