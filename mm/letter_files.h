// The letter's ways into and out of the private folder.
#pragma once

#include <string_view>

namespace mw::mm {

enum class LetterCopy : unsigned char {
  kCopied,
  kNotPlain,  // a link, a FIFO, a device: not taken in
  kFailed,
};

// Copies the letter byte for byte but for its quoted PGP blocks, reshaped,
// into `copy` and `given` (kept to tell later whether mailwax changed the
// copy). A letter that does not exist yet gives two empty files.
[[nodiscard]] LetterCopy CopyLetterIn(std::string_view letter, std::string_view copy,
                                      std::string_view given);
// True when both files hold the same bytes; false also when either cannot be read.
[[nodiscard]] bool HoldSameBytes(std::string_view first, std::string_view second);
// Writes `from` into the new file `to` with LF line ends: a CR LF or a lone
// CR becomes a LF. `to` takes the mode of `mode_of` where that exists, and
// is durable once this gives true.
[[nodiscard]] bool WriteWithLfEnds(std::string_view from, std::string_view to,
                                   std::string_view mode_of);
// Copies a small file as it is into the new file `to`.
[[nodiscard]] bool CopyFileBytes(std::string_view from, std::string_view to);

}  // namespace mw::mm
