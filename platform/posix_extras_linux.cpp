// What Linux adds to POSIX, where the POSIX host files gain by it: pipes
// made close-on-exec at once and sized on demand, a child's end told by a
// descriptor.
#include <fcntl.h>
#include <sys/pidfd.h>
#include <unistd.h>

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

}  // namespace mw
