// Child programs and the command line.
#pragma once

#include <string_view>

#include "platform/text.h"

namespace mw {

// The first argument of the command line; empty when absent. False when it is
// longer than 255 bytes: cut short, a path could name another file.
bool TakeProgramArgument(int argc, char** argv, Text<kTextMax>& argument);

// Finds the program a path names, as RunProgram does: a bare name on the
// host's search path, a DOS name such as PGP.EXE as the host names it.
bool FindProgram(std::string_view path, Text<kTextMax>& found);

// Runs the program with the tail split into words at blanks and tabs, never
// through a shell, and waits for it; the console is suspended meanwhile. A
// program that cannot be started is passed over. False only when the host
// cannot hand over the path or the tail whole (DOS takes 79 and 126 bytes):
// a cut path would start another program, a cut tail would tell it another
// thing, so nothing is run.
bool RunProgram(std::string_view path, std::string_view tail);

// Writes to standard error, where a program tells why it cannot start.
void WriteError(std::string_view text);

}  // namespace mw
