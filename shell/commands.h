// The commands of the main menu; each gives what the loop does next.
#pragma once

#include "platform/console.h"
#include "shell/shell_state.h"

namespace mw {

Next RunEditor(ShellState& state);
Next ChangeUserId(ShellState& state);
Next SignMessage(ShellState& state);
Next EncryptMessage(ShellState& state);
Next PostPublicKey(ShellState& state);
Next DecryptMessage(ShellState& state);
Next VerifySignature(ShellState& state);
Next GetPublicKey(ShellState& state);

// Shared by the commands: a line, then a key press before the menu returns.
// Gives kEnd when the console says the run must end.
Next ReportAndWait(ShellState& state, std::string_view line);
// Reads a line at the console; false, with the exit code set, when the run
// must end.
bool ReadAnswer(ShellState& state, Text<kConsoleLineMax>& line);
// Takes a whole key press, the scan code of an extended key included; an
// extended key gives 0. False, with the exit code set, when the run must end.
bool ReadWholeKey(ShellState& state, unsigned char& key);
bool WaitForKey(ShellState& state);
// Commands that work on the message file cannot without one.
bool HasMessageFile(ShellState& state, Next& next);
Next ReportNoReplyDirectory(ShellState& state);

}  // namespace mw
