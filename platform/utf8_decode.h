// UTF-8 read a character at a time, for the conversions into other sets.
#pragma once

#include <cstddef>
#include <string_view>

namespace mw {

// The character at the start of `text` and its length in bytes; a byte that
// starts no valid character gives length 1 and `valid` false.
struct DecodedCharacter {
  char32_t code_point = 0;
  std::size_t length = 1;
  bool valid = false;
};

inline DecodedCharacter DecodeUtf8(std::string_view text) {
  DecodedCharacter decoded;
  if (text.empty()) return decoded;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned first = byte(0);
  std::size_t length = 0;
  char32_t code_point = 0;
  if (first < 0x80) {
    return {first, 1, true};
  } else if ((first & 0xE0) == 0xC0) {
    length = 2;
    code_point = first & 0x1F;
  } else if ((first & 0xF0) == 0xE0) {
    length = 3;
    code_point = first & 0x0F;
  } else if ((first & 0xF8) == 0xF0) {
    length = 4;
    code_point = first & 0x07;
  } else {
    return decoded;
  }
  if (text.size() < length) return decoded;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return decoded;
    code_point = (code_point << 6) | (byte(i) & 0x3F);
  }
  // Overlong forms and what no character is.
  constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code_point < kLeast[length] || code_point > 0x10FFFF ||
      (code_point >= 0xD800 && code_point <= 0xDFFF)) {
    return decoded;
  }
  return {code_point, length, true};
}

// Every byte of UTF-8 that is no continuation byte starts a character.
constexpr bool StartsUtf8Character(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}

// The characters a UTF-8 text shows as on a terminal, one column each.
inline std::size_t CountUtf8Characters(std::string_view text) {
  std::size_t count = 0;
  for (char byte : text) count += StartsUtf8Character(byte) ? 1u : 0u;
  return count;
}

}  // namespace mw
