// Outputs go into a DOS mail packet: every line ends in CR LF.
#pragma once

#include <cstddef>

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

// Takes a converted text piece by piece; false stops the conversion.
struct CrLfSink {
  void* context = nullptr;
  bool (*take)(void* context, const char* bytes, std::size_t size) = nullptr;
};

// The same conversion, handed to `sink` in pieces: a run of lines that end
// in CR LF already, as a DOS text's do, goes as it came, uncopied and in one
// piece; only what lies between such runs is converted. False when the sink
// stopped it.
[[nodiscard]] bool PassInCrLf(CrLfState& state, const char* in, std::size_t size, CrLfSink sink);

// The length of a DOS text: everything before its first Ctrl-Z.
std::size_t MeasureDosText(const char* bytes, std::size_t size);

}  // namespace mw::pgp
