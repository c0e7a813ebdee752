// DOS has no MultiMail and no home folder: mailwax-mm's private folder and
// the user's settings folder are for the other hosts, and say so here.
#include "platform/file_system.h"

namespace mw {

bool FindUserSettingsFolder(Text<kTextMax>&) {
  return false;
}

bool CreateOwnFolder(std::string_view) {
  return false;
}

}  // namespace mw
