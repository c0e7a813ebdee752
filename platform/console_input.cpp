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

enum class KeyRead : unsigned char {
  kKey,
  kLost,   // keys were lost here; those typed after them are dropped too
  kEnded,  // the run has to end now
};

KeyRead EndRead(int code) {
  if (g_input.end_code == 0) g_input.end_code = code;
  return KeyRead::kEnded;
}

KeyRead EndAfterBreak() {
  ClearKeys(g_input.keys);
  g_input.scan_pending = false;
  WriteText("^C");
  EndLine();
  return EndRead(kEndBreak);
}

KeyRead NextKey(KeyWait wait, unsigned char& key) {
  for (;;) {
    if (g_input.end_code != 0) return KeyRead::kEnded;
    if (TakeKeyLoss(g_input.keys)) {
      DropHostInput();
      return KeyRead::kLost;
    }
    switch (WaitForHostKey(wait)) {
      case HostWait::kKey:
        // Nothing to read: what the host had was lost, which is taken next.
        if (PopKey(g_input.keys, key)) return KeyRead::kKey;
        continue;
      case HostWait::kBreak:
        return EndAfterBreak();
      case HostWait::kGone:
        return EndRead(kEndGone);
    }
  }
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
  for (;;) {
    switch (NextKey(KeyWait::kKey, key)) {
      case KeyRead::kKey:
        g_input.scan_pending = key == 0;
        return true;
      case KeyRead::kLost:
        continue;  // none of the keys typed ahead acts: the next one typed does
      case KeyRead::kEnded:
        return false;
    }
  }
}

bool ReadLine(Text<kConsoleLineMax>& line) {
  Clear(line);
  unsigned char key = 0;
  // A scan code still pending from ReadKey is dropped, as is every extended
  // key's: it comes at once behind its zero.
  bool scan_next = g_input.scan_pending;
  g_input.scan_pending = false;
  for (;;) {
    KeyRead read = NextKey(KeyWait::kLine, key);
    if (read == KeyRead::kEnded) return false;
    if (read == KeyRead::kLost) {
      // A line with a gap is not taken: it is taken back, as Esc takes it,
      // to be typed again.
      ShowLineEcho(EditLine(line, kKeyEscape));
      scan_next = false;
      continue;
    }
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
