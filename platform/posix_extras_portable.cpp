// The portable forms of what some POSIX systems add, with POSIX alone: the
// form FreeBSD, OpenBSD and macOS get, and Linux with MAILWAX_PORTABLE_POSIX.
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "platform/posix_extras.h"

namespace mw {
namespace {

bool AddDescriptorFlag(int fd, int flag) {
  const int flags = fcntl(fd, F_GETFD);
  return flags >= 0 && fcntl(fd, F_SETFD, flags | flag) == 0;
}

bool AddStatusFlag(int fd, int flag) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | flag) == 0;
}

}  // namespace

// The ends are close-on-exec only after pipe() returns. Nothing can start a
// program in between: the programs have one thread, and no signal handler
// of theirs starts one.
bool OpenPipeClosedOnExec(int (&ends)[2], bool nonblocking) {
  if (pipe(ends) != 0) return false;
  bool set = true;
  for (int end : ends) {
    set = set && AddDescriptorFlag(end, FD_CLOEXEC) &&
          (!nonblocking || AddStatusFlag(end, O_NONBLOCK));
  }
  if (set) return true;
  close(ends[0]);
  close(ends[1]);
  ends[0] = -1;
  ends[1] = -1;
  return false;
}

// POSIX sizes no pipe: the system keeps what it gave (FreeBSD and macOS let
// a pipe's buffer grow by themselves as it fills).
std::size_t GrowPipe(int, std::size_t) {
  return 0;
}

// POSIX has no descriptor for a process: a pause meant to end at the
// child's end lasts its length.
int WatchChildEnd(pid_t) {
  return -1;
}

// The stream reads through the descriptor, which stays the folder's for the
// *at calls; closedir closes it. The C library takes the stream's buffer
// from the heap: POSIX has no other way to read a folder.
bool StartEntryScanOn(EntryScan& scan, int fd) {
  scan.fd = -1;
  scan.stream = nullptr;
  if (fd < 0) return false;
  DIR* stream = fdopendir(fd);
  if (stream == nullptr) {
    close(fd);
    return false;
  }
  scan.fd = fd;
  scan.stream = stream;
  return true;
}

const char* NextEntry(EntryScan& scan) {
  const dirent* entry = readdir(static_cast<DIR*>(scan.stream));
  return entry != nullptr ? entry->d_name : nullptr;
}

void EndEntryScan(EntryScan& scan) {
  closedir(static_cast<DIR*>(scan.stream));
  scan.stream = nullptr;
  scan.fd = -1;
}

// POSIX has no call that starts a write-back and returns: fsync alone makes
// the data durable, all of it at the end.
void StartDiskWrite(int) {}

// POSIX's rename always replaces: the caller claims the new name first, and
// renames over its claim.
NoReplaceRename RenameWithoutReplacing(int, const char*, int, const char*) {
  return NoReplaceRename::kUnsupported;
}

// The descriptor is closed on exec only after mkstemp returns, which no
// program start can come between (see OpenPipeClosedOnExec). A file whose
// descriptor cannot be marked is removed again.
int MakeTemporaryFile(char* name) {
  const int fd = mkstemp(name);
  if (fd < 0 || AddDescriptorFlag(fd, FD_CLOEXEC)) return fd;
  unlink(name);
  close(fd);
  return -1;
}

}  // namespace mw
