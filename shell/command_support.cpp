#include "platform/console.h"
#include "platform/file_system.h"
#include "shell/commands.h"
#include "shell/pgp_runner.h"
#include "shell/reply_assembler.h"

namespace mw {
namespace {

// Names free for what is moved aside: NAME.o01 to NAME.o99, 8.3 names as DOS
// wants them.
constexpr int kAsideMax = 99;

// The path with the last part's extension replaced by ".oNN".
bool BuildAsideName(std::string_view path, int number, Text<kTextMax>& aside) {
  std::string_view name = LastPart(path);
  std::size_t dot = name.find('.');
  std::size_t stem_end =
      path.size() - name.size() + (dot == std::string_view::npos ? name.size() : dot);
  // Two digits, the first perhaps a zero: those of 100 + number but its 1.
  char room[kDecimalMax];
  std::string_view digits = FormatDecimal(static_cast<unsigned>(100 + number), room).substr(1);
  return Assign(aside, Slice(path, 0, stem_end)) && Append(aside, ".o") && Append(aside, digits);
}

Next ReportStuckOldOutput(ShellState& state, std::string_view path) {
  return ReportAndWait(
      state, {"An older ", path, " cannot be moved aside: nothing was done. Press any key."});
}

void SayMovedAside(std::string_view path, std::string_view aside) {
  WritePieces({"An older ", LastPart(path), " is now ", LastPart(aside),
               ": only what PGP writes in this run is taken."});
  EndLine();
}

}  // namespace

bool ReadWholeKey(ShellState& state, unsigned char& key) {
  bool alive = ReadKey(key);
  // An extended key comes as a zero and its scan code: take both.
  unsigned char scan_code = 0;
  if (alive && key == 0) alive = ReadKey(scan_code);
  if (!alive) state.exit_code = ConsoleEndCode();
  return alive;
}

bool WaitForKey(ShellState& state) {
  unsigned char key = 0;
  return ReadWholeKey(state, key);
}

bool ReadAnswer(ShellState& state, Text<kConsoleLineMax>& line) {
  bool alive = ReadLine(line);
  if (!alive) state.exit_code = ConsoleEndCode();
  return alive;
}

void WritePieces(std::initializer_list<std::string_view> pieces) {
  for (std::string_view piece : pieces) WriteText(piece);
}

Next ReportAndWait(ShellState& state, std::initializer_list<std::string_view> pieces) {
  WritePieces(pieces);
  EndLine();
  return WaitForKey(state) ? Next::kMenu : Next::kEnd;
}

Next ReportAndWait(ShellState& state, std::string_view line) {
  return ReportAndWait(state, {line});
}

bool HasMessageFile(ShellState& state, Next& next) {
  std::string_view message = View(state.message_file_path);
  if (message.empty()) {
    next = ReportAndWait(
        state, "No message file was named, so there is nothing to work on. Press any key.");
    return false;
  }
  // A FIFO or a device would hang whatever opens it, PGP and the editor too;
  // a link would have them read or write a file elsewhere, and another
  // user's file is not this user's reply.
  if (HoldMessageFile(state)) return true;
  next = ReportAndWait(state, {"The message file ", message,
                               " is not a plain file of yours (a link, a FIFO, another user's): "
                               "nothing was done. Press any key."});
  return false;
}

Next ReportCannotStart(ShellState& state, std::string_view what, std::string_view path,
                       std::initializer_list<std::string_view> outcome) {
  WritePieces({"Cannot start ", what});
  if (path.empty()) {
    WriteText(": mailwax.cfg names no program");
  } else {
    WritePieces({": there is no program ", path});
    // A bare name is looked for on the search path, not in the current folder.
    if (path.find_first_of("\\/:") == std::string_view::npos) WriteText(" on the PATH");
  }
  return ReportAndWait(state, outcome);
}

Next ReportPgpCannotStart(ShellState& state, std::string_view outcome) {
  std::string_view folder = View(state.config.pgp_directory);
  // A folder without its closing separator has the name run on: then the
  // path as it was looked for says what happened.
  Text<kTextMax> program;
  if ((folder.empty() || (folder.back() != '\\' && folder.back() != '/')) &&
      BuildPgpProgram(state, program)) {
    return ReportCannotStart(state, "PGP", View(program), {outcome});
  }
  return ReportAndWait(
      state, {"Cannot start PGP: there is no pgp.exe in the PGP folder ", folder, outcome});
}

bool MoveAsideOldOutput(ShellState& state, std::string_view path, Next& next) {
  next = Next::kMenu;
  std::string_view message = View(state.message_file_path);
  int moved = 0;
  Text<kTextMax> aside;
  for (int number = 1; number <= kAsideMax; ++number) {
    if (!EntryExists(path) || IsSameFile(path, message)) break;
    if (!BuildAsideName(path, number, aside)) break;
    if (EntryExists(View(aside))) continue;
    if (!RenameNoReplace(path, View(aside))) break;
    SayMovedAside(path, View(aside));
    ++moved;
  }
  if (EntryExists(path) && !IsSameFile(path, message)) {
    next = ReportStuckOldOutput(state, path);
    return false;
  }
  if (moved == 0) return true;
  next = ReportAndWait(state, "Press any key to go on.");
  return next == Next::kMenu;
}

Next ReportNoReplyDirectory(ShellState& state) {
  Text<kTextMax> directory;
  BuildReplyDirectory(state, directory);
  return ReportAndWait(state, {"Cannot enter the reply folder ", View(directory),
                               ": nothing was done. Press any key."});
}

}  // namespace mw
