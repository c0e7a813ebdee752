// DOS has no MultiMail and no home folder: mailwax-mm's private folder and
// the user's settings folder are for the other hosts, and say so here; and
// no other program runs beside this one to move a folder it uses.
#include "platform/file_system.h"

namespace mw {

bool FindUserSettingsFolder(Text<kTextMax>&) {
  return false;
}

bool CreateOwnFolder(std::string_view) {
  return false;
}

// One program runs at a time: a folder is held by its path alone.
bool HoldFolderThere(std::string_view path, HeldFolder& folder) {
  folder.native = IsDirectory(path) ? 0 : -1;
  return folder.native == 0;
}

bool IsStillAt(std::string_view path, const HeldFolder& folder) {
  return folder.native >= 0 && IsDirectory(path);
}

bool EnterHeldFolder(const HeldFolder& folder, std::string_view path) {
  return folder.native >= 0 && ChangeDirectory(path);
}

}  // namespace mw
