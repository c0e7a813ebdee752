// Reading keys and lines, the same on every host: the scan code that an
// extended key leaves pending, Ctrl-Break, the end codes and the read line.
#include "platform/console.h"
#include "platform/console_host.h"
#include "platform/console_rules.h"
#include "platform/keys.h"

namespace mw {
namespace {

constexpr int kEndBreak = 255;
constexpr int kEndGone = 1;

struct ConsoleInput {
  KeyQueue keys;
  bool scan_pending = false;  // ReadKey gave the zero of an extended key
  int end_code = 0;
};

ConsoleInput g_input;

void EndAfterBreak() {
  ClearKeys(g_input.keys);
  g_input.scan_pending = false;
  WriteText("^C");
  EndLine();
  g_input.end_code = kEndBreak;
}

// The next key; false when the run has to end. Keys typed after a lost one
// are dropped with it: a read key waits for the next key typed, and a read
// line gets an Esc, which takes it back to be typed again, for a line with
// a gap in it is never taken.
bool NextKey(KeyWait wait, unsigned char& key) {
  while (g_input.end_code == 0) {
    if (TakeKeyLoss(g_input.keys)) {
      DropHostInput();
      key = kKeyEscape;
      if (wait == KeyWait::kLine) return true;
      continue;
    }
    HostWait waited = WaitForHostKey(wait);
    // A key, or nothing to read: what the host had was lost, which is taken next.
    if (waited == HostWait::kKey && PopKey(g_input.keys, key)) return true;
    if (waited == HostWait::kBreak) EndAfterBreak();
    if (waited == HostWait::kGone) g_input.end_code = kEndGone;
  }
  return false;
}

void ShowLineEcho(const LineEcho& echo) {
  if (echo.erase > 0) EraseEcho(echo.erase);
  if (echo.echo != 0) {
    char typed = static_cast<char>(echo.echo);
    WriteText(std::string_view(&typed, 1));
  }
  if (echo.ended) EndLine();
}

}  // namespace

KeyQueue& ConsoleKeys() {
  return g_input.keys;
}

void FlushConsoleInput() {
  DropHostInput();
  ClearKeys(g_input.keys);
  g_input.scan_pending = false;
}

void ResetConsoleInput() {
  g_input = ConsoleInput{};
}

bool ReadKey(unsigned char& key) {
  if (!NextKey(KeyWait::kKey, key)) return false;
  g_input.scan_pending = key == 0;
  return true;
}

bool ReadLine(Text<kConsoleLineMax>& line) {
  Clear(line);
  unsigned char key = 0;
  // A scan code still pending from ReadKey is dropped, as is every extended
  // key's: it comes at once behind its zero.
  bool scan_next = g_input.scan_pending;
  g_input.scan_pending = false;
  for (;;) {
    if (!NextKey(KeyWait::kLine, key)) return false;
    if (scan_next) {
      scan_next = false;
      continue;
    }
    if (key == 0) {
      scan_next = true;
      continue;
    }
    LineEcho echo = EditLine(line, key);
    ShowLineEcho(echo);
    if (echo.ended) return true;
  }
}

int ConsoleEndCode() {
  return g_input.end_code;
}

}  // namespace mw
