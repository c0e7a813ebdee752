// Start-up, the main menu and the command loop.
#pragma once

#include <string_view>

#include "shell/shell_state.h"

namespace mw {

// The run from start-up to Quit; gives the exit code.
int RunShell(const Text<kTextMax>& message_file_path);
// Shows the menu and turns one key into the selection. Gives false for a key
// that names no command, and kEnd through `next` when the run must end.
bool ShowMenu(ShellState& state, Next& next);
void ComputeMessageName(ShellState& state);

}  // namespace mw
