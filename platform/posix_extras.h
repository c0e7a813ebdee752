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

}  // namespace mw
