#include "platform/console.h"
#include "platform/file_system.h"
#include "shell/commands.h"
#include "shell/pgp_runner.h"
#include "shell/reply_assembler.h"

namespace mw {
namespace {

// The reply directory is where PGP's output is looked for: a run that could
// not find it there would leave its output behind unread.
bool CheckReplyDirectory(ShellState& state, Next& next) {
  if (CanEnterReplyDirectory(state)) return true;
  next = ReportNoReplyDirectory(state);
  return false;
}

Next ReportTooLong(ShellState& state) {
  return ReportAndWait(state,
                       "The PGP command line would be too long: the message is unchanged. "
                       "Press any key.");
}

// After PGP: the rewrite, and a word wherever it did not happen. Encrypt's
// PGP wipes the message once its output is written, so "unchanged" is not
// said of a message it wiped; the line says where the reply is instead.
Next FinishOutgoing(ShellState& state, bool wiped) {
  Text<kMessageNameMax + 4> armored_name;
  BuildArmoredName(state, armored_name);
  if (!EnterReplyDirectory(state)) {
    return ReportAndWait(state,
                         "The reply folder has gone: the message is unchanged. Press any key.");
  }
  Assembly result = AssembleReply(state, View(armored_name));
  Text<kTextMax> line;
  switch (result) {
    case Assembly::kDone:
      return Next::kMenu;
    case Assembly::kNoArmoredFile:
      Assign(line, "PGP left no ");
      Append(line, View(armored_name));
      break;
    case Assembly::kReadOnly:
      Assign(line, "The message file is read-only");
      break;
    case Assembly::kWriteFailed:
      Assign(line, "The new message could not be written");
      break;
  }
  if (!wiped) {
    Append(line, ": the message is unchanged. Press any key.");
  } else if (result == Assembly::kNoArmoredFile) {
    Append(line, " here, and the message file is gone. Press any key.");
  } else {
    Append(line, ": the reply is still in ");
    Append(line, View(armored_name));
    Append(line, ". Press any key.");
  }
  return ReportAndWait(state, View(line));
}

Next RunOutgoing(ShellState& state, PgpRun run) {
  Next next = Next::kMenu;
  if (!HasMessageFile(state, next) || !CheckReplyDirectory(state, next)) return next;
  // Asked where PGP runs, before the reply folder is entered.
  bool existed = FileExists(View(state.message_file_path));
  if (!RunPgp(state, run)) return ReportTooLong(state);
  bool wiped = existed && !FileExists(View(state.message_file_path));
  return FinishOutgoing(state, wiped);
}

}  // namespace

Next SignMessage(ShellState& state) {
  ClearScreen();
  return RunOutgoing(state, PgpRun::kSign);
}

Next EncryptMessage(ShellState& state) {
  ClearScreen();
  EndLine();
  WriteText("Enter the recipients ID: ");
  Text<kConsoleLineMax> line;
  if (!ReadAnswer(state, line)) return Next::kEnd;
  Assign(state.recipient_id, View(line));
  return RunOutgoing(state, PgpRun::kEncrypt);
}

Next PostPublicKey(ShellState& state) {
  return RunOutgoing(state, PgpRun::kPostKey);
}

}  // namespace mw
