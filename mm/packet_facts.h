// What MultiMail does to a letter on its way into its packet, found out from
// where it keeps the packet: it writes the letter into its folder BaseDir
// (workXXXX) and unpacks the packet it has open into BaseDir/work
// (mmail/resource.cc), and tells the packet's kind by the files there
// (mmail/driverl.cc).
#pragma once

#include <string_view>

#include "mm/text_sets.h"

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
};

// `letter` is MultiMail's letter file; `internet_quoting` tells whether the
// letter quotes the internet way ("> "), `quoted` whether it quotes at all.
PacketFacts FindPacketFacts(std::string_view letter, bool quoted, bool internet_quoting);

}  // namespace mw::mm
