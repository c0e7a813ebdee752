#include "platform/cp437.h"

#include <string_view>

namespace mw {
namespace {

// clang-format off
constexpr char32_t kGlyphs[256] = {
    // 00h-1Fh: the screen draws control codes as symbols.
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
    // 20h-7Eh: ASCII.
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'⌂',
    // 80h-FFh.
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\u00A0',
};
// clang-format on

// One ASCII character for each glyph outside ASCII, for a locale's set that
// has not got it.
constexpr std::string_view kStandInsLow = " oo****oooo**** ><|!PS-|^v><L-^v";  // 00h-1Fh
constexpr std::string_view kStandInsHigh =
    "CueaaaaceeeiiiAA"   // 80h
    "EaAooouuyOUcLYPf"   // 90h
    "aiounNao?--24!<>"   // A0h
    "###|++++++|+++++"   // B0h
    "++++-++++++++=++"   // C0h
    "+++++++++++#####"   // D0h
    "asGpSsutFOOd8fen"   // E0h
    "=+><||/~o..vn2# ";  // F0h
static_assert(kStandInsLow.size() == 0x20 && kStandInsHigh.size() == 0x80,
              "a stand-in for every glyph outside ASCII");

// The VT100 line-drawing set's characters for B0h-DAh: shades as its
// checkerboard, double lines as its single ones.
constexpr unsigned char kFirstLineDrawing = 0xB0;
constexpr std::string_view kLineDrawing = "aaaxuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl";
static_assert(kLineDrawing.size() == 0xDA - kFirstLineDrawing + 1,
              "a line-drawing character for every box glyph");

}  // namespace

char32_t GlyphOfCp437(unsigned char byte) {
  return kGlyphs[byte];
}

bool Cp437OfGlyph(char32_t glyph, unsigned char& byte) {
  // From 1: byte 0 shares the blank with 20h.
  for (unsigned index = 1; index < 256; ++index) {
    if (kGlyphs[index] == glyph) {
      byte = static_cast<unsigned char>(index);
      return true;
    }
  }
  return false;
}

char StandInOfCp437(unsigned char byte) {
  if (byte < 0x20) return kStandInsLow[byte];
  if (byte < 0x7F) return static_cast<char>(byte);
  if (byte == 0x7F) return '^';
  return kStandInsHigh[byte - 0x80u];
}

bool LineDrawingOfCp437(unsigned char byte, char& drawing) {
  if (byte < kFirstLineDrawing || byte >= kFirstLineDrawing + kLineDrawing.size()) return false;
  drawing = kLineDrawing[byte - kFirstLineDrawing];
  return true;
}

std::size_t EncodeUtf8(char32_t code_point, char (&bytes)[kUtf8Max]) {
  auto put = [&bytes](std::size_t at, char32_t value) { bytes[at] = static_cast<char>(value); };
  if (code_point < 0x80) {
    put(0, code_point);
    return 1;
  }
  if (code_point < 0x800) {
    put(0, 0xC0 | (code_point >> 6));
    put(1, 0x80 | (code_point & 0x3F));
    return 2;
  }
  if (code_point < 0x10000) {
    put(0, 0xE0 | (code_point >> 12));
    put(1, 0x80 | ((code_point >> 6) & 0x3F));
    put(2, 0x80 | (code_point & 0x3F));
    return 3;
  }
  put(0, 0xF0 | (code_point >> 18));
  put(1, 0x80 | ((code_point >> 12) & 0x3F));
  put(2, 0x80 | ((code_point >> 6) & 0x3F));
  put(3, 0x80 | (code_point & 0x3F));
  return 4;
}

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

}  // namespace mw
