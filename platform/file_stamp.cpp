// When a file's modification time has to move, over the host's own call that
// sets it.
#include "platform/file_stamp_host.h"
#include "platform/file_system.h"

namespace mw {

// A reader comparing whole seconds sees a change only in a later second; a
// time already there is left as it is.
bool MarkModifiedAfter(std::string_view name, const FileStamp& before) {
  FileStamp now = StampFile(name);
  if (!now.exists) return false;
  if (!before.exists || now.modified_seconds > before.modified_seconds) return true;
  return SetModifiedSeconds(name, before.modified_seconds + 1);
}

}  // namespace mw
