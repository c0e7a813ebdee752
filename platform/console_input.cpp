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

bool EndRead(int code) {
  if (g_input.end_code == 0) g_input.end_code = code;
  return false;
}

bool EndAfterBreak() {
  ClearKeys(g_input.keys);
  g_input.scan_pending = false;
  WriteText("^C");
  EndLine();
  return EndRead(kEndBreak);
}

bool NextKey(KeyWait wait, unsigned char& key) {
  if (g_input.end_code != 0) return false;
  switch (WaitForHostKey(wait)) {
    case HostWait::kKey:
      return PopKey(g_input.keys, key);
    case HostWait::kBreak:
      return EndAfterBreak();
    case HostWait::kGone:
      break;
  }
  return EndRead(kEndGone);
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
