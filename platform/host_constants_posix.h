// The sizes and rules of a POSIX host that the portable platform headers
// take. Each host has this file under its own name (host_constants_dos.h,
// host_constants_windows.h); the build puts the host's in place as
// platform/host_constants.h, so no portable header asks which host it is.
#pragma once

#include <cstddef>

namespace mw {

// Each text file's buffer: large reads and writes, few calls.
inline constexpr std::size_t kTextFileBuffer = 256 * 1024;
// Buffers start on a page: the kernel copies between the page cache and a
// buffer a little faster when both sides stand alike in their pages.
inline constexpr std::size_t kTextFileAlignment = 4096;
// A LF with no CR before it ends a line: the editors and tools here end
// lines so.
inline constexpr bool kLoneLfEndsLine = true;
// The bytes of text whose line ends are listed at a time.
inline constexpr std::size_t kStopWindow = 4096;

}  // namespace mw
