// Standard output on DOS: handle 1 through INT 21h, gathered first so that
// a line goes out in one call. Text mode is DOS's own: lines end in CR LF.
#include <cstdint>

#include "platform/dos_machine.h"
#include "platform/program_info.h"

namespace mw {
namespace {

struct StandardOutput {
  char bytes[512];
  std::size_t length = 0;
  bool failed = false;
};

StandardOutput g_output;

void FlushOutput() {
  if (g_output.length == 0) return;
  DosRegisters registers;
  registers.ax = 0x4000;
  registers.bx = 1;
  registers.cx = static_cast<std::uint16_t>(g_output.length);
  registers.dx = DataOffset(g_output.bytes);
  dos_int21(&registers);
  if ((registers.flags & kCarryFlag) != 0 || registers.ax != g_output.length) {
    g_output.failed = true;
  }
  g_output.length = 0;
}

void PutByte(char c) {
  if (g_output.length == sizeof g_output.bytes) FlushOutput();
  g_output.bytes[g_output.length++] = c;
}

}  // namespace

void StartStandardOutput() {
  g_output = StandardOutput{};
}

void WriteOutput(std::string_view text) {
  for (char c : text) {
    if (c == '\n') PutByte('\r');
    PutByte(c);
  }
}

void WriteOutputLine(std::string_view text) {
  WriteOutput(text);
  WriteOutput("\n");
}

bool FinishStandardOutput() {
  FlushOutput();
  return !g_output.failed;
}

}  // namespace mw
