// The sizes and rules of the Windows host that the portable platform
// headers take (see host_constants_posix.h).
#pragma once

#include <cstddef>

namespace mw {

// Each text file's buffer: large reads and writes, few calls.
inline constexpr std::size_t kTextFileBuffer = 256 * 1024;
// Buffers start on a page, as the system's file cache keeps them.
inline constexpr std::size_t kTextFileAlignment = 4096;
// A LF with no CR before it ends a line: files that came from other systems,
// and some editors here, end lines so.
inline constexpr bool kLoneLfEndsLine = true;
// The bytes of text whose line ends are listed at a time.
inline constexpr std::size_t kStopWindow = 4096;

}  // namespace mw
