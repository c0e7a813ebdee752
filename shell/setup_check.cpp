/*
 * Writes the setup report row by row and turns its result into an exit code. The two entry points
 * at the end run the checks in a fixed order over one shared record: a check that finds its file
 * or program leaves values and flags there, and a later one that lacks them reports "--" instead
 * of guessing. Rows go out through the item and hint writers, and only an item marked wrong raises
 * the count that decides the exit code. The current folder is shared state too: files are read
 * relative to it, and it changes part way through a run.
 */
#include "shell/setup_check.h"

#include <initializer_list>
#include <string_view>

#include "build_info.h"
#include "config/shell_config.h"
#include "config/strict_modes.h"
#include "platform/byte_file.h"
#include "platform/file_system.h"
#include "platform/host_words.h"
#include "platform/process.h"
#include "platform/program_info.h"
#include "platform/text_file.h"
#include "platform/visible_text.h"
#include "shell/pgp_runner.h"
#include "shell/setup_check_report.h"
#include "shell/shell_state.h"

namespace mw {
namespace {

// Six spaces, as wide as each verdict label in WriteItem, so that a hint starts under its item's
// text.
constexpr std::string_view kIndent = "      ";

// Values from the files and paths are the outside's: a control code in one
// is shown escaped, never sent to the terminal to act on.
ControlSpelling g_spelling = ControlSpelling::kEightBit;

// Reads g_spelling, so the entry points set it before the first row is written; until then it
// holds its eight-bit start value.
void WriteShown(std::string_view text) {
  SplitVisible(text, g_spelling, nullptr,
               [](void*, std::string_view piece) { WriteOutput(piece); });
}

// One call makes one row: the line feed comes after the last piece. The pieces are only views, so
// a digits buffer behind one must live until the call returns.
void WritePieces(std::initializer_list<std::string_view> pieces) {
  for (std::string_view piece : pieces) WriteShown(piece);
  WriteOutput("\n");
}

}  // namespace

// Only kWrong adds to the count. An item that was not checked leaves the exit code alone: the item
// it depends on is the one to report the trouble.
void WriteItem(Check& check, Verdict verdict, std::initializer_list<std::string_view> pieces) {
  switch (verdict) {
    case Verdict::kOk:
      WriteOutput("ok    ");
      break;
    case Verdict::kWrong:
      WriteOutput("FIX   ");
      ++check.wrong;
      break;
    case Verdict::kNotChecked:
      WriteOutput("--    ");
      break;
  }
  WritePieces(pieces);
}

void WriteHint(std::initializer_list<std::string_view> pieces) {
  WriteOutput(kIndent);
  WritePieces(pieces);
}

// The command goes out as it stands, so it must be the program's own text. The word may come from
// outside: it is first split for the shell, then each piece is shown with its control codes
// escaped.
void WriteHintCommand(std::string_view command, std::string_view word) {
  WriteOutput(kIndent);
  WriteOutput(command);
  SplitShellWord(word, nullptr, [](void*, std::string_view piece) { WriteShown(piece); });
  WriteOutput("\n");
}

namespace {

void WriteHintLines(const HintLines& hint) {
  for (std::size_t i = 0; i < hint.count; ++i) WriteHint({hint.lines[i]});
}

// How to make the missing file. "$PWD/" is hinted only where it fits the
// field: a longer one would write a file that names no folder.
void HintNewBlueWaveConfig() {
  // One byte of the field is kept for the zero that ends the path, which leaves the 30 the
  // messages speak of. They spell that number out, so they must change with the field's size.
  constexpr std::size_t kFieldTextMax = kBlueWaveFieldBytes - 1;
  Text<kTextMax> here;
  if (FindCurrentFolder(here) && here.length <= kFieldTextMax) {
    WriteHintLines(kHostWords.new_blue_wave_here);
    return;
  }
  WriteHint({"The mail reader keeps it where it starts mailwax."});
  char digits[kDecimalMax];
  // A length here means that the path was found but does not fit, e.g. 42 bytes against 30; with a
  // length of zero there is no number to print.
  if (here.length > 0) {
    WriteHint({"It cannot name this folder: its path with a closing / or \\ is ",
               FormatDecimal(here.length, digits), " bytes,"});
    WriteHint({"and the file holds at most 30."});
  } else {
    WriteHint({"This folder's path cannot be measured, and the file holds at most 30 bytes."});
  }
  WriteHintLines(kHostWords.new_blue_wave_elsewhere);
}

// mailwax-mm's settings folder is no mail reader's: mailwax-mm lays out a
// folder with its own bwave200.cfg for each letter.
bool IsSettingsFolderHere() {
  // Compares with the folder the process is in at this moment, so it has to be asked before any
  // check changes folder.
  Text<kTextMax> settings;
  return FindUserSettingsFolder(settings) && IsSameFile(View(settings), ".");
}

// Sets has_base only when a folder was read; both failures return before that, and
// CheckReplyFolder and EnterReplyFolder then leave the base directory alone.
void CheckBlueWaveConfig(Check& check) {
  switch (ReadBlueWaveBaseDirectory(check.shell.blue_wave_base_directory)) {
    case BlueWaveRead::kMissing:
      WriteItem(check, Verdict::kWrong,
                {"bwave200.cfg is not here: mailwax would end at once, without a word"});
      // The item above is already counted as wrong, so the exit code stays 1 here as well; only
      // the advice differs.
      if (IsSettingsFolderHere()) {
        WriteHint({"This is mailwax-mm's folder, which needs none: for MultiMail run"});
        WriteHint({"mailwax --check --multimail"});
        return;
      }
      HintNewBlueWaveConfig();
      return;
    case BlueWaveRead::kNoField:
      WriteItem(check, Verdict::kWrong,
                {"bwave200.cfg names no Blue Wave folder: no zero byte in its first 31 bytes"});
      WriteHintLines(kHostWords.rewrite_blue_wave);
      return;
    case BlueWaveRead::kRead:
      break;
  }
  check.has_base = true;
  char digits[kDecimalMax];
  WriteItem(
      check, Verdict::kOk,
      {"bwave200.cfg: Blue Wave folder \"", View(check.shell.blue_wave_base_directory), "\" (",
       FormatDecimal(check.shell.blue_wave_base_directory.length, digits), " bytes of 30)"});
}

void CheckReplyFolder(Check& check) {
  if (!check.has_base) {
    WriteItem(check, Verdict::kNotChecked, {"reply folder: bwave200.cfg names none"});
    return;
  }
  Text<kTextMax> folder;
  Text<kTextMax> host;
  BuildReplyDirectory(check.shell, folder);
  // The checks ask about the DOS form, the rows show the host's. Where it cannot be converted, the
  // DOS form is shown, so that the message still names a folder.
  if (!ToHostPath(View(folder), host)) CopyText(host, folder);
  // Asked before the read-only test, so that a missing folder brings the hint to make it and not
  // the one about permissions.
  if (!CanEnterReplyDirectory(check.shell)) {
    WriteItem(check, Verdict::kWrong,
              {"reply folder \"", View(host), "\": not there, or cannot be entered"});
    WriteHint({"It is the Blue Wave folder followed by \"reply\"; make it:"});
    WriteHintCommand(kHostWords.make_folder, View(host));
    return;
  }
  if (IsReadOnly(View(folder))) {
    WriteItem(check, Verdict::kWrong,
              {"reply folder \"", View(host), "\": cannot be written, and mailwax works there"});
    WriteHint({"Give yourself write permission:"});
    WriteHintCommand(kHostWords.allow_writing, View(host));
    return;
  }
  WriteItem(check, Verdict::kOk, {"reply folder \"", View(host), "\": there, and can be written"});
}

// What mailwax refuses at its start: files and folders another user could
// change under it.
void CheckNoneExposed(Check& check) {
  // Captures nothing, as the check comes in through the context pointer. It writes one item and
  // its hint for each finding; with no finding this check adds no row.
  auto say = [](void* context, std::string_view what, std::string_view host,
                const ExposureReport& report) {
    WriteItem(*static_cast<Check*>(context), Verdict::kWrong,
              {what, " \"", host, "\" ", View(report.problem),
               ": others could change it under mailwax, which refuses it"});
    WriteHint({"Mend it:"});
    WriteHint({"  ", View(report.mend)});
  };
  (void)ForEachExposed(check.shell, &check, say);
}

// The line ends of mailwax.cfg as its bytes stand, up to a Ctrl-Z.
struct LineEnds {
  std::size_t crlf = 0;
  std::size_t lone = 0;    // a LF or a CR alone
  bool open_line = false;  // text after the last line end
};

// A CR is counted as lone at once and moved to crlf if a LF follows. For "a\r\nb\n" lone goes 1,
// 0, 1 and crlf ends at 1: two lines, none open. A file that cannot be opened leaves the counts as
// they were.
void CountLineEnds(LineEnds& ends) {
  FileHandle handle;
  if (!OpenFileForReading(kShellConfigName, handle)) return;
  unsigned char buffer[512];
  ByteFile file;
  TakeForReading(file, handle, buffer, sizeof buffer);
  bool after_cr = false;
  bool ended = false;
  char c = 0;
  while (!ended && TakeByte(file, c)) {
    if (after_cr && c == '\n') {
      --ends.lone;
      ++ends.crlf;
      // Without this, the second LF of "\r\n\n" would be taken for part of the pair again and lone
      // would be lowered below zero.
      after_cr = false;
      continue;
    }
    after_cr = c == '\r';
    // The Ctrl-Z ends the count and is no text itself: after a line end it opens no further line,
    // while text before it still counts as an open one.
    ended = c == static_cast<char>(kCtrlZ);
    if (c == '\r' || c == '\n') {
      ++ends.lone;
      ends.open_line = false;
    } else if (!ended) {
      ends.open_line = true;
    }
  }
  CloseAfterReading(file.handle);
}

// The callers pad the names to one width, so the values line up; the quotes make an empty value or
// a trailing blank visible.
void WriteValue(std::string_view name, const Text<kTextMax>& value) {
  WriteHint({"  ", name, "\"", View(value), "\""});
}

void CheckShellConfig(Check& check) {
  std::string_view install =
      check.multimail ? std::string_view("mailwax-install --multimail") : kHostWords.installer;
  if (!ReadShellConfig(check.shell.config)) {
    WriteItem(check, Verdict::kWrong,
              {"mailwax.cfg is not here: ", check.multimail ? "mailwax-mm" : "mailwax",
               " would stop at once"});
    WriteHint({"Run ", install, check.multimail ? "" : " here",
               ": it asks four questions and writes it."});
    return;
  }
  // Set before the lines are counted: a file that is too short still has its editor and PGP folder
  // checked with what it holds.
  check.has_config = true;
  LineEnds ends;
  CountLineEnds(ends);
  // Text after the last line end is a line too: three CR LF ends and an unended fourth line give 3
  // + 0 + 1 = 4, which is whole.
  std::size_t lines = ends.crlf + ends.lone + (ends.open_line ? 1 : 0);
  if (lines < 4) {
    char digits[kDecimalMax];
    WriteItem(check, Verdict::kWrong,
              {"mailwax.cfg holds ", FormatDecimal(lines, digits), " of its four lines"});
    WriteHint({"Run ", install, check.multimail ? "" : " here", " to write it whole."});
  } else if (ends.lone == 0) {
    WriteItem(check, Verdict::kOk, {"mailwax.cfg: found, its lines end in CR LF"});
  } else {
    WriteItem(check, Verdict::kOk,
              {"mailwax.cfg: found, its lines end in LF alone, which mailwax reads too"});
  }
  const ShellConfig& config = check.shell.config;
  WriteValue("editor       ", config.editor_path);
  WriteValue("Blue Wave    ", config.blue_wave_directory);
  WriteValue("user ID      ", config.user_id);
  WriteValue("PGP folder   ", config.pgp_directory);
}

// A path such as "bin/ed" or "..\\pgp\\": found from wherever mailwax is.
bool IsRelativeWithFolder(std::string_view path) {
  // A bare name is no path and is left to the program search. Past this line the path is not
  // empty, which front() needs. "bin/ed" gives true; "/bin/ed" and "C:\\ed" give false.
  if (path.find_first_of("/\\") == std::string_view::npos) return false;
  bool from_root = path.front() == '/' || path.front() == '\\';
  bool drive = path.size() >= 2 && path[1] == ':';
  return !from_root && !drive;
}

// mailwax runs PGP from the reply folder, so that is where the check looks
// for it too; what else it reads from the current folder is read by then.
void EnterReplyFolder(const Check& check) {
  // Writes no item when it cannot enter: CheckReplyFolder has reported that already, and the PGP
  // items then look from the starting folder.
  if (check.has_base && CanEnterReplyDirectory(check.shell)) EnterReplyDirectory(check.shell);
}

void CheckEditor(Check& check) {
  if (!check.has_config) {
    WriteItem(check, Verdict::kNotChecked, {"editor: no mailwax.cfg names one"});
    return;
  }
  std::string_view editor = View(check.shell.config.editor_path);
  // Refused even if a program is there now: the same path would lead elsewhere once mailwax has
  // moved to the reply folder.
  if (IsRelativeWithFolder(editor)) {
    WriteItem(check, Verdict::kWrong,
              {"editor \"", editor, "\" is a path from the current folder"});
    WriteHint({"mailwax runs the editor from this folder or from the reply folder, as the"});
    WriteHint(
        {"command before left it: give its whole path (run ", kHostWords.installer, " again)."});
    return;
  }
  Text<kTextMax> found;
  if (!editor.empty() && FindProgram(editor, found)) {
    WriteItem(check, Verdict::kOk, {"editor \"", editor, "\" is ", View(found)});
    return;
  }
  if (editor.empty()) {
    WriteItem(check, Verdict::kWrong, {"mailwax.cfg names no editor"});
  } else {
    WriteItem(check, Verdict::kWrong, {"editor \"", editor, "\" is not found"});
  }
  // Blanks are tested before separators, so "/usr/bin/vi -n" gets the hint about one program and
  // not the one about its path. An empty name falls to the PATH hint.
  if (editor.find_first_of(" \t") != std::string_view::npos) {
    WriteHint({"mailwax runs the whole line as one program: name the program alone."});
  } else if (editor.find_first_of("/\\") == std::string_view::npos) {
    WriteHint({"A name without a folder is looked for on PATH; or give its whole path."});
  } else {
    WriteHint({"No program that can be run is there; give the editor's whole path."});
  }
  WriteHint({"Run ", kHostWords.installer, " again, e.g. with ", kHostWords.editor_example, "."});
}

// Fills check.front only when the program is found; CheckGpg takes an empty one as no front.
void CheckFront(Check& check) {
  if (!check.has_config) {
    WriteItem(check, Verdict::kNotChecked,
              {kHostWords.has_front ? "PGP front: no mailwax.cfg names its folder"
                                    : "PGP: no mailwax.cfg names its folder"});
    return;
  }
  Text<kTextMax> program;
  Text<kTextMax> found;
  std::string_view folder = View(check.shell.config.pgp_directory);
  if (BuildPgpProgram(check.shell, program) && FindProgram(View(program), found)) {
    CopyText(check.front, found);
    // Runs the program just copied to check.front to learn whether it is mailwax's own, so it
    // comes after the copy and before the item that says so. Another PGP still counts as ok here;
    // CheckGpg then skips its questions.
    IdentifyFront(check);
    WriteItem(check, Verdict::kOk,
              {kHostWords.has_front ? "PGP front \"pgp.exe\"" : "PGP \"pgp.exe\"", " in \"", folder,
               "\" is ", View(found),
               check.front_is_ours || !kHostWords.has_front ? "" : " (not mailwax's front)"});
    return;
  }
  const std::string_view as = kHostWords.pgp_found_as;
  WriteItem(check, Verdict::kWrong,
            {kHostWords.has_front ? "PGP front \"pgp.exe\"" : "PGP \"pgp.exe\"",
             as.empty() ? "" : " (on this host ", as, as.empty() ? "" : ")", " is not in \"",
             folder, "\""});
  // The name is joined without a separator: "/opt/pgp" would give "/opt/pgppgp.exe".
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') {
    WriteHint({"The folder must end in / or \\: mailwax puts pgp.exe right after it."});
  }
  if (kHostWords.has_front) {
    WriteHint({"The install puts the front in ", kFrontDirectory, "; run ", kHostWords.installer,
               " again with that folder."});
  } else {
    WriteHint(
        {"Name the folder that holds PGP 2.x's PGP.EXE: run ", kHostWords.installer, " again."});
  }
}

}  // namespace

