// The contract with PGP: where it lies, the reply directory, the six tails.
#pragma once

#include "config/strict_modes.h"
#include "platform/process.h"
#include "platform/text.h"
#include "shell/shell_state.h"

namespace mw {

enum class PgpRun : unsigned char { kSign, kEncrypt, kPostKey, kDecrypt, kVerify, kGetKey };

// Gives false when the joined tail is longer than a tail can hold: a cut tail
// would hand PGP a different user ID or file.
bool BuildPgpTail(const ShellState& state, PgpRun run, Text<kTextMax>& tail);
void BuildReplyDirectory(const ShellState& state, Text<kTextMax>& directory);
// Holds the reply folder the path leads to now, once its exposure has been
// judged: from then on the run enters that folder, wherever it is moved,
// never another put under its path. Nothing is held where it is missing.
void HoldReplyDirectory(const ShellState& state);
// Where the message lies, for the commands that hand PGP its path.
enum class MessageFolder : unsigned char {
  kElsewhere,  // outside the held reply folder (or none was held): reached by its path
  kHeld,       // in the held reply folder, which its path still leads to
  kSwapped,    // in the held reply folder, but its path leads to another folder now
};
// Judged from the current folder, as PGP started now would reach the path.
MessageFolder CheckMessageFolder(const ShellState& state);
// Gives false when the reply directory cannot be entered.
bool EnterReplyDirectory(const ShellState& state);
bool CanEnterReplyDirectory(const ShellState& state);
// The program mailwax runs as PGP: "pgp.exe" in the PGP folder. False when
// the folder's name leaves no room for it.
bool BuildPgpProgram(const ShellState& state, Text<kTextMax>& program);
// Each configuration file and folder of the run that another user could
// change under it: `take` gets what it is ("the reply folder"), its host
// path and what is wrong with it. Gives how many there were.
int ForEachExposed(const ShellState& state, void* context,
                   void (*take)(void* context, std::string_view what, std::string_view host,
                                const ExposureReport& report));
// Builds the tail into the selection and runs PGP with it; not whole, with
// nothing run, when the tail or the program path does not fit.
ChildEnd RunPgp(ShellState& state, PgpRun run);

}  // namespace mw
