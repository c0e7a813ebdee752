// What some POSIX systems offer beyond POSIX itself, for the POSIX host
// files: each call has a Linux form (posix_extras_linux.cpp) and a form
// with POSIX alone (posix_extras_portable.cpp), which FreeBSD, OpenBSD and
// macOS get. The build chooses one; the other host files use POSIX alone.
// Private to platform/.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace mw {

// A pipe whose ends are closed on exec, and where `nonblocking` never
// block; false when none can be made.
[[nodiscard]] bool OpenPipeClosedOnExec(int (&ends)[2], bool nonblocking);

// Asks that the pipe `fd` hold `wanted` bytes, which the system may cut to
// what it allows; gives what the pipe holds now, 0 where the system does not
// say.
std::size_t GrowPipe(int fd, std::size_t wanted);

// A descriptor that turns readable once the child `child` has ended, to be
// closed by the caller; -1 where the system has none.
int WatchChildEnd(pid_t child);

// A folder's entries, read through its descriptor. The Linux form reads them
// into `buffer` with no heap; the portable one through the C library's
// directory stream.
struct EntryScan {
  int fd = -1;  // the folder, for the *at calls on its entries
  void* stream = nullptr;
  std::size_t filled = 0;
  std::size_t at = 0;
  alignas(8) char buffer[8192];
};

// Scans the folder open on `fd`, which the scan then owns (and has closed
// when this gives false).
[[nodiscard]] bool StartEntryScanOn(EntryScan& scan, int fd);
// The next entry's name, "." and ".." among them; null at the end.
const char* NextEntry(EntryScan& scan);
// Closes the folder.
void EndEntryScan(EntryScan& scan);

// Has the system start writing the file's data to disk, without waiting;
// only a hint, which the later fsync does not depend on. Nothing where the
// system has no such call.
void StartDiskWrite(int fd);

// A rename that replaces nothing, of `from` in the folder open on
// `from_folder` to `to` in `to_folder` (either AT_FDCWD): done, failed (errno
// says why, EEXIST when something stands under `to`), or not to be had here,
// from the system or the file system, in which case nothing was done.
enum class NoReplaceRename : unsigned char { kDone, kFailed, kUnsupported };
[[nodiscard]] NoReplaceRename RenameWithoutReplacing(int from_folder, const char* from,
                                                     int to_folder, const char* to);

// mkstemp with a descriptor closed on exec: `name` ends in six X's, which
// become the new file's; -1 when none could be made.
[[nodiscard]] int MakeTemporaryFile(char* name);

}  // namespace mw
