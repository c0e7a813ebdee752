// A decrypted text could hold a line of its own that reads like one of the
// front's marks ("----- pgp: end of block 1: good signature -----") and
// so vouch for itself. Every line of the text that begins like a mark (blanks,
// two dashes or more, blanks, "pgp" in any case) is given a flag in front,
// so that only the front's own marks begin so in the output.
#pragma once

#include <cstddef>
#include <string_view>

#include "pgp/pgp_line_ends.h"

namespace mw::pgp {

inline constexpr std::string_view kMarkFlag = "[in the text] ";

// The start of a line longer than this is taken as a mark only when it
// reads as one within it.
inline constexpr std::size_t kMarkHeadMax = 64;

struct MarkGuard {
  bool at_line_start = true;
  // The start of the current line, held until it is known whether it reads
  // like a mark.
  char held[kMarkHeadMax] = {};
  std::size_t held_count = 0;
  unsigned char phase = 0;
  unsigned char count = 0;
};

// Hands `bytes` on to `sink`, the flag before each line that begins like a
// mark; false when the sink stopped.
[[nodiscard]] bool GuardMarks(MarkGuard& guard, const char* bytes, std::size_t size, CrLfSink sink);
// Hands on the start of a last line still held.
[[nodiscard]] bool FinishMarks(MarkGuard& guard, CrLfSink sink);

}  // namespace mw::pgp
