#include "pgp/pgp_cp437.h"

#include "platform/cp437.h"

namespace mw::pgp {
namespace {

// Below 80h a byte is ASCII, not the screen's symbol for a control code.
char32_t MapByte(unsigned char byte) {
  return byte < 0x80 ? char32_t{byte} : GlyphOfCp437(byte);
}

}  // namespace

void ConvertToUtf8(const Text<kTextMax>& cp437, Utf8Text& utf8) {
  utf8.length = 0;
  for (char c : View(cp437)) {
    char encoded[kUtf8Max];
    const std::size_t count = EncodeUtf8(MapByte(static_cast<unsigned char>(c)), encoded);
    // Code page 437 lies in the Basic Multilingual Plane: three bytes at most.
    if (utf8.length + count >= sizeof utf8.bytes) break;
    for (std::size_t i = 0; i < count; ++i) utf8.bytes[utf8.length++] = encoded[i];
  }
  utf8.bytes[utf8.length] = '\0';
}

}  // namespace mw::pgp
