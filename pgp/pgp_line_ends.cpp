#include "pgp/pgp_line_ends.h"

#include <string_view>

#include "platform/text_file.h"

namespace mw::pgp {

std::size_t ConvertToCrLf(CrLfState& state, const char* in, std::size_t size, char* out) {
  std::size_t written = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const char c = in[i];
    if (c == '\n' && !state.after_cr) out[written++] = '\r';
    out[written++] = c;
    state.after_cr = c == '\r';
  }
  return written;
}

std::size_t MeasureDosText(const char* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    if (static_cast<unsigned char>(bytes[i]) == kCtrlZ) return i;
  }
  return size;
}

}  // namespace mw::pgp
