#include "mm/mm_report.h"

#include <cstring>
#include <initializer_list>

#include "platform/console.h"
#include "platform/process.h"
#include "platform/report_rows.h"
#include "platform/text.h"
#include "platform/visible_text.h"

namespace mw::mm {

namespace {

constexpr std::string_view kLead = "mailwax-mm: ";
constexpr std::string_view kIndent = "            ";
static_assert(kLead.size() == kIndent.size(), "the rows after the first line up with it");

// The line as the screen shows it, its control codes escaped, whole so that
// it can be broken into rows at words.
struct ShownLine {
  char bytes[4 * kTextMax * kControlEscapeSize];
  std::size_t length = 0;
};

void AddShown(ShownLine& line, std::string_view piece) {
  // The screen shows code page 437, which has no C1.
  SplitVisible(piece, ControlSpelling::kSevenBit, &line, [](void* context, std::string_view shown) {
    auto& into = *static_cast<ShownLine*>(context);
    const std::size_t room = sizeof into.bytes - into.length;
    const std::size_t count = shown.size() < room ? shown.size() : room;
    std::memcpy(into.bytes + into.length, shown.data(), count);
    into.length += count;
  });
}

// In rows of the 80-column screen broken at a word, so that the screen's
// own wrap cuts none; each byte takes a cell there.
void WriteRows(std::initializer_list<std::string_view> pieces) {
  static ShownLine line;
  line.length = 0;
  for (std::string_view piece : pieces) AddShown(line, piece);
  std::string_view rest(line.bytes, line.length);
  std::string_view lead = kLead;
  do {
    WriteText(lead);
    WriteText(TakeReportRow(rest, kReportColumns - lead.size(), ColumnUnit::kByte));
    EndLine();
    lead = kIndent;
  } while (!rest.empty());
}

// The pieces name paths from outside: a control code in one is shown
// escaped, never acted on by the terminal (nor a line end taken as one).
void ReportAndWait(std::string_view back_to, std::initializer_list<std::string_view> pieces) {
  if (InitConsole() != ConsoleStart::kReady) {
    WriteError(kLead);
    for (std::string_view piece : pieces) {
      SplitVisible(piece, TerminalControlSpelling(), nullptr,
                   [](void*, std::string_view shown) { WriteError(shown); });
    }
    WriteError("\n");
    return;
  }
  ClearScreen();
  WriteRows(pieces);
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
