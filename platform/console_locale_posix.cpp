/*
 * Finds the character set of the user's locale and translates between it, Unicode and code page
 * 437 through iconv. InitConsole reads the set afresh and, where it is not UTF-8, hands its name
 * to BuildLocaleGlyphs, which fills one table for showing and one for typing. TerminalSpeaksUtf8,
 * TerminalControlSpelling and ConvertTerminalCharacter instead share statics filled at first use
 * and kept for the run. A set that iconv cannot open is no error: each path has a fallback.
 */
#include <iconv.h>
#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/console_locale.h"
#include "platform/cp437.h"
#include "platform/terminal_charset_host.h"
#include "platform/text.h"
#include "platform/visible_text.h"

namespace mw {
namespace {

constexpr char32_t kBoxLine = U'\u2500';
// What iconv_open returns on failure; const rather than constexpr, since a reinterpret_cast is not
// allowed in a constant expression.
const iconv_t kNoConversion = reinterpret_cast<iconv_t>(-1);

bool NamesUtf8(std::string_view name) {
  // Tries both spellings at each position, so the name may have text before or after them.
  for (; !name.empty(); name.remove_prefix(1)) {
    if (StartsIgnoringCase(name, "utf-8") || StartsIgnoringCase(name, "utf8")) return true;
  }
  return false;
}

void CopyName(const char* from, std::size_t length, LocaleCharset& charset) {
  // An empty name, or one over 63 bytes, leaves the ASCII default of LocaleCharset in place rather
  // than a cut name that iconv might take for another set.
  if (length == 0 || length >= sizeof charset.name) return;
  std::memcpy(charset.name, from, length);
  charset.name[length] = '\0';
}

// "de_DE.ISO-8859-1@euro" names ISO-8859-1; a name without a set is ASCII.
void TakeNameOfVariable(const char* value, LocaleCharset& charset) {
  const char* dot = std::strchr(value, '.');
  if (dot == nullptr) return;
  // Searched from the dot on: in the example above the dot is at 5 and the '@' at 16, so 16 - 5 -
  // 1 = 10 bytes are copied.
  const char* end = std::strchr(dot, '@');
  CopyName(dot + 1, end != nullptr ? static_cast<std::size_t>(end - dot - 1) : std::strlen(dot + 1),
           charset);
}

// One glyph as UTF-32LE into `out`; gives the bytes written, 0 when the set
// has no such character.
std::size_t ConvertGlyph(iconv_t to_set, char32_t glyph, char (&out)[kUtf8Max]) {
  unsigned char in[4] = {static_cast<unsigned char>(glyph), static_cast<unsigned char>(glyph >> 8),
                         static_cast<unsigned char>(glyph >> 16),
                         static_cast<unsigned char>(glyph >> 24)};
  char* in_at = reinterpret_cast<char*>(in);
  std::size_t in_left = sizeof in;
  char* out_at = out;
  std::size_t out_left = sizeof out;
  // Puts the descriptor back in its initial state, so that a glyph that failed before cannot
  // affect this one.
  iconv(to_set, nullptr, nullptr, nullptr, nullptr);
  if (iconv(to_set, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1)) {
    return 0;
  }
  std::size_t length = sizeof out - out_left;
  // A control byte would act rather than show.
  for (std::size_t i = 0; i < length; ++i) {
    if (static_cast<unsigned char>(out[i]) < 0x20) return 0;
  }
  return length;
}

void ShowAs(LocaleGlyph& shown, char byte, bool line_drawing) {
  shown.bytes[0] = byte;
  shown.length = 1;
  shown.line_drawing = line_drawing;
}

void BuildShownGlyphs(iconv_t to_set, LocaleGlyphs& glyphs) {
  char probe[kUtf8Max];
  // One box line stands for all of them: KOI8-R has it, so its box glyphs are converted;
  // ISO-8859-1 has not, so they go through line drawing.
  bool has_box = to_set != kNoConversion && ConvertGlyph(to_set, kBoxLine, probe) > 0;
  for (unsigned byte = 0; byte < 256; ++byte) {
    LocaleGlyph& shown = glyphs.glyphs[byte];
    auto cp437 = static_cast<unsigned char>(byte);
    char drawing = 0;
    shown = LocaleGlyph{};
    if (byte >= 0x20 && byte < 0x7F) {
      ShowAs(shown, static_cast<char>(byte), false);
    } else if (!has_box && LineDrawingOfCp437(cp437, drawing)) {
      ShowAs(shown, drawing, true);
    } else if (byte != 0 && to_set != kNoConversion) {
      shown.length =
          static_cast<unsigned char>(ConvertGlyph(to_set, GlyphOfCp437(cp437), shown.bytes));
    }
    // Reached with length 0 by byte 0, by a glyph the set lacks and when no conversion is open;
    // after it each entry has at least one byte to show.
    if (shown.length == 0) ShowAs(shown, StandInOfCp437(cp437), false);
  }
}

// Index 0 is byte 80h. In ISO-8859-1 the typed byte E9h is index 105: it converts to U+00E9, which
// is 82h in code page 437, so typed[105] becomes 82h.
void BuildTypedBytes(iconv_t from_set, unsigned char (&typed)[128]) {
  for (unsigned index = 0; index < 128; ++index) {
    typed[index] = 0;
    if (from_set == kNoConversion) continue;
    char in[1] = {static_cast<char>(0x80 + index)};
    unsigned char out[4] = {};
    char* in_at = in;
    std::size_t in_left = 1;
    char* out_at = reinterpret_cast<char*>(out);
    std::size_t out_left = sizeof out;
    iconv(from_set, nullptr, nullptr, nullptr, nullptr);
    // Exactly four bytes must come out, one UTF-32 character; a lead byte of a multibyte set gives
    // none and stays zero.
    if (iconv(from_set, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1) ||
        out_left != 0) {
      continue;
    }
    char32_t glyph = static_cast<char32_t>(out[0]) | static_cast<char32_t>(out[1]) << 8 |
                     static_cast<char32_t>(out[2]) << 16 | static_cast<char32_t>(out[3]) << 24;
    unsigned char byte = 0;
    // The glyphs of control codes are not typed: as keys they would act.
    if (Cp437OfGlyph(glyph, byte) && byte >= 0x20) typed[index] = byte;
  }
}

}  // namespace

LocaleCharset ReadLocaleCharset() {
  LocaleCharset charset;
  char saved[128] = "C";
  const char* current = setlocale(LC_CTYPE, nullptr);
  // Copied, because a later setlocale call may overwrite the string that this one returned.
  if (current != nullptr && std::strlen(current) < sizeof saved) std::strcpy(saved, current);
  if (setlocale(LC_CTYPE, "") != nullptr) {
    // Answers for the locale just set, so it has to be read and copied before the saved one is put
    // back.
    const char* name = nl_langinfo(CODESET);
    if (name != nullptr) CopyName(name, std::strlen(name), charset);
  } else {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
      const char* value = getenv(variable);
      if (value == nullptr || *value == '\0') continue;
      TakeNameOfVariable(value, charset);
      // The first variable that is not empty decides, even if it names no set: LC_ALL=xx_YY before
      // LANG=de_DE.UTF-8 leaves the ASCII default.
      break;
    }
  }
  setlocale(LC_CTYPE, saved);
  charset.utf8 = NamesUtf8(charset.name);
  return charset;
}

