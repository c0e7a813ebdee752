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

// One line naming the program that could not be started (`what`, "PGP") and
// the path it was looked for under, `outcome` after it, then a key press.
Next ReportCannotStart(ShellState& state, std::string_view what, std::string_view path,
                       std::string_view outcome);
// The same for PGP, with the PGP folder as mailwax.cfg gives it and the name
// apart: joined, a folder written with a backslash at its end would make a
// path that is no path on a POSIX host.
Next ReportPgpCannotStart(ShellState& state, std::string_view outcome);
// Before PGP writes `path`: whatever stands there or under a name that
// differs only in case, left by an earlier run or planted, is renamed aside
// with a line saying so, so that only this run's output is taken. The message
// file itself stays. False, `next` set, when something could not be moved and
// the command must not go on.
bool MoveAsideOldOutput(ShellState& state, std::string_view path, Next& next);

}  // namespace mw
