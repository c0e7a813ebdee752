// The sizes and rules of the Windows host that the portable platform
// headers take: a POSIX host's (pages of 4 KiB, room for large buffers, a
// lone LF ending a line as files from other systems and some editors here
// end them).
#pragma once

#include "platform/host_constants_posix.h"
