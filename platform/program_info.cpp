#include "platform/program_info.h"

#include <cstdio>

#include "build_info.h"

namespace mw {

bool IsOnlyArgument(int argc, char** argv, std::string_view option) {
  return argc == 2 && argv[1] != nullptr && std::string_view(argv[1]) == option;
}

InfoRequest TakeInfoRequest(int argc, char** argv) {
  if (IsOnlyArgument(argc, argv, "--help")) return InfoRequest::kHelp;
  if (IsOnlyArgument(argc, argv, "--version")) return InfoRequest::kVersion;
  return InfoRequest::kNone;
}

void StartStandardOutput() {
  // The C library would take its buffer from the heap at the first write.
  static char buffer[4096];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
}

void WriteOutput(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

void WriteOutputLine(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
}

bool FinishStandardOutput() {
  return std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
}

int AnswerInfoRequest(InfoRequest request, std::string_view program, std::string_view usage) {
  StartStandardOutput();
  if (request == InfoRequest::kHelp) {
    std::fwrite(usage.data(), 1, usage.size(), stdout);
  } else {
    std::fwrite(program.data(), 1, program.size(), stdout);
    if (program != "mailwax") std::fputs(" (mailwax)", stdout);
    std::fputc(' ', stdout);
    WriteOutputLine(kProgramVersion);
  }
  // A full disk or a closed pipe is a failure the caller should see.
  return FinishStandardOutput() ? 0 : 1;
}

}  // namespace mw
