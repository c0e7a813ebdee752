// The two character sets MultiMail knows, and the conversions between them
// that it applies to letters (MultiMail 0.52, interfac/isoconv.cc): when a
// letter's set is not the console's (the Charset of .mmailrc), its text is
// converted into the console's set for quoting, and a reply is converted from
// it into its area's set when stored. The tables are MultiMail's own, and not
// one-to-one: a byte that another shares on the way comes back otherwise.
#pragma once

#include <cstddef>

namespace mw::mm {

enum class TextSet : unsigned char { kCp437, kLatin1 };

// For each byte, what a text conversion makes of it.
struct ByteMap {
  unsigned char to[256];
};

// The identity.
void MapNothing(ByteMap& map);
// MultiMail's conversion of text in `from` into the other set.
void MapAsMultiMail(TextSet from, ByteMap& map);

// Text in `set` as UTF-8, at most 3 bytes for each byte; gives the count.
inline constexpr std::size_t kUtf8PerByte = 3;
std::size_t EncodeAsUtf8(TextSet set, unsigned char byte, char (&out)[kUtf8PerByte]);
// The byte of `set` for a character; false when the set has none.
[[nodiscard]] bool ByteOfCharacter(TextSet set, char32_t character, unsigned char& byte);

}  // namespace mw::mm
