// What MultiMail does to a letter on its way into its packet, found out from
// where it keeps the packet: it writes the letter into its folder BaseDir
// (workXXXX) and unpacks the packet it has open into BaseDir/work
// (mmail/resource.cc), and tells the packet's kind by the files there
// (mmail/driverl.cc).
#pragma once

#include <string_view>

#include "mm/quote_reshaper.h"
#include "mm/text_sets.h"
#include "platform/text.h"

namespace mw::mm {

enum class PacketKind : unsigned char { kNone, kQwk, kBlueWave, kOpx, kSoup, kOmen };

struct PacketFacts {
  PacketKind kind = PacketKind::kNone;
  // The set of the letter's area, where it can be told.
  bool set_known = false;
  TextSet set = TextSet::kCp437;
  // The reply writer splits a line of this many characters or more at its
  // last blank (every writer but Blue Wave's: qwk.cc, soup.cc, omen.cc and
  // opx.cc split once a line's 81st byte comes after a blank); 0 for none.
  unsigned split_from = 0;
  // The file of the packet's letters, where the letter quoted is: a QWK
  // packet's MESSAGES.DAT, a Blue Wave packet's NAME.DAT; empty for none.
  Text<kTextMax> letters;
};

// `letter` is MultiMail's letter file; `internet_quoting` tells whether the
// letter quotes the internet way ("> "), `quoted` whether it quotes at all.
PacketFacts FindPacketFacts(std::string_view letter, bool quoted, bool internet_quoting);

// Tells the reshaper which of two readings of a quoted line the packet's
// letters hold as a whole line (QWK's lines end in E3h, Blue Wave's in CR
// LF), the line taken through `map` (the console's set into the packet's)
// first.
struct PacketWitness {
  Text<kTextMax> letters;
  const ByteMap* map = nullptr;
  LineWitness witness;
};
// False where the packet has no file of letters to look in.
[[nodiscard]] bool MakePacketWitness(const PacketFacts& facts, const ByteMap& map,
                                     PacketWitness& witness);

}  // namespace mw::mm
