/*
 * Two menu commands that work from the configuration in the shell state: one runs the configured
 * editor on the message file, the other replaces the user id. Both give kEnd when the console ends
 * while a key or an answer is awaited, and kMenu otherwise.
 */
#include "platform/console.h"
#include "shell/child_program.h"
#include "shell/commands.h"
#include "shell/reply_assembler.h"

namespace mw {

Next RunEditor(ShellState& state) {
  Next next = Next::kMenu;
  if (!HasMessageFile(state, next)) return next;
  // The editor writes the file by its name, as it will.
  ReleaseMessageFile();
  ChildEnd end = RunChildProgram(View(state.config.editor_path), View(state.message_file_path));
  if (!end.whole) {
    return ReportAndWait(state, "The editor's command line would be too long. Press any key.");
  }
  if (!end.started) {
    return ReportCannotStart(state, "the editor", View(state.config.editor_path),
                             {". Press any key."});
  }
  return Next::kMenu;
}

Next ChangeUserId(ShellState& state) {
  ClearScreen();
  EndLine();
  EndLine();
  WriteText(" Current user_id is: ");
  WriteText(View(state.config.user_id));
  EndLine();
  EndLine();
  WriteText(" Enter new user_id: ");
  Text<kConsoleLineMax> line;
  if (!ReadAnswer(state, line)) return Next::kEnd;
  // Reached only with a complete answer, so a console that ends leaves the old id. Only the state
  // changes; no file is written here.
  CopyText(state.config.user_id, line);
  return Next::kMenu;
}

}  // namespace mw
