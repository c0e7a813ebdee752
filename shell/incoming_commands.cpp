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
// At most this many works that ended runs left shielded are put back at
// once; the next command finds any others.
constexpr int kLeftShieldsMax = 8;
constexpr std::string_view kUnquotedBlockLine =
    "The reply's own PGP block is not quoted: D, V and G read a block quoted into the reply "
    "with a five-character prefix such as \" AB> \".";

// work.tmp holds only quoted lines, which the next staging makes afresh;
// PGP's output may hold decrypted text, which must not stay unsaid: it is
// overwritten and synced before it goes, since a removed file's blocks keep
// what it held.
bool RemoveWorkingFiles(bool with_output) {
  (void)DeleteFile(kStagedName);
  return !with_output || !EntryExists(kPgpOutputName) || WipeFile(kPgpOutputName);
}

// Says that PGP's output stays, before `next`, in the folder of the run's
// own named `shield` (see ShieldForChild) where there is one; a run that ends
// waits for no key.
Next SayOutputStays(ShellState& state, Next next, std::string_view shield = {}) {
  WriteText("PGP's output, the file work in the reply folder");
  if (!shield.empty()) {
    WriteText("'s ");
    WriteText(shield);
  }
  WriteText(", could not be removed: the text it holds stays on the disk.");
  if (next != Next::kEnd) return ReportAndWait(state, " Press any key.");
  EndLine();
  return next;
}

Next RemoveWorkingFiles(ShellState& state, bool with_output, Next next) {
  return RemoveWorkingFiles(with_output) ? next : SayOutputStays(state, next);
}

Next EndAfterInput(ShellState& state, bool with_output) {
  return RemoveWorkingFiles(state, with_output, Next::kEnd);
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
  // Only a work that PGP writes in this run may be shown as its output; one
  // that an ended run was showing, in a folder of its own, is put back to be
  // moved aside too, where the user sees it.
  bool aside = run == PgpRun::kGetKey || MoveAsideOldOutput(state, kPgpOutputName, next);
  for (int left = 0; aside && run != PgpRun::kGetKey && left < kLeftShieldsMax &&
                     TakeBackShielded(kPgpOutputName);
       ++left) {
    aside = MoveAsideOldOutput(state, kPgpOutputName, next);
  }
  if (!aside) {
    (void)RemoveWorkingFiles(false);
    return false;
  }
  ChildEnd end = RunPgp(state, run);
  if (end.whole && end.started) return true;
  (void)RemoveWorkingFiles(false);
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
  bool removed = RemoveWorkingFiles(true);
  Next next = ReportAndWait(
      state, "PGP left no decrypted text, so there is nothing to read. Press any key.");
  return removed ? next : SayOutputStays(state, next);
}

Next ReportNoEditor(ShellState& state, std::string_view shield) {
  // The folder and the name apart: joined with DOS's backslash, the path
  // would be no path on a POSIX host.
  Text<kTextMax> directory;
  BuildReplyDirectory(state, directory);
  return ReportCannotStart(state, "the editor", View(state.config.editor_path),
                           {": the decrypted text stays in the file work in ", View(directory),
                            shield.empty() ? "" : "'s ", shield, " until you press a key."});
}

}  // namespace

Next DecryptMessage(ShellState& state) {
  Next next = Next::kMenu;
  if (!StageAndRunPgp(state, PgpRun::kDecrypt, next)) return next;
  // Only a plain file of this user, not reached through a link, is shown.
  FileIdentity written;
  if (OwnFileSize(kPgpOutputName) <= 0 || !IdentifyOwnFile(kPgpOutputName, written)) {
    return ReportNoDecryptedText(state);
  }
  EndLine();
  // PGP's report, a signature's verdict say, stays readable until a key.
  WriteText("Press any key to read the decrypted message.");
  EndLine();
  if (!WaitForKey(state)) return EndAfterInput(state, true);
  // The editor gets the file PGP wrote, not one put under its name during
  // the wait, nor one put there between the last look and the editor's
  // open: it is shielded first (see ShieldForChild), and only then compared.
  // One that is not PGP's is left as it stands.
  static ShieldedFile shield;
  FileIdentity now;
  const bool same = IdentifyOwnFile(kPgpOutputName, now) && now == written;
  const Shielding shielded =
      same ? ShieldForChild(kPgpOutputName, written, shield) : Shielding::kSwapped;
  if (shielded != Shielding::kShielded) {
    (void)RemoveWorkingFiles(false);
    if (shielded == Shielding::kSwapped) {
      return ReportAndWait(state,
                           "Another file was put in the place of PGP's output, work, while you "
                           "read its report: it is not shown. Press any key.");
    }
    next = ReportAndWait(state,
                         "No folder of mailwax's own can be made in the reply folder to show "
                         "PGP's output, work, from: it is not shown. Press any key.");
    return RemoveWorkingFiles(state, true, next);
  }
  ChildEnd end = RunChildProgram(View(state.config.editor_path), kPgpOutputWord);
  if (!end.started || !end.whole) {
    next = ReportNoEditor(state, View(shield.folder_name));
  }
  EndLine();
  const Wipe wiped = EndShield(kPgpOutputName, shield);
  if (EnterReplyDirectory(state)) (void)RemoveWorkingFiles(false);
  return wiped == Wipe::kWiped ? next : SayOutputStays(state, next, View(shield.folder_name));
}

Next VerifySignature(ShellState& state) {
  Next next = Next::kMenu;
  if (!StageAndRunPgp(state, PgpRun::kVerify, next)) return next;
  EndLine();
  SayWhenNoBlock(state);
  WriteText("Press Any Key To Continue:");
  EndLine();
  if (!WaitForKey(state)) return EndAfterInput(state, true);
  return RemoveWorkingFiles(state, true, Next::kMenu);
}

Next GetPublicKey(ShellState& state) {
  Next next = Next::kMenu;
  if (!StageAndRunPgp(state, PgpRun::kGetKey, next)) return next;
  EndLine();
  SayWhenNoBlock(state);
  WriteText("Press Enter to continue:");
  Text<kConsoleLineMax> ignored;
  if (!ReadAnswer(state, ignored)) return EndAfterInput(state, false);
  (void)RemoveWorkingFiles(false);
  return Next::kMenu;
}

}  // namespace mw
