// The few arguments a person rather than a mail reader gives: --help and
// --version, answered on standard output before anything else runs.
#pragma once

#include <string_view>

namespace mw {

enum class InfoRequest : unsigned char {
  kNone,  // not the one argument "--help" or "--version": run as usual
  kHelp,
  kVersion,
};

[[nodiscard]] InfoRequest TakeInfoRequest(int argc, char** argv);
// True when the only argument is exactly `option`.
[[nodiscard]] bool IsOnlyArgument(int argc, char** argv, std::string_view option);

// Standard output for plain lines, buffered without the heap; call before the
// first line. The host's own (standard_output*.cpp).
void StartStandardOutput();
void WriteOutput(std::string_view text);
void WriteOutputLine(std::string_view text);
// Writes out what is buffered; false when any of it could not be written.
[[nodiscard]] bool FinishStandardOutput();

// Writes the usage text, or "NAME (mailwax) VERSION" followed by the copyright
// and the licence; gives the exit code.
int AnswerInfoRequest(InfoRequest request, std::string_view program, std::string_view usage);

}  // namespace mw
