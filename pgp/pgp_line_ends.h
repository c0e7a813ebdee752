// Outputs go into a DOS mail packet: every line ends in CR LF.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mw::pgp {

// Carried from one chunk to the next, since a CR LF may straddle two.
struct CrLfState {
  bool after_cr = false;
};

// The most bytes ConvertToCrLf writes for `size` input bytes.
constexpr std::size_t MaxCrLfOutput(std::size_t size) {
  return 2 * size;
}

// Copies `size` bytes to `out`, putting a CR before every LF that has none;
// gives the count written, at most MaxCrLfOutput(size).
std::size_t ConvertToCrLf(CrLfState& state, const char* in, std::size_t size, char* out);

// The length of a DOS text: everything before its first Ctrl-Z.
std::size_t MeasureDosText(const char* bytes, std::size_t size);

inline constexpr char kCtrlZ = '\x1a';

}  // namespace mw::pgp

namespace mw::pgp {

// mailwax copies a signed text into the reply line by line and keeps at most
// this much of each line, so a longer line would break the signature.
inline constexpr std::size_t kMaxReplyLine = 255;

// Finds the first line of a text that gpg would clear-sign longer than
// kMaxReplyLine: gpg puts "- " before a line that begins with a dash or with
// "From ". A line ends at LF; a CR before it is part of the line end.
struct LineMeter {
  std::size_t length = 0;  // of the current line so far, as gpg writes it
  char head[5] = {};       // its first bytes
  bool after_cr = false;   // a CR is held back: it may be part of the line end
  std::uint64_t line = 1;
  std::uint64_t too_long = 0;  // the first line that is, from 1; 0: none
};

void MeasureLines(LineMeter& meter, const char* bytes, std::size_t size);
void FinishLines(LineMeter& meter);

}  // namespace mw::pgp
