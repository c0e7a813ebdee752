#include "shell/quote_stripper.h"

#include "platform/file_system.h"
#include "platform/text_file.h"
#include "shell/pgp_runner.h"

namespace mw {
namespace {

TextFile g_from;
TextFile g_to;

// Copies `from` into a new private `to`, each line without its first `skip`
// bytes. A `from` that cannot be opened gives an empty `to`.
bool CopyStripped(std::string_view from, std::string_view to, std::size_t skip) {
  bool opened = OpenTextForReading(g_from, from);
  if (!CreateTextForWriting(g_to, to, FileCreate::kPrivate)) {
    if (opened) CloseTextFile(g_from);
    return false;
  }
  bool copied = !opened || CopyTextLines(g_from, g_to, skip);
  if (opened) copied = CloseTextFile(g_from) && copied;
  return CloseTextFile(g_to) && copied;
}

}  // namespace

Staging StripQuotes(const ShellState& state) {
  if (!EnterReplyDirectory(state)) return Staging::kNoReplyDirectory;
  bool staged = CopyStripped(View(state.message_file_path), kCopyName, 0) &&
                CopyStripped(kCopyName, kStagedName, kQuotePrefix);
  DeleteFile(kCopyName);
  if (staged) return Staging::kStaged;
  DeleteFile(kStagedName);
  return Staging::kFailed;
}

}  // namespace mw