void BuildLocaleGlyphs(const char* charset, LocaleGlyphs& glyphs, unsigned char (&typed)[128]) {
  iconv_t to_set = iconv_open(charset, "UTF-32LE");
  iconv_t from_set = iconv_open("UTF-32LE", charset);
  BuildShownGlyphs(to_set, glyphs);
  BuildTypedBytes(from_set, typed);
  if (to_set != kNoConversion) iconv_close(to_set);
  if (from_set != kNoConversion) iconv_close(from_set);
}

namespace {

// The locale's set as the run first reads it, the terminal's for the run.
const LocaleCharset& RunLocaleCharset() {
  static LocaleCharset charset;
  static bool known = false;
  if (!known) charset = ReadLocaleCharset();
  known = true;
  return charset;
}

}  // namespace

bool TerminalSpeaksUtf8() {
  return RunLocaleCharset().utf8;
}

// A locale that is not UTF-8 may be an 8-bit set in which 80h-9Fh are C1.
ControlSpelling TerminalControlSpelling() {
  return TerminalSpeaksUtf8() ? ControlSpelling::kUtf8 : ControlSpelling::kEightBit;
}

namespace {

// The sets gpg takes to be Latin-1: a locale of plain ASCII has no other.
bool NamesLatin1(std::string_view name) {
  constexpr std::string_view kLatin1[] = {"ANSI_X3.4-1968", "ASCII",     "US-ASCII", "646",
                                          "ISO-8859-1",     "ISO8859-1", "8859-1",   ""};
  for (std::string_view entry : kLatin1) {
    // The whole name has to match, so that ISO-8859-15 is not taken for ISO-8859-1.
    if (EqualsIgnoringCase(name, entry)) return true;
  }
  return false;
}

struct TerminalCharset {
  bool known = false;
  bool latin1 = false;
  iconv_t to_set = kNoConversion;
};

TerminalCharset& CurrentCharset() {
  static TerminalCharset charset;
  if (charset.known) return charset;
  // Set before the set is opened, so a failed iconv_open is not tried again for each character.
  charset.known = true;
  const LocaleCharset& locale = RunLocaleCharset();
  charset.latin1 = !locale.utf8 && NamesLatin1(locale.name);
  // In a UTF-8 locale nothing is opened and latin1 stays false, so ConvertCharacter would give '?'
  // for everything: it serves the other sets only.
  if (!locale.utf8 && !charset.latin1) charset.to_set = iconv_open(locale.name, "UTF-8");
  return charset;
}

// One character in the set, or '?' where the set has none.
std::size_t ConvertCharacter(TerminalCharset& charset, std::string_view character,
                             char32_t code_point, char (&out)[kTerminalCharacterMax]) {
  if (charset.latin1 || charset.to_set == kNoConversion) {
    // Latin-1 bytes equal their code points: U+00E9 goes out as E9h, while U+20AC is past FFh and
    // becomes '?'.
    out[0] = code_point <= 0xFF && charset.latin1 ? static_cast<char>(code_point) : '?';
    return 1;
  }
  // iconv's signature wants a pointer to non-const input, though it only reads the bytes.
  char* in_at = const_cast<char*>(character.data());
  std::size_t in_left = character.size();
  char* out_at = out;
  std::size_t out_left = sizeof out;
  iconv(charset.to_set, nullptr, nullptr, nullptr, nullptr);
  if (iconv(charset.to_set, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1) ||
      in_left != 0) {
    // Overwrites whatever a conversion that stopped halfway left in the buffer.
    out[0] = '?';
    return 1;
  }
  return sizeof out - out_left;
}

}  // namespace

// Both arguments must describe the same character: the Latin-1 path looks only at the code point,
// the iconv path only at the UTF-8 bytes. The result is a byte count, and `out` gets no
// terminating zero.
std::size_t ConvertTerminalCharacter(std::string_view character, char32_t code_point,
                                     char (&out)[kTerminalCharacterMax]) {
  return ConvertCharacter(CurrentCharset(), character, code_point, out);
}

}  // namespace mw
