// The question-and-answer dialogue that writes mailwax.cfg.
#pragma once

#include <cstddef>

#include "config/shell_config.h"

namespace mw {

// A directory answer is closed by a backslash, within the field's length.
void CloseWithBackslash(Text<kTextMax>& answer, std::size_t field_max);
// The dialogue and the writing; gives the exit code.
int RunInstaller();

}  // namespace mw
