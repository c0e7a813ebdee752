// The shield of a file handed to a child, on hosts where no other user can
// put another file under its name as mailwax sees them (Windows, whose
// owners it does not read, and DOS, which runs one program at a time): the
// file stays where it is, and is only compared with what was expected.
#include "platform/file_system.h"

namespace mw {

Shielding ShieldForChild(std::string_view name, const FileIdentity& expected,
                         ShieldedFile& shield) {
  shield.folder.native = -1;
  shield.beside.native = -1;
  Clear(shield.folder_name);
  FileIdentity now;
  return IdentifyOwnFile(name, now) && now == expected ? Shielding::kShielded : Shielding::kSwapped;
}

bool TakeBackShielded(std::string_view) {
  return false;
}

Wipe EndShield(std::string_view name, ShieldedFile&) {
  if (WipeFile(name)) return Wipe::kWiped;
  return EntryExists(name) ? Wipe::kFailed : Wipe::kNotWiped;
}

}  // namespace mw
