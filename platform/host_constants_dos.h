// The sizes and rules of the DOS host that the portable platform headers
// take (see host_constants_posix.h). All static data and the stack share one
// 64 KiB segment with the program's three text files, and every byte held
// is one PGP does not get while it runs.
#pragma once

#include <cstddef>

namespace mw {

// Each text file's buffer.
inline constexpr std::size_t kTextFileBuffer = 4 * 1024;
// DOS has no pages, and no room to spare.
inline constexpr std::size_t kTextFileAlignment = 2;
// A LF with no CR before it is a character of its line, as DOS's own text
// rule has it.
inline constexpr bool kLoneLfEndsLine = false;
// The bytes of text whose line ends are listed at a time: a window's list
// is static data too.
inline constexpr std::size_t kStopWindow = 512;

}  // namespace mw
