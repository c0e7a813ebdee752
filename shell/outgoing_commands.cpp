#include "config/working_names.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/text_file.h"
#include "shell/commands.h"
#include "shell/pgp_runner.h"
#include "shell/reply_assembler.h"

namespace mw {
namespace {

// The start of a line about the reply folder, named by its path.
void SayTheReplyFolder(const ShellState& state) {
  Text<kTextMax> directory;
  BuildReplyDirectory(state, directory);
  WritePieces({"The reply folder ", View(directory)});
}

// PGP is handed the message's path, and writes its output beside it: where
// that path no longer leads into the reply folder held since the start,
// PGP would work in a folder someone else put under its name.
bool CheckMessageFolderHeld(ShellState& state, Next& next) {
  if (CheckMessageFolder(state) != MessageFolder::kSwapped) return true;
  SayTheReplyFolder(state);
  next = ReportAndWait(state,
                       " is another folder than the one mailwax started in (it was moved away, and "
                       "another put under its name): nothing was done. Press any key.");
  return false;
}

// The reply directory is where PGP's output is looked for: a run that could
// not find it there would leave its output behind unread.
bool CheckReplyDirectory(ShellState& state, Next& next) {
  if (!CanEnterReplyDirectory(state)) {
    next = ReportNoReplyDirectory(state);
    return false;
  }
  return CheckMessageFolderHeld(state, next);
}

// PGP writes NAME.asc beside the message it is given; the rewrite reads it
// in the reply folder. An older one in either place is moved aside first.
bool MoveAsideOldArmored(ShellState& state, Next& next) {
  Text<kMessageNameMax + 4> armored_name;
  BuildArmoredName(state, armored_name);
  Text<kTextMax> path;
  if (!Assign(path, FolderOf(View(state.message_file_path))) || !Append(path, View(armored_name)) ||
      !MoveAsideOldOutput(state, View(path), next)) {
    return false;
  }
  BuildReplyDirectory(state, path);
  return Append(path, "\\") && Append(path, View(armored_name)) &&
         MoveAsideOldOutput(state, View(path), next);
}

Next ReportTooLong(ShellState& state) {
  return ReportAndWait(state,
                       "The PGP command line would be too long: the message is unchanged. "
                       "Press any key.");
}

// PGP wrote its output beside the message's path, which led into another
// folder than the held one at some point of its run: nothing is put back,
// and nothing in that folder is taken in or removed. The held folder is the
// current one.
Next ReportSwappedDuringPgp(ShellState& state, std::string_view armored_name) {
  SayTheReplyFolder(state);
  WriteText(" was swapped for another folder while PGP ran, so nothing was put back: ");
  Text<kTextMax> theirs;
  if (EntryExists(armored_name)) {
    WritePieces({"PGP's output is in ", armored_name,
                 " in the reply folder mailwax started in, which was moved away"});
  } else if (Assign(theirs, FolderOf(View(state.message_file_path))) &&
             Append(theirs, armored_name) && EntryExists(View(theirs))) {
    WritePieces({"an ", armored_name,
                 " stands beside the message in the folder now under that name, not taken in"});
  } else {
    WritePieces({"PGP left no ", armored_name, " in either folder"});
  }
  return ReportAndWait(state, ". Press any key.");
}

// The new reply went into the held folder; should its path lead elsewhere
// by now, the message's path does not reach the reply.
Next ReportSwappedAfterPgp(ShellState& state) {
  if (CheckMessageFolder(state) != MessageFolder::kSwapped) return Next::kMenu;
  SayTheReplyFolder(state);
  return ReportAndWait(state, {" was swapped for another folder as the reply was put back: the new "
                               "reply is ",
                               LastPart(View(state.message_file_path)),
                               " in the reply folder mailwax started in, which was moved away. "
                               "Press any key."});
}

// After PGP: the rewrite, and a word wherever it did not happen. Encrypt's
// PGP wipes the message once its output is written, so "unchanged" is not
// said of a message it wiped; the line says where the reply is instead.
Next FinishOutgoing(ShellState& state, bool wiped, const FileMode& mode) {
  Text<kMessageNameMax + 4> armored_name;
  BuildArmoredName(state, armored_name);
  // Asked from where PGP ran, before the reply folder is entered.
  const MessageFolder folder = CheckMessageFolder(state);
  if (!EnterReplyDirectory(state)) {
    return ReportAndWait(state,
                         "The reply folder has gone: the message is unchanged. Press any key.");
  }
  if (folder == MessageFolder::kSwapped) return ReportSwappedDuringPgp(state, View(armored_name));
  // In the held folder, now the current one, the message is reached by its
  // bare name: the rewrite's check, its new file and the rename stay there.
  std::string_view message = View(state.message_file_path);
  if (folder == MessageFolder::kHeld) message = LastPart(message);
  Assembly result = AssembleReply(state, message, View(armored_name), mode);
  std::string_view name = View(armored_name);
  switch (result) {
    case Assembly::kDone:
      return folder == MessageFolder::kHeld ? ReportSwappedAfterPgp(state) : Next::kMenu;
    case Assembly::kNoArmoredFile:
      WritePieces({"PGP left no ", name});
      break;
    case Assembly::kNotOwnArmoredFile:
      WritePieces({name, " is not a plain file of yours (a link, say), so it is not taken"});
      break;
    case Assembly::kReadOnly:
      WriteText("The message file is read-only");
      break;
    case Assembly::kWriteFailed:
      WriteText("The new message could not be written");
      break;
    case Assembly::kMessageSwapped:
      WriteText(
          "Another file was put in the message file's place while PGP ran: it is not replaced");
      wiped = true;
      break;
    case Assembly::kNotReplaced:
      // The old message is no longer where it was: never "unchanged".
      WriteText("The new message could not be put in place");
      wiped = true;
      break;
  }
  if (!wiped) return ReportAndWait(state, ": the message is unchanged. Press any key.");
  if (result == Assembly::kNoArmoredFile || result == Assembly::kNotOwnArmoredFile) {
    return ReportAndWait(state, " here, and the message file is gone. Press any key.");
  }
  return ReportAndWait(state, {": the reply is still in ", name, ". Press any key."});
}

Next RunOutgoing(ShellState& state, PgpRun run) {
  Next next = Next::kMenu;
  if (!HasMessageFile(state, next) || !CheckReplyDirectory(state, next)) return next;
  // Nothing is moved for a run that cannot start.
  Text<kTextMax> tail;
  if (!BuildPgpTail(state, run, tail)) return ReportTooLong(state);
  if (!MoveAsideOldArmored(state, next)) return next;
  // Asked where PGP runs, before the reply folder is entered. Encrypt's PGP
  // removes the message, so its mode is taken now, for the new one.
  std::string_view message = View(state.message_file_path);
  FileMode mode;
  // A message not there has no mode to keep: the new one stays private.
  (void)ReadFileMode(message, mode);
  bool existed = FileExists(message);
  // Once more after the move aside and its key.
  if (!CheckMessageFolderHeld(state, next)) return next;
  ChildEnd end = RunPgp(state, run);
  if (!end.whole) return ReportTooLong(state);
  if (!end.started) {
    return ReportPgpCannotStart(state, ": the message is unchanged. Press any key.");
  }
  bool wiped = existed && !FileExists(message);
  return FinishOutgoing(state, wiped, mode);
}

// Lines that a reply writer splits at a blank: under mailwax-mm for a packet
// whose writer splits lines of `split_from` characters or more, as signed
// (a line that begins with "-" gains gpg's "- " in front).
struct LongLines {
  unsigned split_from = 0;
  unsigned count = 0;
};

bool ReadSplitFrom(unsigned& split_from) {
  Text<kTextMax> value;
  split_from = 0;
  if (!ReadEnvironment(kSplitFromVariable, value)) return false;
  for (char c : View(value)) {
    if (c < '0' || c > '9' || split_from > 10000) return false;
    split_from = split_from * 10 + static_cast<unsigned>(c - '0');
  }
  return split_from > 0;
}

// What a line of the message is, as far as the count needs it.
constexpr std::size_t kLineHeadMax = 40;
static_assert(kLineHeadMax > sizeof "-----BEGIN PGP SIGNED MESSAGE-----", "an armor line and a CR");
struct LineFacts {
  Text<kLineHeadMax> head;  // its first bytes
  std::size_t length = 0;
  bool blank = false;  // a blank in it, where the writer can split it
  bool empty = true;   // nothing but blanks
};

bool ReadLineFacts(TextFile& file, LineFacts& line) {
  if (AtEndOfFile(file)) return false;
  line = LineFacts{};
  bool ended = false;
  while (!ended && !AtEndOfFile(file)) {
    std::string_view piece = ReadLinePiece(file, ended);
    AppendHead(line.head, piece);
    line.length += piece.size();
    line.blank = line.blank || piece.find(' ') != std::string_view::npos;
    for (char c : piece) line.empty = line.empty && (c == ' ' || c == '\t' || c == '\r');
  }
  return true;
}

// The line is `text`, but for blanks after it; "" matches a line of blanks.
bool IsLine(const LineFacts& line, std::string_view text) {
  if (text.empty()) return line.empty;
  std::string_view head = View(line.head);
  while (!head.empty() && (head.back() == ' ' || head.back() == '\t' || head.back() == '\r')) {
    head.remove_suffix(1);
  }
  return head == text && line.length <= kLineHeadMax;  // the whole line is in its head
}

// A reply that is wholly one clear-signed message: blank lines, then these
// in turn (the head ends at its blank line, the text at the signature), then
// blank lines, the tagline and MultiMail's tear line.
constexpr std::string_view kSignedSteps[] = {"-----BEGIN PGP SIGNED MESSAGE-----", "",
                                             "-----BEGIN PGP SIGNATURE-----",
                                             "-----END PGP SIGNATURE-----"};
constexpr unsigned kInText = 2;
constexpr unsigned kAfterSigned = 4;
constexpr unsigned kNotSigned = 5;

unsigned NextStep(unsigned step, const LineFacts& line) {
  if (step < kAfterSigned && IsLine(line, kSignedSteps[step])) return step + 1;
  const std::string_view head = View(line.head);
  const bool aside =
      line.empty || head.starts_with("~~~ Mailwax ") || head.starts_with("--- MultiMail/");
  if ((step == 0 && !line.empty) || (step == kAfterSigned && !aside)) return kNotSigned;
  return step;
}

// The lines as gpg signs them, a line that begins with "-" escaped with
// "- ". The front signs a reply that is wholly one clear-signed message
// afresh from its text, without the old armor: there only the text's lines
// are signed again, and one escaped already keeps its length (its old "- "
// off, gpg's new one on). Only the front can tell that the old signature is
// the signer's own; another's is signed as it stands.
void CountLongLines(std::string_view message, LongLines& lines) {
  TextFile& file = SharedTextFile(TextSlot::kInput);
  if (!OpenTextForReading(file, message)) return;
  unsigned as_it_stands = 0;
  unsigned afresh = 0;
  unsigned step = 0;
  LineFacts line;
  while (ReadLineFacts(file, line)) {
    const std::string_view head = View(line.head);
    const bool dash = head.starts_with("-");
    const bool splits = line.blank && line.length + (dash ? 2 : 0) >= lines.split_from;
    if (splits) ++as_it_stands;
    step = NextStep(step, line);
    if (step == kInText && line.blank) {
      const std::size_t signed_length = line.length + (dash && !head.starts_with("- ") ? 2 : 0);
      if (signed_length >= lines.split_from) ++afresh;
    }
  }
  CloseAfterReading(file.io.handle);
  lines.count = step == kAfterSigned ? afresh : as_it_stands;
}

// Says how many lines the packet would split and asks what to do: sign
// anyway, go back to the editor, or back to the menu. True to sign.
bool ConfirmLongLines(ShellState& state, Next& next) {
  LongLines lines;
  if (!ReadSplitFrom(lines.split_from)) return true;
  CountLongLines(View(state.message_file_path), lines);
  if (lines.count == 0) return true;
  char count[kDecimalMax];
  char limit[kDecimalMax];
  EndLine();
  bool one = lines.count == 1;
  WriteText(FormatDecimal(lines.count, count));
  WriteText(one ? " line of " : " lines of ");
  WriteText(FormatDecimal(lines.split_from, limit));
  WriteText(one ? " characters or more: the packet splits it, the signature fails."
                : " characters or more: the packet splits them, the signature fails.");
  EndLine();
  WriteText("S signs anyway, R runs the editor, any other key goes back to the menu.");
  EndLine();
  unsigned char key = 0;
  next = Next::kMenu;
  if (!ReadWholeKey(state, key)) {
    next = Next::kEnd;
    return false;
  }
  if (key == 's' || key == 'S') return true;
  if (key == 'r' || key == 'R') next = RunEditor(state);
  return false;
}

}  // namespace

Next SignMessage(ShellState& state) {
  ClearScreen();
  Next next = Next::kMenu;
  if (!ConfirmLongLines(state, next)) return next;
  ClearScreen();
  return RunOutgoing(state, PgpRun::kSign);
}

Next EncryptMessage(ShellState& state) {
  ClearScreen();
  EndLine();
  WriteText("Enter the recipients ID: ");
  Text<kConsoleLineMax> line;
  if (!ReadAnswer(state, line)) return Next::kEnd;
  CopyText(state.recipient_id, line);
  return RunOutgoing(state, PgpRun::kEncrypt);
}

Next PostPublicKey(ShellState& state) {
  return RunOutgoing(state, PgpRun::kPostKey);
}

}  // namespace mw
