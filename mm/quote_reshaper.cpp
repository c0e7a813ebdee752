#include "mm/quote_reshaper.h"

#include "config/working_names.h"

namespace mw::mm {
namespace {

static_assert(kShapedPrefix == kQuotePrefix, "the shaped prefix is what mailwax strips");

constexpr std::string_view kBeginMarker = "-----BEGIN PGP ";
constexpr std::string_view kEndMarker = "-----END PGP ";
constexpr std::string_view kInternetPrefix = "> ";
constexpr std::string_view kBlanks = "     ";
static_assert(kBlanks.size() == kShapedPrefix, "one blank for each stripped character");
// MultiMail's initials: the first two letters of the name, or the first
// letters of its first, second and last words.
constexpr std::size_t kInitialsMax = 3;

// How a line of a block was quoted, and where its own text starts.
enum class Form : unsigned char {
  kPrefixed,  // the block's prefix, then the line
  kBare,      // a blank or a ">" alone, or nothing: a line that was quoted already
  kEmpty,     // an empty line, with or without a quote mark
};

struct Decoded {
  Form form;
  std::size_t text_from;
};

bool StartsWith(std::string_view text, std::string_view start) {
  return Slice(text, 0, start.size()) == start;
}

bool IsBlankOnly(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos;
}

std::string_view TrimTrailingBlanks(std::string_view text) {
  std::size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : Slice(text, 0, end + 1);
}

// " > " to " ABC> ": a blank, up to three initials (whatever bytes the
// name gave), "> ".
bool IsInitialsPrefix(std::string_view prefix) {
  return prefix.size() >= 3 && prefix.size() <= kInitialsMax + 3 && prefix.front() == ' ' &&
         prefix.ends_with("> ");
}

QuoteStyle StyleOf(std::string_view prefix) {
  if (prefix == kInternetPrefix) return QuoteStyle::kInternet;
  return IsInitialsPrefix(prefix) ? QuoteStyle::kInitials : QuoteStyle::kOther;
}

// A BEGIN line behind a quote prefix: opens a block.
bool OpensBlock(std::string_view line, std::size_t& prefix_size) {
  std::size_t at = line.find(kBeginMarker);
  if (at == std::string_view::npos || at == 0 || at > kQuotePrefixMax) return false;
  std::string_view prefix = Slice(line, 0, at);
  // "- " in front is gpg's dash-escape: a line of signed text, not a block.
  if (prefix.size() >= 2 && Slice(prefix, prefix.size() - 2) == "- ") return false;
  prefix_size = at;
  return prefix.find('>') != std::string_view::npos || IsBlankOnly(prefix);
}

bool IsNormalText(std::string_view text) {
  return !text.empty() && !IsQuotedLine(text);
}

// A line that no reading of MultiMail's quoting gives. In a reply taken up
// again (MultiMail's E) the block is shaped already: five blanks before a
// line (MultiMail's own quoting starts none so), or for an empty one a
// quote mark that strips to nothing. Those stay as they are, or each
// round would add five blanks; any other line, typed into the block, gets
// blanks, so it strips to itself.
Decoded DecodeUnquoted(std::string_view line) {
  if (StartsWith(line, kBlanks)) return {Form::kBare, kShapedPrefix};
  if (line.size() <= kShapedPrefix && (IsBlankOnly(line) || line.back() == '>')) {
    return {Form::kEmpty, line.size()};
  }
  return {Form::kBare, 0};
}

// MultiMail writes a line with the initials prefix, a quoted one beginning
// with a blank as it is, another quoted one behind one blank, an empty one
// bare. Where two readings fit, the letter's own lines tell, if a witness
// has them and holds one reading only; else the likelier one in signed text
// wins: "> " quotes behind a blank, " AB> " quotes as they are. An editor
// that strips trailing blanks leaves an empty line as " AB>".
Decoded DecodeInitials(std::string_view line, std::string_view prefix, const LineWitness* witness) {
  if (line.empty() || line == prefix || line == TrimTrailingBlanks(prefix)) {
    return {Form::kEmpty, line.size()};
  }
  Decoded readings[3];
  std::size_t count = 0;
  if (StartsWith(line, prefix) && IsNormalText(Slice(line, prefix.size()))) {
    readings[count++] = {Form::kPrefixed, prefix.size()};
  }
  if (line.front() == ' ' && line.size() > 1) {
    std::string_view behind_blank = Slice(line, 1);
    bool quoted_behind = behind_blank.front() != ' ' && IsQuotedLine(behind_blank);
    bool mark_first = quoted_behind &&
                      std::string_view(">|:").find(behind_blank.front()) != std::string_view::npos;
    if (mark_first) readings[count++] = {Form::kBare, 1};
    if (IsQuotedLine(line)) readings[count++] = {Form::kBare, 0};
    if (quoted_behind && !mark_first) readings[count++] = {Form::kBare, 1};
  }
  if (count == 0) return DecodeUnquoted(line);
  // A line cut at the head cannot be looked up whole.
  if (count > 1 && witness != nullptr && line.size() < kLineHeadMax) {
    std::size_t held = 0;
    std::size_t which = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (witness->holds(witness->context, Slice(line, readings[i].text_from))) {
        ++held;
        which = i;
      }
    }
    if (held == 1) return readings[which];
  }
  return readings[0];
}

// "> " before a line, ">" before a quoted one and alone for an empty one.
Decoded DecodeInternet(std::string_view line) {
  if (line.empty() || line == ">") return {Form::kEmpty, line.size()};
  if (StartsWith(line, kInternetPrefix) && IsNormalText(Slice(line, kInternetPrefix.size()))) {
    return {Form::kPrefixed, kInternetPrefix.size()};
  }
  if (line.front() == '>' && IsQuotedLine(Slice(line, 1))) return {Form::kBare, 1};
  return DecodeUnquoted(line);
}

Decoded DecodeOther(std::string_view line, std::string_view prefix) {
  if (line.empty() || line == prefix || line == TrimTrailingBlanks(prefix)) {
    return {Form::kEmpty, line.size()};
  }
  if (StartsWith(line, prefix)) return {Form::kPrefixed, prefix.size()};
  return DecodeUnquoted(line);
}

Decoded DecodeLine(const QuoteShape& shape, std::string_view line) {
  switch (shape.style) {
    case QuoteStyle::kInitials:
      return DecodeInitials(line, View(shape.prefix), shape.witness);
    case QuoteStyle::kInternet:
      return DecodeInternet(line);
    case QuoteStyle::kOther:
      break;
  }
  return DecodeOther(line, View(shape.prefix));
}

// The block's prefix made five wide: blanks in front of a shorter one, its
// own leading blanks, then its start, dropped from a longer one.
void ShapePrefix(std::string_view prefix, Text<kShapedPrefix>& shaped) {
  while (prefix.size() > kShapedPrefix && prefix.front() == ' ') prefix.remove_prefix(1);
  if (prefix.size() > kShapedPrefix) prefix.remove_prefix(prefix.size() - kShapedPrefix);
  // Five in all, which the text holds.
  AssignHead(shaped, Slice(kBlanks, prefix.size()));
  AppendHead(shaped, prefix);
}

ShapedLine ShapeBlockLine(const QuoteShape& shape, std::string_view line) {
  Decoded decoded = DecodeLine(shape, line);
  ShapedLine shaped;
  shaped.keep_from = decoded.text_from;
  switch (decoded.form) {
    case Form::kPrefixed:
      ShapePrefix(View(shape.prefix), shaped.prefix);
      break;
    case Form::kBare:
      AssignHead(shaped.prefix, kBlanks);  // as many as it holds
      break;
    case Form::kEmpty:
      // Short enough, it strips to nothing as it stands.
      if (line.size() <= kShapedPrefix) {
        shaped.keep_from = 0;
      } else {
        // Its quote mark without the blank after it.
        ShapePrefix(View(shape.prefix), shaped.prefix);
        shaped.prefix.length = TrimTrailingBlanks(View(shaped.prefix)).size();
        shaped.prefix.bytes[shaped.prefix.length] = '\0';
      }
      break;
  }
  return shaped;
}

}  // namespace

