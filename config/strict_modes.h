// Files and folders that another user could change under mailwax are
// refused, as OpenSSH's StrictModes refuses them: what is wrong, in a few
// words, and the command that mends it.
#pragma once

#include <string_view>

#include "platform/file_system.h"
#include "platform/text.h"

namespace mw {

struct ExposureReport {
  Text<kTextMax> problem;  // "can be written by other users (mode 0777, not sticky)"
  Text<kTextMax> mend;     // the command that mends it, the path quoted for the shell
};

// False, and nothing said, for a path that is safe or missing.
[[nodiscard]] bool DescribeExposure(std::string_view path, ExposureReport& report);

// Hands `take` `word` as the host's shell reads it as one word: quoted, and
// on a POSIX shell a quote in it closed, escaped and opened again.
void SplitShellWord(std::string_view word, void* context,
                    void (*take)(void* context, std::string_view piece));

}  // namespace mw
