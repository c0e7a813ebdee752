// Fixed-capacity byte strings: the one text type of the program.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace mw {

// The longest text the program holds anywhere.
inline constexpr std::size_t kTextMax = 255;

// A length and up to N bytes (code page 437). The byte after the last one is
// always zero, so a text can be handed to the operating system as it is.
template <std::size_t N>
struct Text {
  static_assert(N > 0 && N <= kTextMax, "texts hold at most 255 bytes");
  std::size_t length = 0;
  char bytes[N + 1] = {};
};

// The part of `text` from `from` on, at most `count` bytes: substr without its
// throw, which would pull the C++ runtime library into the programs. A start
// past the end gives an empty view.
constexpr std::string_view Slice(std::string_view text, std::size_t from,
                                 std::size_t count = std::string_view::npos) {
  if (from > text.size()) from = text.size();
  std::size_t rest = text.size() - from;
  return std::string_view(text.data() + from, count < rest ? count : rest);
}

template <std::size_t N>
std::string_view View(const Text<N>& text) {
  return std::string_view(text.bytes, text.length);
}

template <std::size_t N>
const char* CString(const Text<N>& text) {
  return text.bytes;
}

template <std::size_t N>
void Clear(Text<N>& text) {
  text.length = 0;
  text.bytes[0] = '\0';
}

// Appends what fits of `more` to the `length` bytes at `bytes`, which hold
// `capacity` and a zero after them; false when it had to be cut. Once for
// every size of text, never copied into callers: DOS counts every byte.
bool AppendBytes(char* bytes, std::size_t& length, std::size_t capacity, std::string_view more);

// Appends what fits; gives false when the text had to be cut.
template <std::size_t N>
[[nodiscard]] bool Append(Text<N>& text, std::string_view more) {
  return AppendBytes(text.bytes, text.length, N, more);
}

template <std::size_t N>
[[nodiscard]] bool AppendChar(Text<N>& text, char c) {
  return Append(text, std::string_view(&c, 1));
}

// Room for the decimal digits of any 64-bit number.
inline constexpr std::size_t kDecimalMax = 20;
// The decimal digits of `number`, written at the end of `room`. DOS takes
// unsigned ints only: it has no helper for a 64-bit division.
template <typename Number>
std::string_view FormatDecimal(Number number, char (&room)[kDecimalMax]) {
  static_assert(Number(-1) > Number(0) && sizeof(Number) <= 8, "an unsigned number");
  std::size_t count = 0;
  do {
    room[kDecimalMax - 1 - count++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number > 0);
  return std::string_view(room + kDecimalMax - count, count);
}
// The decimal digits of `number`; false when they do not fit.
template <std::size_t N, typename Number>
[[nodiscard]] bool AppendDecimal(Text<N>& text, Number number) {
  char room[kDecimalMax];
  return Append(text, FormatDecimal(number, room));
}

// Replaces the content; gives false when the text had to be cut.
template <std::size_t N>
[[nodiscard]] bool Assign(Text<N>& text, std::string_view value) {
  Clear(text);
  return Append(text, value);
}

// Keeps the head of `more` that fits and drops the rest on purpose: for the
// head of what was read, where only the head is looked at, and for a name
// whose head still names what it names. Never for a path, nor for what is
// handed on.
template <std::size_t N>
void AppendHead(Text<N>& text, std::string_view more) {
  static_cast<void>(Append(text, more));
}
template <std::size_t N>
void AppendHead(Text<N>& text, char c) {
  AppendHead(text, std::string_view(&c, 1));
}
template <std::size_t N>
void AssignHead(Text<N>& text, std::string_view value) {
  Clear(text);
  AppendHead(text, value);
}

// Cuts a text to its first `count` bytes; a shorter one stays whole.
template <std::size_t N>
void KeepFirst(Text<N>& text, std::size_t count) {
  if (count < text.length) text.length = count;
  text.bytes[text.length] = '\0';
}

// A text into one that holds as much, and a literal into one that holds
// it: never cut, as the compiler checks.
template <std::size_t N, std::size_t M>
void CopyText(Text<N>& to, const Text<M>& from) {
  static_assert(M <= N, "the copy holds every byte");
  AssignHead(to, View(from));
}
template <std::size_t N, std::size_t L>
void AssignLiteral(Text<N>& text, const char (&literal)[L]) {
  static_assert(L - 1 <= N, "the text holds the literal");
  AssignHead(text, std::string_view(literal, L - 1));
}
// The part of `whole` from `from` on, at most `count` bytes (as Slice takes
// them), into a text that holds as much as `whole`.
template <std::size_t N, std::size_t M>
void AssignPart(Text<N>& to, const Text<M>& whole, std::size_t from,
                std::size_t count = std::string_view::npos) {
  static_assert(M <= N, "the part fits as its whole would");
  AssignHead(to, Slice(View(whole), from, count));
}

// ASCII letters compared without regard to case, as DOS names and the
// settings of some programs are.
constexpr char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
[[nodiscard]] constexpr bool StartsIgnoringCase(std::string_view text, std::string_view start) {
  if (text.size() < start.size()) return false;
  for (std::size_t i = 0; i < start.size(); ++i) {
    if (LowerAscii(text[i]) != LowerAscii(start[i])) return false;
  }
  return true;
}
[[nodiscard]] constexpr bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && StartsIgnoringCase(a, b);
}

template <std::size_t N>
[[nodiscard]] bool Equals(const Text<N>& text, std::string_view other) {
  return View(text) == other;
}

}  // namespace mw
