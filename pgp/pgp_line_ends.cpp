#include "pgp/pgp_line_ends.h"

#include <cstring>
#include <string_view>

#include "platform/line_scan.h"
#include "platform/text_file.h"

namespace mw::pgp {

// A line at a time: the text up to each LF moves in one piece.
std::size_t ConvertToCrLf(CrLfState& state, const char* in, std::size_t size, char* out) {
  std::size_t written = 0;
  std::size_t at = 0;
  while (at < size) {
    const void* found = std::memchr(in + at, '\n', size - at);
    const std::size_t stop =
        found == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(found) - in);
    const bool after_cr = stop > at ? in[stop - 1] == '\r' : state.after_cr;
    std::memcpy(out + written, in + at, stop - at);
    written += stop - at;
    if (found == nullptr) {
      state.after_cr = after_cr;
      break;
    }
    if (!after_cr) out[written++] = '\r';
    out[written++] = '\n';
    state.after_cr = false;
    at = stop + 1;
  }
  return written;
}

bool PassInCrLf(CrLfState& state, const char* in, std::size_t size, CrLfSink sink) {
  constexpr std::size_t kSlice = 16 * 1024;
  static char converted[MaxCrLfOutput(kSlice)];
  bool converting = false;  // the last piece was converted: the text may be all bare LFs
  std::size_t at = 0;
  while (at < size) {
    const std::size_t run =
        MeasureCrLfLines(reinterpret_cast<const unsigned char*>(in + at), size - at);
    if (run > 0) {
      if (!sink.take(sink.context, in + at, run)) return false;
      state.after_cr = false;
      at += run;
      converting = false;
      continue;
    }
    // The line that broke the run; after two such in turn, a whole slice.
    std::size_t piece = size - at < kSlice ? size - at : kSlice;
    const void* found = converting ? nullptr : std::memchr(in + at, '\n', piece);
    if (found != nullptr)
      piece = static_cast<std::size_t>(static_cast<const char*>(found) - in) - at + 1;
    const std::size_t count = ConvertToCrLf(state, in + at, piece, converted);
    if (count > 0 && !sink.take(sink.context, converted, count)) return false;
    at += piece;
    converting = true;
  }
  return true;
}

std::size_t MeasureDosText(const char* bytes, std::size_t size) {
  const void* found = std::memchr(bytes, kCtrlZ, size);
  return found == nullptr ? size
                          : static_cast<std::size_t>(static_cast<const char*>(found) - bytes);
}

}  // namespace mw::pgp
