#include "shell/shell.h"

#include "config/shell_config.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/visible_text.h"
#include "shell/commands.h"
#include "shell/menu_screen.h"
#include "shell/pgp_runner.h"

namespace mw {
namespace {

// What the loop needs of each command at run time, taken from the command
// table so that its labels and places stay out of the program's data.
struct Dispatch {
  Next (*run)(ShellState&);
  char letter;
  bool locks_reply_folder;
};

struct DispatchTable {
  Dispatch commands[kMenuCommandCount];
};

constexpr DispatchTable BuildDispatchTable() {
  DispatchTable table{};
  for (std::size_t i = 0; i < kMenuCommandCount; ++i) {
    const MenuCommand& command = kMenuCommands[i];
    table.commands[i] = {command.run, command.letter, command.locks_reply_folder};
  }
  return table;
}

constexpr DispatchTable kDispatch = BuildDispatchTable();

bool NamesCommand(char letter) {
  for (const Dispatch& command : kDispatch.commands) {
    if (command.letter == letter) return true;
  }
  return false;
}

// A second mailwax in the same reply folder would take this run's working
// files for its own. A folder that cannot be locked at all (gone, say) is
// left to the command, which says what is wrong with it.
Next RunInReplyFolder(ShellState& state, const Dispatch& command) {
  Text<kTextMax> directory;
  BuildReplyDirectory(state, directory);
  FolderLock lock;
  if (LockFolder(View(directory), lock) == FolderLocking::kBusy) {
    return ReportAndWait(state, {"Another mailwax is at work in the reply folder ", View(directory),
                                 ": nothing was done. Press any key."});
  }
  Next next = command.run(state);
  UnlockFolder(lock);
  return next;
}

void WriteErrorShown(std::string_view text) {
  SplitVisible(text, TerminalControlSpelling(), nullptr,
               [](void*, std::string_view piece) { WriteError(piece); });
}

// The configuration files and the folders the run works in, where another
// user could change them under it (swap the message for a link, plant a
// mailwax.cfg naming their editor): refused with one line and the mend, as
// OpenSSH refuses them. A folder that is missing is left to the commands.
bool RefuseExposed(const ShellState& state) {
  auto say = [](void*, std::string_view what, std::string_view host, const ExposureReport& report) {
    WriteError("mailwax: ");
    WriteError(what);
    WriteError(" \"");
    WriteErrorShown(host);
    WriteError("\" ");
    WriteError(View(report.problem));
    WriteError(": nothing was done. Mend it: ");
    WriteErrorShown(View(report.mend));
    WriteError("\n");
  };
  return ForEachExposed(state, nullptr, say) > 0;
}

char SelectedLetter(const ShellState& state) {
  return state.selection.length == 1 ? state.selection.bytes[0] : '\0';
}

Next RunSelectedCommand(ShellState& state) {
  char letter = SelectedLetter(state);
  for (const Dispatch& command : kDispatch.commands) {
    if (command.letter != letter) continue;
    return command.locks_reply_folder ? RunInReplyFolder(state, command) : command.run(state);
  }
  return Next::kMenu;
}

char LowerCase(unsigned char key) {
  return key >= 'A' && key <= 'Z' ? static_cast<char>(key - 'A' + 'a') : static_cast<char>(key);
}

// The commands run in the start folder or the reply folder, wherever the one
// before left the current folder. A relative message path that names the
// same file from the reply folder as from here (mailwax-mm's
// "../reply/NAME") serves them all as given, and keeps the folders' own
// paths, blanks and all, off PGP's command line; any other relative path is
// made whole. False when it cannot be.
bool SettleMessagePath(ShellState& state) {
  Text<kTextMax> from_reply;
  std::string_view path = View(state.message_file_path);
  BuildReplyDirectory(state, from_reply);
  if (AppendChar(from_reply, '\\') && Append(from_reply, path) &&
      IsSameFile(path, View(from_reply))) {
    return true;
  }
  Text<kTextMax> whole;
  if (!MakePathWhole(path, whole)) return false;
  state.message_file_path = whole;
  return true;
}

}  // namespace

Next AbortRun(ShellState& state) {
  ClearScreen();
  state.exit_code = 0;
  return Next::kEnd;
}

// The screen stays as the menu left it, cleared.
Next QuitRun(ShellState& state) {
  state.exit_code = 0;
  return Next::kEnd;
}

void ComputeMessageName(ShellState& state) {
  SplitPathParts parts;
  SplitPath(View(state.message_file_path), parts);
  CopyText(state.message_name, parts.name);
}

bool ShowMenu(ShellState& state, Next& next) {
  next = Next::kMenu;
  ClearScreen();
  PutScreenImage(kMenuScreen.bytes);
  MoveCursor(kUserIdColumn, kUserIdRow);
  SetForegroundColour(10);
  WriteText(View(state.config.user_id));
  EndLine();
  MoveCursor(kSelectColumn, kSelectRow);
  // An extended key names no command, and its scan code must not either.
  unsigned char key = 0;
  if (!ReadWholeKey(state, key)) {
    next = Next::kEnd;
    return false;
  }
  char letter = LowerCase(key);
  bool chosen = NamesCommand(letter);
  if (chosen) AssignHead(state.selection, std::string_view(&letter, 1));  // one letter
  ClearScreen();
  return chosen;
}

int RunShell(const Text<kTextMax>& message_file_path) {
  static ShellState state;
  CopyText(state.message_file_path, message_file_path);
  switch (ReadBlueWaveBaseDirectory(state.blue_wave_base_directory)) {
    case BlueWaveRead::kRead:
      break;
    case BlueWaveRead::kMissing:
      return 0;
    case BlueWaveRead::kNoField:
      // Before any screen: on standard error, the terminal left as it was.
      WriteError(
          "mailwax: bwave200.cfg names no Blue Wave directory (no zero byte in its first 31 "
          "bytes).\n");
      return 1;
  }
  if (!SettleMessagePath(state)) {
    WriteError(
        "mailwax: the message file's path cannot be made whole from the current folder: give "
        "its whole path\n");
    return 1;
  }
  // Before any screen, as the line above: what others could change is not used.
  if (RefuseExposed(state)) return 1;
  HoldReplyDirectory(state);
  ClearScreen();
  if (!ReadShellConfig(state.config)) {
    ReportMissingConfig();
    return 0;
  }
  ComputeMessageName(state);
  Clear(state.recipient_id);
  Clear(state.selection);
  for (;;) {
    Next next = Next::kMenu;
    // A key that names no command only brings the menu back.
    if (ShowMenu(state, next)) next = RunSelectedCommand(state);
    if (next == Next::kEnd) return state.exit_code;
  }
}

}  // namespace mw
