#include "pgp/pgp_line_ends.h"

#include <cstring>
#include <string_view>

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

std::size_t MeasureDosText(const char* bytes, std::size_t size) {
  const void* found = std::memchr(bytes, kCtrlZ, size);
  return found == nullptr ? size
                          : static_cast<std::size_t>(static_cast<const char*>(found) - bytes);
}

}  // namespace mw::pgp
