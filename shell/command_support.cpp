#include "platform/console.h"
#include "shell/commands.h"
#include "shell/pgp_runner.h"

namespace mw {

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

Next ReportAndWait(ShellState& state, std::string_view line) {
  WriteText(line);
  EndLine();
  return WaitForKey(state) ? Next::kMenu : Next::kEnd;
}

bool HasMessageFile(ShellState& state, Next& next) {
  if (state.message_file_path.length > 0) return true;
  next = ReportAndWait(state,
                       "No message file was named, so there is nothing to work on. Press any key.");
  return false;
}

Next ReportNoReplyDirectory(ShellState& state) {
  Text<kTextMax> directory;
  BuildReplyDirectory(state, directory);
  Text<kTextMax> line;
  Assign(line, "Cannot enter the reply folder ");
  Append(line, View(directory));
  Append(line, ": nothing was done. Press any key.");
  return ReportAndWait(state, View(line));
}

}  // namespace mw
