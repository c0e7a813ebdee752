// A folder's entries on Linux, read with no heap: opendir would take one for
// its buffer, and a look at the folder besides. The one place getdents64 is
// called. Private to platform/.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>

namespace mw {

struct EntryScan {
  int fd = -1;
  std::size_t filled = 0;
  std::size_t at = 0;
  alignas(dirent64) char buffer[8192];
};

// Scans the folder open on `fd`, which the scan then owns.
inline bool StartEntryScanOn(EntryScan& scan, int fd) {
  scan.fd = fd;
  scan.filled = 0;
  scan.at = 0;
  return scan.fd >= 0;
}

inline bool StartEntryScan(EntryScan& scan, const char* folder) {
  return StartEntryScanOn(scan, open(folder, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
}

// The next entry's name, "." and ".." among them; null at the end.
inline const char* NextEntry(EntryScan& scan) {
  if (scan.at >= scan.filled) {
    ssize_t got = getdents64(scan.fd, scan.buffer, sizeof scan.buffer);
    if (got <= 0) return nullptr;
    scan.filled = static_cast<std::size_t>(got);
    scan.at = 0;
  }
  const auto* entry = reinterpret_cast<const dirent64*>(scan.buffer + scan.at);
  scan.at += entry->d_reclen;
  return entry->d_name;
}

inline void EndEntryScan(EntryScan& scan) {
  close(scan.fd);
  scan.fd = -1;
}

}  // namespace mw
