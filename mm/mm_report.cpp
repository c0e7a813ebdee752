#include "mm/mm_report.h"

#include <initializer_list>

#include "platform/console.h"
#include "platform/process.h"
#include "platform/visible_text.h"

namespace mw::mm {

namespace {

// The pieces name paths from outside: a control code in one is shown
// escaped, never acted on by the terminal (nor a line end taken as one).
void ReportAndWait(std::string_view back_to, std::initializer_list<std::string_view> pieces) {
  if (InitConsole() != ConsoleStart::kReady) {
    WriteError("mailwax-mm: ");
    for (std::string_view piece : pieces) {
      SplitVisible(piece, TerminalControlSpelling(), nullptr,
                   [](void*, std::string_view shown) { WriteError(shown); });
    }
    WriteError("\n");
    return;
  }
  ClearScreen();
  WriteText("mailwax-mm: ");
  // The screen shows code page 437, which has no C1.
  for (std::string_view piece : pieces) {
    SplitVisible(piece, ControlSpelling::kSevenBit, nullptr,
                 [](void*, std::string_view shown) { WriteText(shown); });
  }
  EndLine();
  WriteText("Press any key to go back to ");
  WriteText(back_to);
  WriteText(".");
  unsigned char key = 0;
  while (ReadKey(key) && key == 0) {
    // an extended key: its scan code follows
  }
  ClearScreen();
  RestoreConsole();
}

}  // namespace

void Report(std::string_view first, std::string_view second, std::string_view third,
            std::string_view fourth) {
  ReportAndWait("MultiMail", {first, second, third, fourth});
}

void ReportToMailwax(std::string_view first, std::string_view second) {
  ReportAndWait("mailwax", {first, second});
}

}  // namespace mw::mm
