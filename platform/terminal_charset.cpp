/*
 * Walks the text once: runs of ASCII go on as views of the input, every other character through a
 * small local buffer. "a", a two-byte character and "b" make three calls of `take`.
 */
#include "platform/terminal_charset.h"

#include "platform/console.h"
#include "platform/terminal_charset_host.h"
#include "platform/text.h"
#include "platform/utf8_decode.h"

namespace mw {

void ConvertForTerminal(std::string_view utf8, void* context,
                        void (*take)(void* context, std::string_view piece)) {
  if (TerminalSpeaksUtf8()) {
    take(context, utf8);
    return;
  }
  std::size_t plain = 0;  // the first byte of the run of ASCII not yet handed on
  std::size_t at = 0;
  while (at < utf8.size()) {
    if (static_cast<unsigned char>(utf8[at]) < 0x80) {
      ++at;
      continue;
    }
    if (at > plain) take(context, Slice(utf8, plain, at - plain));
    const DecodedCharacter decoded = DecodeUtf8(Slice(utf8, at));
    char out[kTerminalCharacterMax] = {'?'};
    const std::size_t length =
        decoded.valid
            ? ConvertTerminalCharacter(Slice(utf8, at, decoded.length), decoded.code_point, out)
            : 1;
    // `out` lives for this turn only, so `take` must use or copy the piece before it returns.
    take(context, std::string_view(out, length));
    // Must move on by at least 1, for an invalid byte too, or the loop would not end.
    at += decoded.length;
    plain = at;
  }
  if (at > plain) take(context, Slice(utf8, plain, at - plain));
}

}  // namespace mw
