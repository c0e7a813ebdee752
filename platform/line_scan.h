// Line ends found many bytes at a time: the scans under the text files. Each
// has a portable form, a machine word at a time (eight bytes, four on DOS),
// and the form this host runs, sixteen bytes at a time where the processor
// has vector compares; both give the same answers.
#pragma once

#include <cstddef>

namespace mw {

// Where the first CR, LF or Ctrl-Z (26) stands, or `size` when none does.
std::size_t FindLineStop(const unsigned char* bytes, std::size_t size);
std::size_t FindLineStopPortable(const unsigned char* bytes, std::size_t size);

// How many bytes from the start are whole lines ended by CR LF, with no lone
// CR, no lone LF and no Ctrl-Z among them: text already in the form it is
// written in. A CR LF split by the end counts only up to the line before.
std::size_t MeasureCrLfLines(const unsigned char* bytes, std::size_t size);
std::size_t MeasureCrLfLinesPortable(const unsigned char* bytes, std::size_t size);

}  // namespace mw
