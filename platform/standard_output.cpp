// Standard output through the C library, on the hosts that have one.
#include <cstdio>

#include "platform/program_info.h"

namespace mw {

void StartStandardOutput() {
  // The C library would take its buffer from the heap at the first write.
  static char buffer[4096];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
}

void WriteOutput(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

void WriteOutputLine(std::string_view text) {
  WriteOutput(text);
  std::fputc('\n', stdout);
}

bool FinishStandardOutput() {
  return std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
}

}  // namespace mw
