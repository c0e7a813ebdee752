// The letter's ways into and out of the private folder.
#pragma once

#include <string_view>

#include "mm/quote_reshaper.h"
#include "mm/text_sets.h"
#include "platform/file_system.h"
#include "platform/text.h"

namespace mw::mm {

enum class LetterCopy : unsigned char {
  kCopied,
  kNotPlain,  // a link, a FIFO, a device: not taken in
  kFailed,
};

// Copies the letter byte for byte but for its quoted PGP blocks, reshaped,
// into `copy` and `given` (kept to tell later whether mailwax changed the
// copy), each byte through `map`; `witness` tells readings of a quoted line
// apart where MultiMail's quoting reads the same. A letter that does not
// exist yet gives two empty files.
[[nodiscard]] LetterCopy CopyLetterIn(std::string_view letter, std::string_view copy,
                                      std::string_view given, const ByteMap& map,
                                      const LineWitness* witness = nullptr);
// How the letter quotes: whether a line of it is quoted as MultiMail quotes,
// and the first such line the internet way ("> ") or with initials (" AB> ").
struct LetterQuoting {
  bool quoted = false;
  bool internet = false;
};
[[nodiscard]] LetterQuoting ReadQuoting(std::string_view letter);
// True when both files hold the same bytes; false also when either cannot be read.
[[nodiscard]] bool HoldSameBytes(std::string_view first, std::string_view second);
// Writes `from` into the new file `to` with LF line ends (a CR LF or a lone
// CR becomes a LF), each other byte through `map`. `to` takes the mode of
// `mode_of` where that exists, and is durable once this gives true.
[[nodiscard]] bool WriteWithLfEnds(std::string_view from, std::string_view to,
                                   std::string_view mode_of, const ByteMap& map);
// Copies a small file as it is into the new file `to`; with `old_first`,
// its first line is `first_line` instead, and `old_first` gets the one it had
// (false when it is longer than that holds).
[[nodiscard]] bool CopyFileBytes(std::string_view from, std::string_view to,
                                 std::string_view first_line = {},
                                 Text<kTextMax>* old_first = nullptr);

// Text in `set` into the file `to`, open and new, as UTF-8, or back; `to` is
// closed either way. Back, a character that `set` has no byte for is written
// "?" and counted in `unmatched`, and bytes that are no UTF-8 stay as they are.
[[nodiscard]] bool ConvertToUtf8(std::string_view from, FileHandle to, TextSet set);
[[nodiscard]] bool ConvertFromUtf8(std::string_view from, FileHandle to, TextSet set,
                                   unsigned& unmatched);

}  // namespace mw::mm
