// Child programs and the command line.
#pragma once

#include <string_view>

#include "platform/text.h"

namespace mw {

// The first argument of the command line, cut to 255 bytes; empty when absent.
void TakeProgramArgument(int argc, char** argv, Text<kTextMax>& argument);

// Runs the program with the tail split into words at blanks and tabs, never
// through a shell, and waits for it; the console is suspended meanwhile. A
// program that cannot be started is passed over.
void RunProgram(std::string_view path, std::string_view tail);

}  // namespace mw
