// What Linux adds to POSIX, where the POSIX host files gain by it: pipes
// made close-on-exec at once and sized on demand, a child's end told by a
// descriptor, a folder's entries read with no heap, a write-back started
// early, a rename that cannot replace.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/pidfd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/posix_extras.h"

namespace mw {

bool OpenPipeClosedOnExec(int (&ends)[2], bool nonblocking) {
  return pipe2(ends, O_CLOEXEC | (nonblocking ? O_NONBLOCK : 0)) == 0;
}

std::size_t GrowPipe(int fd, std::size_t wanted) {
  const int asked = wanted < INT_MAX ? static_cast<int>(wanted) : INT_MAX;
  int size = fcntl(fd, F_SETPIPE_SZ, asked);
  if (size < 0) size = fcntl(fd, F_GETPIPE_SZ);
  return size > 0 ? static_cast<std::size_t>(size) : 0;
}

// A kernel older than 5.3 has no pidfd: -1 then, as on the other systems.
int WatchChildEnd(pid_t child) {
  return pidfd_open(child, 0);
}

static_assert(alignof(dirent64) <= 8, "the scan's buffer holds entries where they can be read");

// opendir would take memory from the heap for its buffer, and look at the
// folder besides.
bool StartEntryScanOn(EntryScan& scan, int fd) {
  scan.fd = fd;
  scan.filled = 0;
  scan.at = 0;
  return scan.fd >= 0;
}

const char* NextEntry(EntryScan& scan) {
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

void EndEntryScan(EntryScan& scan) {
  close(scan.fd);
  scan.fd = -1;
}

void StartDiskWrite(int fd) {
  sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

// A kernel before 3.15 has no renameat2 (ENOSYS); a file system without the
// flag says EINVAL.
NoReplaceRename RenameWithoutReplacing(int from_folder, const char* from, int to_folder,
                                       const char* to) {
  if (renameat2(from_folder, from, to_folder, to, RENAME_NOREPLACE) == 0) {
    return NoReplaceRename::kDone;
  }
  const bool unsupported = errno == EINVAL || errno == ENOSYS;
  return unsupported ? NoReplaceRename::kUnsupported : NoReplaceRename::kFailed;
}

int MakeTemporaryFile(char* name) {
  return mkostemp(name, O_CLOEXEC);
}

}  // namespace mw
