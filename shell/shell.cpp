#include "shell/shell.h"

#include "config/shell_config.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "shell/commands.h"
#include "shell/menu_screen.h"
#include "shell/pgp_runner.h"

namespace mw {
namespace {

struct Command {
  char letter;
  Next (*run)(ShellState&);
  bool uses_reply_folder;  // its working names there are fixed: one run at a time
};

// In the order the loop compares them; Abort and Quit are the loop's own.
constexpr Command kCommands[] = {
    {'c', ChangeUserId, false},   {'d', DecryptMessage, true}, {'r', RunEditor, false},
    {'v', VerifySignature, true}, {'s', SignMessage, true},    {'e', EncryptMessage, true},
    {'p', PostPublicKey, true},   {'g', GetPublicKey, true},
};

bool NamesCommand(char letter) {
  if (letter == 'a' || letter == 'q') return true;
  for (const Command& command : kCommands) {
    if (command.letter == letter) return true;
  }
  return false;
}

// A second mailwax in the same reply folder would take this run's working
// files for its own. A folder that cannot be locked at all (gone, say) is
// left to the command, which says what is wrong with it.
Next RunInReplyFolder(ShellState& state, const Command& command) {
  Text<kTextMax> directory;
  BuildReplyDirectory(state, directory);
  FolderLock lock;
  if (LockFolder(View(directory), lock) == FolderLocking::kBusy) {
    Text<kTextMax> line;
    Assign(line, "Another mailwax is at work in the reply folder ");
    Append(line, View(directory));
    Append(line, ": nothing was done. Press any key.");
    return ReportAndWait(state, View(line));
  }
  Next next = command.run(state);
  UnlockFolder(lock);
  return next;
}

char SelectedLetter(const ShellState& state) {
  return state.selection.length == 1 ? state.selection.bytes[0] : '\0';
}

Next RunSelectedCommand(ShellState& state) {
  char letter = SelectedLetter(state);
  if (letter == 'a') {
    ClearScreen();
    state.exit_code = 0;
    return Next::kEnd;
  }
  for (const Command& command : kCommands) {
    if (command.letter != letter) continue;
    return command.uses_reply_folder ? RunInReplyFolder(state, command) : command.run(state);
  }
  return Next::kMenu;
}

char LowerCase(unsigned char key) {
  return key >= 'A' && key <= 'Z' ? static_cast<char>(key - 'A' + 'a') : static_cast<char>(key);
}

}  // namespace

void ComputeMessageName(ShellState& state) {
  SplitPathParts parts;
  SplitPath(View(state.message_file_path), parts);
  Assign(state.message_name, View(parts.name));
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
  if (chosen) Assign(state.selection, std::string_view(&letter, 1));
  ClearScreen();
  return chosen;
}

int RunShell(std::string_view message_file_path) {
  static ShellState state;
  Assign(state.message_file_path, message_file_path);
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
    if (Equals(state.selection, "q")) return 0;
  }
}

}  // namespace mw