bool IsQuotedLine(std::string_view line) {
  if (Slice(line, 0, 5).find('>') != std::string_view::npos) return true;
  if (line.empty()) return false;
  if (line.front() == '|') return true;
  if (line.front() != ':') return false;
  return line.size() == 1 || std::string_view("-)(").find(line[1]) == std::string_view::npos;
}

bool IsInitialsQuote(std::string_view line) {
  std::size_t mark = line.find('>');
  if (line.empty() || line.front() != ' ' || mark == std::string_view::npos ||
      mark > kInitialsMax + 1) {
    return false;
  }
  std::string_view initials = Slice(line, 1, mark - 1);
  return initials.find(' ') == std::string_view::npos &&
         (mark + 1 == line.size() || line[mark + 1] == ' ');
}

ShapedLine ReshapeLine(QuoteShape& shape, std::string_view line) {
  line = Slice(line, 0, kLineHeadMax);
  if (!shape.in_block) {
    std::size_t prefix_size = 0;
    if (!OpensBlock(line, prefix_size)) return {};
    shape.in_block = true;
    AssignHead(shape.prefix, Slice(line, 0, prefix_size));  // at most kQuotePrefixMax
    shape.style = StyleOf(View(shape.prefix));
  }
  ShapedLine shaped = ShapeBlockLine(shape, line);
  if (StartsWith(Slice(line, shaped.keep_from), kEndMarker)) shape.in_block = false;
  return shaped;
}

bool StartsBlock(const QuoteShape& shape, std::string_view line, QuoteShape& probe) {
  if (shape.in_block) return false;
  probe = shape;
  ReshapeLine(probe, line);
  return probe.in_block;
}

bool ClosesBlock(QuoteShape& probe, std::string_view line) {
  ReshapeLine(probe, line);
  return !probe.in_block;
}

}  // namespace mw::mm
