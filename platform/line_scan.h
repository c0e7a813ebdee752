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

// One bit for each of 64 bytes from `bytes` on, set where a CR, LF or Ctrl-Z
// stands: bit i for byte i. All 64 bytes must be readable.
std::uint64_t MarkStops(const unsigned char* bytes);
std::uint64_t MarkStopsPortable(const unsigned char* bytes);

// Walks the stops of a range in order, 64 bytes marked at a time, so that a
// run of short lines costs a bit test each rather than a scan each.
struct StopScan {
  const unsigned char* bytes = nullptr;
  std::size_t size = 0;
  std::size_t base = 0;     // the first byte `marks` covers
  std::uint64_t marks = 0;  // the stops at base.. base + 63
  bool marked = false;
};
void StartStopScan(StopScan& scan, const unsigned char* bytes, std::size_t size);
// Where the first stop at or after `from` stands, or the size when none
// does. `from` may only grow from one call to the next.
std::size_t NextStop(StopScan& scan, std::size_t from);

}  // namespace mw
