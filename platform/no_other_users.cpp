// Files and folders on hosts where no other user can change them as mailwax
// sees them: Windows, whose owners and ACLs it does not read (a folder shared
// there is the user's to keep safe), and DOS, which has no owners and runs one
// program at a time. Every plain file is the user's own, of one identity, and
// a file handed to a child stays where it is, only compared with what was
// expected.
#include "platform/file_system.h"

namespace mw {

bool IdentifyOwnFile(std::string_view name, FileIdentity& identity) {
  identity = FileIdentity{};
  return IsPlainFile(name);
}

bool IdentifyOpenFile(FileHandle&, FileIdentity& identity) {
  identity = FileIdentity{};
  return true;
}

Exposure CheckExposure(std::string_view path, ExposureFacts& facts) {
  facts = ExposureFacts{};
  return FileExists(path) || IsDirectory(path) ? Exposure::kOwn : Exposure::kMissing;
}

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
