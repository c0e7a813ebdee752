#include "mm/mm_report.h"

#include <initializer_list>

#include "platform/console.h"
#include "platform/process.h"

namespace mw::mm {

namespace {

void ReportAndWait(std::string_view back_to, std::initializer_list<std::string_view> pieces) {
  const std::string_view parts[] = {"mailwax-mm: "};
  if (InitConsole() != ConsoleStart::kReady) {
    for (std::string_view part : parts) WriteError(part);
    for (std::string_view piece : pieces) WriteError(piece);
    WriteError("\n");
    return;
  }
  ClearScreen();
  for (std::string_view part : parts) WriteText(part);
  for (std::string_view piece : pieces) WriteText(piece);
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
