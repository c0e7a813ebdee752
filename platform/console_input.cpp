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

enum class KeyRead : unsigned char {
  kKey,
  kLost,   // keys were lost here; those typed after them are dropped too
  kEnded,  // the run has to end now
};

KeyRead NextKey(KeyWait wait, unsigned char& key) {
  while (g_input.end_code == 0) {
    if (TakeKeyLoss(g_input.keys)) {
      DropHostInput();
      return KeyRead::kLost;
    }
    HostWait waited = WaitForHostKey(wait);
    // A key, or nothing to read: what the host had was lost, which is taken next.
    if (waited == HostWait::kKey && PopKey(g_input.keys, key)) return KeyRead::kKey;
    if (waited == HostWait::kBreak) EndAfterBreak();
    if (waited == HostWait::kGone) g_input.end_code = kEndGone;
  }
  return KeyRead::kEnded;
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
  KeyRead read = KeyRead::kLost;
  // Of keys lost, none acts: the next key typed does.
  while (read == KeyRead::kLost) read = NextKey(KeyWait::kKey, key);
  if (read == KeyRead::kEnded) return false;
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
    KeyRead read = NextKey(KeyWait::kLine, key);
    if (read == KeyRead::kEnded) return false;
    if (read == KeyRead::kLost) {
      // A line with a gap is never taken: it is taken back, as Esc takes it,
      // to be typed again.
      key = kKeyEscape;
    } else if (scan_next) {
      scan_next = false;
      continue;
    } else if (key == 0) {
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
