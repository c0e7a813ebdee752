/*
 * Recognises a lone --help or --version and prints the answer through buffered standard output,
 * whose final flush decides the exit code.
 */
#include "platform/program_info.h"

#include "build_info.h"

namespace mw {

bool IsOnlyArgument(int argc, char** argv, std::string_view option) {
  // The null test comes first, as a string_view cannot be built from a null pointer.
  return argc == 2 && argv[1] != nullptr && std::string_view(argv[1]) == option;
}

InfoRequest TakeInfoRequest(int argc, char** argv) {
  if (IsOnlyArgument(argc, argv, "--help")) return InfoRequest::kHelp;
  if (IsOnlyArgument(argc, argv, "--version")) return InfoRequest::kVersion;
  return InfoRequest::kNone;
}

int AnswerInfoRequest(InfoRequest request, std::string_view program, std::string_view usage) {
  StartStandardOutput();
  if (request == InfoRequest::kHelp) {
    WriteOutput(usage);
  } else {
    WriteOutput(program);
    // The package is not named twice: "mailwax" is followed directly by its version.
    if (program != "mailwax") WriteOutput(" (mailwax)");
    WriteOutput(" ");
    WriteOutputLine(kProgramVersion);
    WriteOutputLine(kCopyright);
    WriteOutputLine("mailwax is free software under the MIT License, with NO WARRANTY.");
  }
  // A full disk or a closed pipe is a failure the caller should see.
  return FinishStandardOutput() ? 0 : 1;
}

}  // namespace mw
