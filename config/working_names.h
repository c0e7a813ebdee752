// The names of the files mailwax works with in the reply folder, for mailwax
// and for mailwax-mm, which lays out that folder and must keep them free.
#pragma once

#include <cstddef>
#include <string_view>

namespace mw {

// Each name also as a word of a command tail, blank first, from one literal.
inline constexpr char kStagedWord[] = " work.tmp";
inline constexpr char kPgpOutputWord[] = " work";
// The message line for line, made while staging.
inline constexpr std::string_view kCopyName = "tmp.fil";
// The message's lines without their quote prefixes, for PGP to read.
inline constexpr std::string_view kStagedName = std::string_view(kStagedWord + 1);
// What Decrypt's and Verify's PGP writes.
inline constexpr std::string_view kPgpOutputName = std::string_view(kPgpOutputWord + 1);
// What earlier versions wrote beside the message before renaming it over
// it; one left by a killed run is removed.
inline constexpr std::string_view kOldReplyTempName = "mailwax.$$$";
// The quote prefix the staging takes off every line.
inline constexpr std::size_t kQuotePrefix = 5;
// What mailwax-mm tells the mailwax it runs of the packet the reply goes
// into: that its reply writer splits lines of this many characters or more
// at a blank.
inline constexpr char kSplitFromVariable[] = "MAILWAX_SPLIT_FROM";
// ... and that the reader quoted the letter with its QuoteWrapCols at the
// value this variable holds, rewrapping the lines of text that reached it
// less the quote prefix; MAILWAX_QUOTE_TEXT_WIDTH holds that width.
inline constexpr char kQuoteWrapVariable[] = "MAILWAX_QUOTE_WRAP_COLS";
inline constexpr char kQuoteWidthVariable[] = "MAILWAX_QUOTE_TEXT_WIDTH";

}  // namespace mw
