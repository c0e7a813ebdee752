// Replacing a file where the host's rename will not replace one (DOS): the
// old file is renamed aside, the new one put in its place, and only then is
// the old one removed. At no step is the name left to nothing for good.
#include "platform/file_system.h"

namespace mw {
namespace {

// A name no file has, beside `to`: the host makes it unique as a file, which
// then goes, so that a rename can take the name.
bool MakeAsideName(std::string_view to, Text<kTextMax>& aside) {
  FileHandle file;
  if (!CreateTemporaryBeside(to, file, aside)) return false;
  CloseDiscarded(file);
  return DeleteFile(View(aside));
}

}  // namespace

bool ReplaceInSteps(std::string_view from, std::string_view to) {
  if (RenameNoReplace(from, to)) return true;
  if (!FileExists(from) || !FileExists(to)) return false;
  Text<kTextMax> aside;
  if (!MakeAsideName(to, aside) || !RenameNoReplace(to, View(aside))) return false;
  if (!RenameNoReplace(from, to)) {
    // Back under its own name, `to` is as it was, and so is `from`. Where
    // even that fails, the old file stays under the aside name, never
    // removed, and `to` is missing: the caller finds it so and says it.
    (void)RenameNoReplace(View(aside), to);
    return false;
  }
  // The new file is in place: an old one left aside takes nothing from it.
  (void)DeleteFile(View(aside));
  return true;
}

}  // namespace mw
