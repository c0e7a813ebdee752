// The commands of the main menu; each gives what the loop does next.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "platform/console.h"
#include "shell/shell_state.h"

namespace mw {

Next RunEditor(ShellState& state);
Next ChangeUserId(ShellState& state);
Next SignMessage(ShellState& state);
Next EncryptMessage(ShellState& state);
Next PostPublicKey(ShellState& state);
Next DecryptMessage(ShellState& state);
Next VerifySignature(ShellState& state);
Next GetPublicKey(ShellState& state);
// The loop's own: Abort ends the run at once, Quit once its pass is done;
// neither touches the message file.
Next AbortRun(ShellState& state);
Next QuitRun(ShellState& state);

struct MenuCommand {
  char letter;             // the key, in either case
  std::string_view label;  // as the menu shows it, its first letter the key
  int column;              // where the label starts on the menu
  int row;
  Next (*run)(ShellState&);
  bool locks_reply_folder;  // its working names there are fixed: one run at a time
};

// Both the menu image and the dispatch come from this table, in the order the
// loop compares the selection with the letters.
inline constexpr MenuCommand kMenuCommands[] = {
    {'c', "Change Default User_ID", 42, 9, ChangeUserId, false},
    {'a', "Abort and Kill Message", 42, 11, AbortRun, false},
    {'d', "Decrypt a Message", 42, 7, DecryptMessage, true},
    {'r', "Run Editor", 16, 5, RunEditor, false},
    {'v', "Verify a Signature", 42, 5, VerifySignature, true},
    {'s', "Sign Message", 16, 7, SignMessage, true},
    {'e', "Encrypt Message", 16, 9, EncryptMessage, true},
    {'p', "Post a Public Key", 16, 11, PostPublicKey, true},
    {'g', "Get a Public Key", 16, 13, GetPublicKey, true},
    {'q', "Quit and Save Message", 42, 13, QuitRun, false},
};
inline constexpr std::size_t kMenuCommandCount = sizeof(kMenuCommands) / sizeof(kMenuCommands[0]);

constexpr bool LabelsStartWithTheirKeys() {
  for (const MenuCommand& command : kMenuCommands) {
    if (command.label.empty() || command.label[0] != command.letter - 'a' + 'A') return false;
  }
  return true;
}
static_assert(LabelsStartWithTheirKeys(), "a label shows its key as its first letter");

constexpr bool KeysAreDistinct() {
  for (std::size_t i = 0; i < kMenuCommandCount; ++i) {
    for (std::size_t j = i + 1; j < kMenuCommandCount; ++j) {
      if (kMenuCommands[i].letter == kMenuCommands[j].letter) return false;
    }
  }
  return true;
}
static_assert(KeysAreDistinct(), "a key names one command");

// Written one after the other, so that no line is cut as a text of the
// program would cut it.
void WritePieces(std::initializer_list<std::string_view> pieces);
// Shared by the commands: a line, then a key press before the menu returns.
// Gives kEnd when the console says the run must end.
Next ReportAndWait(ShellState& state, std::initializer_list<std::string_view> pieces);
Next ReportAndWait(ShellState& state, std::string_view line);
// Reads a line at the console; false, with the exit code set, when the run
// must end.
bool ReadAnswer(ShellState& state, Text<kConsoleLineMax>& line);
// Takes a whole key press, the scan code of an extended key included; an
// extended key gives 0. False, with the exit code set, when the run must end.
bool ReadWholeKey(ShellState& state, unsigned char& key);
bool WaitForKey(ShellState& state);
// Commands that work on the message file cannot without one.
bool HasMessageFile(ShellState& state, Next& next);
Next ReportNoReplyDirectory(ShellState& state);

// One line naming the program that could not be started (`what`, "PGP") and
// the path it was looked for under, `outcome` after it, then a key press.
Next ReportCannotStart(ShellState& state, std::string_view what, std::string_view path,
                       std::initializer_list<std::string_view> outcome);
// The same for PGP, with the PGP folder as mailwax.cfg gives it and the name
// apart: joined, a folder written with a backslash at its end would make a
// path that is no path on a POSIX host.
Next ReportPgpCannotStart(ShellState& state, std::string_view outcome);
// Before PGP writes `path`: whatever stands there or under a name that
// differs only in case, left by an earlier run or planted, is renamed aside
// with a line saying so, so that only this run's output is taken. The message
// file itself stays. False, `next` set, when something could not be moved and
// the command must not go on.
bool MoveAsideOldOutput(ShellState& state, std::string_view path, Next& next);

}  // namespace mw
