/*
 * Splits a text into runs that can be shown as they stand and four-byte escapes for the control
 * codes between them. SplitVisible walks the bytes and asks ControlAt at each whether a code
 * starts there; the pieces go to the caller's callback in text order.
 */
#include "platform/visible_text.h"

namespace mw {
namespace {

constexpr unsigned char kDelete = 0x7f;
constexpr unsigned char kC1First = 0x80;
constexpr unsigned char kC1Last = 0x9f;
// UTF-8's lead byte of U+0080 to U+00BF, which holds C1.
constexpr unsigned char kUtf8C1Lead = 0xc2;

// The bytes of the control code that starts at `at`, or 0 for none; `code`
// is its value.
std::size_t ControlAt(std::string_view text, std::size_t at, ControlSpelling spelling,
                      unsigned char& code) {
  const auto byte = static_cast<unsigned char>(text[at]);
  code = byte;
  if (byte < 0x20 || byte == kDelete) return 1;
  if (spelling == ControlSpelling::kEightBit && byte >= kC1First && byte <= kC1Last) return 1;
  // A C2 at the very end has no second byte to judge by, so it counts as no control code and stays
  // in its run.
  if (spelling != ControlSpelling::kUtf8 || byte != kUtf8C1Lead || at + 1 >= text.size()) return 0;
  const auto next = static_cast<unsigned char>(text[at + 1]);
  if (next < kC1First || next > kC1Last) return 0;
  code = next;
  return 2;
}

}  // namespace

void SplitVisible(std::string_view text, ControlSpelling spelling, void* context,
                  void (*take)(void* context, std::string_view piece)) {
  constexpr char kHex[] = "0123456789abcdef";
  std::size_t start = 0;
  for (std::size_t at = 0; at < text.size();) {
    unsigned char code = 0;
    const std::size_t length = ControlAt(text, at, spelling, code);
    if (length == 0) {
      ++at;
      continue;
    }
    if (at > start) take(context, Slice(text, start, at - start));
    // The bytes C2 9B give the code 9b and so the one escape \x9b. This array ends with the loop
    // pass: `take` must use or copy the piece before it returns.
    const char escape[kControlEscapeSize] = {'\\', 'x', kHex[code >> 4], kHex[code & 0xf]};
    take(context, std::string_view(escape, sizeof escape));
    at += length;
    start = at;
  }
  if (start < text.size()) take(context, Slice(text, start));
}

}  // namespace mw
