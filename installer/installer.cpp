#include "installer/installer.h"

#include <string_view>

#include "platform/console.h"
#include "platform/file_system.h"

namespace mw {
namespace {

inline constexpr std::size_t kBlueWaveAnswerMax = 30;

struct Question {
  std::string_view prompt;
  Text<kTextMax> ShellConfig::*field;
  std::size_t field_max;
  bool closed_by_backslash;
};

// In the order they are asked; the file keeps its own order.
constexpr Question kQuestions[] = {
    {" Enter the Name AND Path of Your Text Editor: ", &ShellConfig::editor_path, kTextMax, false},
    {" Enter the Name AND Path of Your BLUE WAVE Directory: ", &ShellConfig::blue_wave_directory,
     kBlueWaveAnswerMax, true},
    {" Enter the Name AND Path of Your PGP Directory: ", &ShellConfig::pgp_directory, kTextMax,
     true},
    {" Enter Your Default USER_ID: ", &ShellConfig::user_id, kTextMax, false},
};

// Gives false when the console says the run must end.
bool AskQuestions(ShellConfig& config) {
  ClearScreen();
  SetForegroundColour(11);
  WriteText(" Mailwax 1.1 Installation");
  EndLine();
  EndLine();
  EndLine();
  SetForegroundColour(14);
  for (const Question& question : kQuestions) {
    WriteText(question.prompt);
    Text<kConsoleLineMax> line;
    if (!ReadLine(line)) return false;
    Text<kTextMax>& answer = config.*question.field;
    // Kept to its field, as the file holds it.
    AssignHead(answer, Slice(View(line), 0, question.field_max));
    if (question.closed_by_backslash) CloseWithBackslash(answer, question.field_max);
    EndLine();
  }
  return true;
}

// Gives false when the console says the run must end; `confirmed` tells Y.
bool Confirm(bool& confirmed) {
  SetForegroundColour(10);
  WriteText(" Is all of the above correct?  [Y/N] ");
  unsigned char key = 0;
  if (!ReadKey(key)) return false;
  // An extended key must leave no trace in the next pass's first answer, and
  // its scan code is no answer: Shift-F6 comes as 89, a "Y".
  unsigned char scan_code = 0;
  if (key == 0 && !ReadKey(scan_code)) return false;
  confirmed = key == 'Y' || key == 'y';
  return true;
}

// Which file, and why: a folder of that name, no write permission, a full
// disk, in the system's own words.
void ReportNotCreated() {
  Text<kTextMax> reason;
  DescribeLastFileError(reason);
  EndLine();
  WriteText(" mailwax.cfg cannot be created here: ");
  WriteText(View(reason));
  WriteText(".");
  EndLine();
}

}  // namespace

void CloseWithBackslash(Text<kTextMax>& answer, std::size_t field_max) {
  if (answer.length > 0 && answer.bytes[answer.length - 1] == '\\') return;
  if (answer.length < field_max) AppendHead(answer, "\\");  // fields are shorter than texts
}

int RunInstaller() {
  static ShellConfig config;
  bool confirmed = false;
  while (!confirmed) {
    if (!AskQuestions(config) || !Confirm(confirmed)) return ConsoleEndCode();
  }
  // A file that was not made, or not written whole, must not pass for done.
  switch (WriteShellConfig(config)) {
    case ConfigWrite::kWritten:
      return 0;
    case ConfigWrite::kNotCreated:
      ReportNotCreated();
      return 1;
    case ConfigWrite::kWriteFailed:
      EndLine();
      WriteText(" mailwax.cfg could not be written whole.");
      EndLine();
      return 1;
  }
  return 1;
}

}  // namespace mw
