// Line ends found many bytes at a time: the scans under the text files. Each
// has a portable form, a machine word at a time (eight bytes, four on DOS),
// and the form this host runs, sixteen bytes at a time where the processor
// has vector compares; both give the same answers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mw {

// Where the first CR, LF or Ctrl-Z (26) stands, or `size` when none does.
std::size_t FindLineStop(const unsigned char* bytes, std::size_t size);
std::size_t FindLineStopPortable(const unsigned char* bytes, std::size_t size);

// How many bytes from the start are whole lines ended by CR LF, with no lone
// CR, no lone LF and no Ctrl-Z among them: text already in the form it is
// written in. A CR LF split by the end counts only up to the line before.
std::size_t MeasureCrLfLines(const unsigned char* bytes, std::size_t size);
std::size_t MeasureCrLfLinesPortable(const unsigned char* bytes, std::size_t size);

// One bit for each byte of a block from `bytes` on, set where a CR, LF or
// Ctrl-Z stands: bit i for byte i. A block is as many bytes as a machine word
// has bits (64, 32 on DOS), and all of them must be readable.
using StopMarks = std::uintptr_t;
inline constexpr std::size_t kStopBlock = 8 * sizeof(StopMarks);
StopMarks MarkStops(const unsigned char* bytes);
StopMarks MarkStopsPortable(const unsigned char* bytes);

// Walks the stops of a range in order, a block marked at a time, so that a
// run of short lines costs a bit test each rather than a scan each.
struct StopScan {
  const unsigned char* bytes = nullptr;
  std::size_t size = 0;
  std::size_t base = 0;  // the first byte `marks` covers
  StopMarks marks = 0;   // the stops of the block at base
  bool marked = false;
};
void StartStopScan(StopScan& scan, const unsigned char* bytes, std::size_t size);
// Where the first stop at or after `from` stands, or the size when none
// does. `from` may only grow from one call to the next.
std::size_t NextStop(StopScan& scan, std::size_t from);

}  // namespace mw
