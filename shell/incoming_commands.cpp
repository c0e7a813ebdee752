#include "platform/console.h"
#include "platform/file_system.h"
#include "shell/child_program.h"
#include "shell/commands.h"
#include "shell/pgp_runner.h"
#include "shell/quote_stripper.h"

namespace mw {
namespace {

constexpr std::string_view kNoBlockLine =
    "No PGP block was found once each line lost its five-character quote prefix: a line such "
    "as \"> -----BEGIN PGP\" is quoted with another width.";
constexpr std::string_view kUnquotedBlockLine =
    "The reply's own PGP block is not quoted: D, V and G read a block quoted into the reply "
    "with a five-character prefix such as \" AB> \".";

void RemoveWorkingFiles(bool with_output) {
  DeleteFile(kStagedName);
  if (with_output) DeleteFile(kPgpOutputName);
}

Next EndAfterInput(bool with_output) {
  RemoveWorkingFiles(with_output);
  return Next::kEnd;
}

Next ReportStagingFailed(ShellState& state) {
  WriteText("Cannot make the working files in the reply folder: mailwax ends. Press any key.");
  EndLine();
  // The key is only read: the run ends whatever it is.
  bool alive = WaitForKey(state);
  if (alive) state.exit_code = 1;
  return Next::kEnd;
}

// The staging and the PGP run that the three commands share. Gives false
// when the command cannot go on; `next` then says what the loop does.
bool StageAndRunPgp(ShellState& state, PgpRun run, Next& next) {
  next = Next::kMenu;
  if (!HasMessageFile(state, next)) return false;
  Text<kTextMax> tail;
  if (!BuildPgpTail(state, run, tail)) {
    next = ReportAndWait(state, "The PGP command line would be too long. Press any key.");
    return false;
  }
  switch (StripQuotes(state)) {
    case Staging::kStaged:
      break;
    case Staging::kNoReplyDirectory:
      next = ReportNoReplyDirectory(state);
      return false;
    case Staging::kFailed:
      next = ReportStagingFailed(state);
      return false;
  }
  // Only a work that PGP writes in this run may be shown as its output.
  if (run != PgpRun::kGetKey && !MoveAsideOldOutput(state, kPgpOutputName, next)) {
    RemoveWorkingFiles(false);
    return false;
  }
  ChildEnd end = RunPgp(state, run);
  if (end.whole && end.started) return true;
  RemoveWorkingFiles(false);
  if (!end.whole) {
    next = ReportAndWait(state, "The PGP command line would be too long. Press any key.");
  } else {
    next = ReportPgpCannotStart(state, ". Press any key.");
  }
  return false;
}

// Said before the wait when PGP was handed no block to work on.
void SayWhenNoBlock(const ShellState& state) {
  if (HoldsArmoredBlock(kStagedName)) return;
  WriteText(HoldsUnquotedBlock(View(state.message_file_path)) ? kUnquotedBlockLine : kNoBlockLine);
  EndLine();
}

Next ReportNoDecryptedText(ShellState& state) {
  EndLine();
  SayWhenNoBlock(state);
  RemoveWorkingFiles(true);
  return ReportAndWait(state,
                       "PGP left no decrypted text, so there is nothing to read. Press any key.");
}

Next ReportNoEditor(ShellState& state) {
  Text<kTextMax> outcome;
  // The folder and the name apart: joined with DOS's backslash, the path
  // would be no path on a POSIX host.
  Assign(outcome, ": the decrypted text stays in the file work in ");
  Text<kTextMax> directory;
  BuildReplyDirectory(state, directory);
  Append(outcome, View(directory));
  Append(outcome, " until you press a key.");
  return ReportCannotStart(state, "the editor", View(state.config.editor_path), View(outcome));
}

}  // namespace

Next DecryptMessage(ShellState& state) {
  Next next = Next::kMenu;
  if (!StageAndRunPgp(state, PgpRun::kDecrypt, next)) return next;
  // Only a plain file of this user, not reached through a link, is shown.
  if (OwnFileSize(kPgpOutputName) <= 0) return ReportNoDecryptedText(state);
  EndLine();
  // PGP's report, a signature's verdict say, stays readable until a key.
  WriteText("Press any key to read the decrypted message.");
  EndLine();
  if (!WaitForKey(state)) return EndAfterInput(true);
  ChildEnd end = RunChildProgram(View(state.config.editor_path), " work");
  if (!end.started || !end.whole) {
    next = ReportNoEditor(state);
  }
  EndLine();
  RemoveWorkingFiles(true);
  return next;
}

Next VerifySignature(ShellState& state) {
  Next next = Next::kMenu;
  if (!StageAndRunPgp(state, PgpRun::kVerify, next)) return next;
  EndLine();
  SayWhenNoBlock(state);
  WriteText("Press Any Key To Continue:");
  EndLine();
  if (!WaitForKey(state)) return EndAfterInput(true);
  RemoveWorkingFiles(true);
  return Next::kMenu;
}

Next GetPublicKey(ShellState& state) {
  Next next = Next::kMenu;
  if (!StageAndRunPgp(state, PgpRun::kGetKey, next)) return next;
  EndLine();
  SayWhenNoBlock(state);
  WriteText("Press Enter to continue:");
  Text<kConsoleLineMax> ignored;
  if (!ReadAnswer(state, ignored)) return EndAfterInput(false);
  RemoveWorkingFiles(false);
  return Next::kMenu;
}

}  // namespace mw
