#include "platform/console.h"
#include "platform/file_system.h"
#include "shell/child_program.h"
#include "shell/commands.h"
#include "shell/pgp_runner.h"
#include "shell/quote_stripper.h"

namespace mw {
namespace {

void RemoveWorkingFiles(bool with_output) {
  DeleteFile(kStagedName);
  if (with_output) DeleteFile(kPgpOutputName);
}

// The staging and the PGP run that the three commands share. Gives false
// when the command cannot go on; `next` then says what the loop does.
bool StageAndRunPgp(ShellState& state, PgpRun run, Next& next) {
  next = Next::kMenu;
  if (!HasMessageFile(state, next)) return false;
  switch (StripQuotes(state)) {
    case Staging::kStaged:
      break;
    case Staging::kNoReplyDirectory:
      next = ReportNoReplyDirectory(state);
      return false;
    case Staging::kFailed:
      WriteText("Cannot make the working files in the reply folder: mailwax ends.");
      EndLine();
      state.exit_code = 1;
      next = Next::kEnd;
      return false;
  }
  if (!RunPgp(state, run)) {
    RemoveWorkingFiles(false);
    next = ReportAndWait(state, "The PGP command line would be too long. Press any key.");
    return false;
  }
  return true;
}

Next EndAfterInput(bool with_output) {
  RemoveWorkingFiles(with_output);
  return Next::kEnd;
}

}  // namespace

Next DecryptMessage(ShellState& state) {
  Next next = Next::kMenu;
  if (!StageAndRunPgp(state, PgpRun::kDecrypt, next)) return next;
  RunChildProgram(View(state.config.editor_path), " work");
  EndLine();
  RemoveWorkingFiles(true);
  return Next::kMenu;
}

Next VerifySignature(ShellState& state) {
  Next next = Next::kMenu;
  if (!StageAndRunPgp(state, PgpRun::kVerify, next)) return next;
  EndLine();
  WriteText("Press Any Key To Continue:");
  EndLine();
  if (!WaitForKey(state)) return EndAfterInput(true);
  RemoveWorkingFiles(true);
  return Next::kMenu;
}

Next GetPublicKey(ShellState& state) {
  Next next = Next::kMenu;
  if (!StageAndRunPgp(state, PgpRun::kGetKey, next)) return next;
  Text<kConsoleLineMax> ignored;
  if (!ReadAnswer(state, ignored)) return EndAfterInput(false);
  RemoveWorkingFiles(false);
  return Next::kMenu;
}

}  // namespace mw
