// Line ends found many bytes at a time: the scans under the text files. Each
// has a portable form, a machine word at a time (eight bytes, four on DOS),
// and the form this host runs, sixteen bytes at a time where the processor
// has vector compares; both give the same answers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/host_constants.h"

namespace mw {

// The bytes that end a line (CR, LF) and a text (Ctrl-Z).
inline constexpr unsigned char kCr = 13;
inline constexpr unsigned char kLf = 10;
inline constexpr unsigned char kCtrlZ = 26;

// Where the first CR, LF or Ctrl-Z (26) stands, or `size` when none does.
std::size_t FindLineStop(const unsigned char* bytes, std::size_t size);
std::size_t FindLineStopPortable(const unsigned char* bytes, std::size_t size);

// How many bytes from the start are whole lines ended by CR LF, with no lone
// CR, no lone LF and no Ctrl-Z among them: text already in the form it is
// written in. A CR LF split by the end counts only up to the line before.
std::size_t MeasureCrLfLines(const unsigned char* bytes, std::size_t size);
std::size_t MeasureCrLfLinesPortable(const unsigned char* bytes, std::size_t size);

// Stops are marked a block at a time, one bit for each byte: as many bytes
// as a machine word has bits (64, 32 on DOS).
using StopMarks = std::uintptr_t;
inline constexpr std::size_t kStopBlock = 8 * sizeof(StopMarks);

// The stops of a window of text listed in order, so that a walk through its
// lines costs a load per line rather than a search: no branch depends on
// where the next line ends.
// The window's size, kStopWindow, is the host's (platform/host_constants.h).
using StopPosition = std::uint16_t;
static_assert(kStopWindow + kStopBlock <= 65536, "a window's positions fit a StopPosition");
// Room a list needs: the listing writes a few positions past its count.
inline constexpr std::size_t kStopListRoom = kStopWindow + kStopBlock;
// Lists where the line ends of the `size` bytes (at most kStopWindow) from
// `bytes` stand, in order, into `at`, and gives how many there are: every CR,
// LF and Ctrl-Z but a LF right after a CR, which ends that CR's line with it
// (`after_cr`: the byte before `bytes` is a CR). The bytes must be readable to
// the end of the block that holds the last of them (up to kStopBlock - 1
// further).
std::size_t ListStops(const unsigned char* bytes, std::size_t size, bool after_cr,
                      StopPosition* at);
std::size_t ListStopsPortable(const unsigned char* bytes, std::size_t size, bool after_cr,
                              StopPosition* at);

// Whether `size` bytes, which follow a CR when `after_cr`, are in the form
// text files are written in: every LF right after a CR, every CR right before
// a LF (one that ends the bytes may have its LF next), no Ctrl-Z. A block at a
// time, with no branch on what the bytes hold.
[[nodiscard]] bool IsWrittenForm(const unsigned char* bytes, std::size_t size, bool after_cr);
[[nodiscard]] bool IsWrittenFormPortable(const unsigned char* bytes, std::size_t size,
                                         bool after_cr);

}  // namespace mw
