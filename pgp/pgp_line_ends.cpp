#include "pgp/pgp_line_ends.h"

#include <string_view>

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
    if (bytes[i] == kCtrlZ) return i;
  }
  return size;
}

}  // namespace mw::pgp

namespace mw::pgp {
namespace {

constexpr std::size_t kEscape = 2;  // "- "

void CountByte(LineMeter& meter, char c) {
  if (meter.length < sizeof meter.head) meter.head[meter.length] = c;
  ++meter.length;
  if (meter.length == 1 && c == '-') meter.length += kEscape;
  if (meter.length == sizeof meter.head && std::string_view(meter.head, 5) == "From ") {
    meter.length += kEscape;
  }
}

void EndLine(LineMeter& meter) {
  if (meter.length > kMaxReplyLine && meter.too_long == 0) meter.too_long = meter.line;
  meter.length = 0;
  ++meter.line;
}

}  // namespace

void MeasureLines(LineMeter& meter, const char* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    const char c = bytes[i];
    if (c == '\n') {
      meter.after_cr = false;
      EndLine(meter);
      continue;
    }
    if (meter.after_cr) CountByte(meter, '\r');
    meter.after_cr = c == '\r';
    if (!meter.after_cr) CountByte(meter, c);
  }
}

void FinishLines(LineMeter& meter) {
  if (meter.after_cr) CountByte(meter, '\r');
  meter.after_cr = false;
  if (meter.length > 0) EndLine(meter);
}

}  // namespace mw::pgp