namespace {

// mailwax-mm reads mailwax.cfg in the user's settings folder: the items
// after this look there.
bool EnterSettingsFolder(Check& check) {
  // On success the process stays in this folder. On failure the length tells the cases apart: zero
  // means no folder could be named, otherwise it is named but could not be entered.
  Text<kTextMax> folder;
  if (FindUserSettingsFolder(folder) && ChangeDirectory(View(folder))) {
    WriteItem(check, Verdict::kOk, {"settings folder \"", View(folder), "\": mailwax-mm reads it"});
    return true;
  }
  if (folder.length == 0) {
    WriteItem(check, Verdict::kWrong, {"settings folder: ", kHostWords.no_settings_folder});
    return false;
  }
  WriteItem(check, Verdict::kWrong, {"settings folder \"", View(folder), "\" is not there"});
  WriteHint({"Run mailwax-install --multimail: it makes it and writes mailwax.cfg there."});
  return false;
}

// Each step feeds the next: the front decides whether gpg is asked, gpg gives the home folder with
// the key ring, and the key found there is the one looked at for encrypting to self.
void CheckPgpSide(Check& check) {
  CheckFront(check);
  CheckGpg(check);
  CheckSecretKey(check);
  CheckEncryptToSelf(check);
}

int FinishReport(const Check& check) {
  char digits[kDecimalMax];
  if (check.wrong == 0) {
    WritePieces({"Everything is ok."});
  } else {
    WritePieces({FormatDecimal(static_cast<std::size_t>(check.wrong), digits),
                 check.wrong == 1 ? " item to mend." : " items to mend."});
  }
  // Output that could not be finished gives 1 even when every item is ok, so a caller does not
  // take a lost report for a good one.
  bool written = FinishStandardOutput();
  return check.wrong == 0 && written ? 0 : 1;
}

// What the check found, kept off the stack: on DOS that is 6 KiB, sized for
// the menu's commands. The check never runs beside the menu, and runs no
// child, so on DOS it lies in the room a child's run gives up
// (platform/dos.ld).
Check g_check;

}  // namespace

// Meant for one call in a process, as g_check is not cleared first. Both config files are read
// from the starting folder, so EnterReplyFolder must come after them; the exposure check follows
// both reads because it works on what they put in check.shell. Nothing changes back to the
// starting folder.
int CheckSetup() {
  Check& check = g_check;
  StartStandardOutput();
  g_spelling = TerminalControlSpelling();
  CheckBlueWaveConfig(check);
  CheckReplyFolder(check);
  CheckShellConfig(check);
  CheckNoneExposed(check);
  CheckEditor(check);
  EnterReplyFolder(check);
  CheckPgpSide(check);
  return FinishReport(check);
}

int CheckMultiMailSetup() {
  Check& check = g_check;
  // Set before the first check, since CheckShellConfig picks its wording by it.
  check.multimail = true;
  StartStandardOutput();
  g_spelling = TerminalControlSpelling();
  // Without the settings folder no mailwax.cfg is read, has_config stays false, and the editor and
  // PGP items report that they were not checked.
  if (EnterSettingsFolder(check)) {
    CheckShellConfig(check);
    CheckNoneExposed(check);
  }
  CheckEditor(check);
  CheckPgpSide(check);
  CheckMultiMailSettings(check);
  return FinishReport(check);
}

}  // namespace mw
