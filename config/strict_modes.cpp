/*
 * Turns the verdict of CheckExposure on a path into two texts for the user: what is wrong, and a
 * command against it. DescribeExposure picks the wording by the verdict and takes the command's
 * opening words from kHostWords. SplitShellWord then feeds the quoted path onto the end of that
 * command, piece by piece.
 */
#include "config/strict_modes.h"

#include "platform/host_words.h"

namespace mw {
namespace {

// Bits above the low twelve are masked away: 0100644 gives 0644, while 01777 keeps its special
// digit.
void AppendOctal(Text<kTextMax>& text, unsigned mode) {
  char digits[] = {'0', static_cast<char>('0' + ((mode >> 9) & 7)),
                   static_cast<char>('0' + ((mode >> 6) & 7)),
                   static_cast<char>('0' + ((mode >> 3) & 7)), static_cast<char>('0' + (mode & 7))};
  // 0755 rather than 00755 where no special bit is set.
  const std::size_t skip = digits[1] == '0' ? 1 : 0;
  (void)Append(text, std::string_view(digits + skip, sizeof digits - skip));
}

}  // namespace

void SplitShellWord(std::string_view word, void* context,
                    void (*take)(void* context, std::string_view piece)) {
  const char quote = kHostWords.quote;
  if (quote == 0) {
    take(context, word);
    return;
  }
  // With a single quote as the host's quote, it's goes out as ', it, '\'', s and '. A piece may
  // point at the local `quote`, so `take` must use it before returning.
  take(context, std::string_view(&quote, 1));
  for (std::size_t at = 0; at < word.size();) {
    const std::size_t found = quote == '\'' ? word.find('\'', at) : std::string_view::npos;
    take(context, Slice(word, at, found == std::string_view::npos ? word.size() - at : found - at));
    if (found == std::string_view::npos) break;
    take(context, "'\\''");
    at = found + 1;
  }
  take(context, std::string_view(&quote, 1));
}

bool DescribeExposure(std::string_view path, ExposureReport& report) {
  // Cleared first, so a false return leaves both texts empty.
  Clear(report.problem);
  Clear(report.mend);
  ExposureFacts facts;
  const Exposure exposure = CheckExposure(path, facts);
  if (exposure == Exposure::kOwn || exposure == Exposure::kMissing) return false;
  if (exposure == Exposure::kOtherOwner) {
    (void)Assign(report.problem, "belongs to another user (uid ");
    (void)AppendDecimal(report.problem, static_cast<std::size_t>(facts.owner));
    (void)Append(report.problem, ")");
    (void)Assign(report.mend, kHostWords.make_own);
  } else {
    (void)Assign(report.problem, "can be written by other users (mode ");
    AppendOctal(report.problem, facts.mode);
    (void)Append(report.problem, ")");
    (void)Assign(report.mend, kHostWords.forbid_others_writing);
  }
  SplitShellWord(path, &report.mend, [](void* context, std::string_view piece) {
    (void)Append(*static_cast<Text<kTextMax>*>(context), piece);
  });
  return true;
}

}  // namespace mw
