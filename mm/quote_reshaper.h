// Gives every line of a quoted PGP block the five-character quote prefix that
// mailwax strips, whatever prefix MultiMail quoted it with.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/text.h"

namespace mw::mm {

inline constexpr std::size_t kShapedPrefix = 5;
// A longer run in front of "-----BEGIN PGP " is not taken for a quote prefix.
inline constexpr std::size_t kQuotePrefixMax = 16;
// No decision looks further into a line than this: far enough to take in
// any line MultiMail quotes whole (at most 80 characters and its prefix).
inline constexpr std::size_t kLineHeadMax = kQuotePrefixMax + 80;

// How the lines of a block were quoted, told by the prefix of its BEGIN line.
enum class QuoteStyle : unsigned char {
  kInitials,  // " AB> ", " ABC> ", " A> ": a BBS area
  kInternet,  // "> ": an internet area
  kOther,     // any other prefix, such as a quote of a quote
};

// Where MultiMail's quoting of two different lines reads the same (" AB> x"
// is how it quotes both "AB> x" and " AB> x"), what the letter it quoted held
// tells which it was: `holds` says whether a line of it is exactly `line`.
struct LineWitness {
  void* context = nullptr;
  bool (*holds)(void* context, std::string_view line) = nullptr;
};

// What one line leaves for the next: whether a block is open, and its prefix.
struct QuoteShape {
  bool in_block = false;
  QuoteStyle style = QuoteStyle::kOther;
  Text<kQuotePrefixMax> prefix;
  const LineWitness* witness = nullptr;  // none: the likelier reading wins
};

// The line as it is to be written: `prefix`, then the line from `keep_from` on.
struct ShapedLine {
  Text<kShapedPrefix> prefix;
  std::size_t keep_from = 0;
};

// Lines outside quoted PGP blocks come back as they are. `line` is without
// its line end; only its first kLineHeadMax bytes are looked at, so a longer
// line may be handed over cut there. A line that opens a block is handed
// over only once the block is known to close (see StartsBlock): a BEGIN line
// with no END after it opens nothing, so the letter's later lines, the
// user's own among them, are left as they are.
ShapedLine ReshapeLine(QuoteShape& shape, std::string_view line);

// Whether `line` opens a block where `shape` stands; `probe` is then the
// block's shape, to be fed the lines after it through ClosesBlock.
[[nodiscard]] bool StartsBlock(const QuoteShape& shape, std::string_view line, QuoteShape& probe);
// Takes the next line of the block `probe` holds: true once it has closed.
[[nodiscard]] bool ClosesBlock(QuoteShape& probe, std::string_view line);

// MultiMail's own test of a line it quotes: one with a ">" in its first five
// columns, or a "|" or ":" (not of a smiley) at its start, is quoted already
// and gets no initials in front.
[[nodiscard]] bool IsQuotedLine(std::string_view line);

// A line as MultiMail quotes a line with initials: a blank, up to three
// initials, "> " (or ">" alone at the line's end).
[[nodiscard]] bool IsInitialsQuote(std::string_view line);

}  // namespace mw::mm
