#include "platform/as_written.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mw {
namespace {

constexpr unsigned char kCr = 13;
constexpr unsigned char kLf = 10;
// A byte at a time from `at` on; `after_cr` tells that the byte before was a CR.
bool IsWrittenFrom(const unsigned char* bytes, std::size_t at, std::size_t size, bool after_cr) {
  for (; at < size; ++at) {
    unsigned char c = bytes[at];
    // A CR's LF, or no LF at all where no CR went before.
    if (after_cr != (c == kLf) || c == kCtrlZ) return false;
    after_cr = c == kCr;
  }
  return true;
}

// From a read that is not in written form on, line by line: its `size`
// bytes, after what `out`'s buffer holds, move to the input's buffer, where
// CopyTextLines takes them up and writes on after that. A line the reads
// before left open is continued there, or ended here if a Ctrl-Z ends the
// text first; a CR that ended them gets its LF now, and a LF that comes
// next is then the one dropped.
bool CopyRestByLines(TextFile& in, TextFile& out, std::size_t size, bool after_cr, bool open_line) {
  std::memcpy(in.buffer, out.buffer + out.end, size);
  in.start = 0;
  in.end = size;
  if (after_cr) {
    in.skip_lf = true;
    if (!WriteTextTo(out, "\n")) return false;
  } else if (open_line && in.buffer[0] == kCtrlZ && !WriteLineEnd(out)) {
    return false;
  }
  return CopyTextLines(in, out, 0);
}

}  // namespace

bool IsWrittenFormPortable(const unsigned char* bytes, std::size_t size, bool after_cr) {
  return IsWrittenFrom(bytes, 0, size, after_cr);
}

#if defined(__SSE2__)

// 64 bytes a step, with no branch on what they hold: the LFs must stand
// exactly one after the CRs.
bool IsWrittenForm(const unsigned char* bytes, std::size_t size, bool after_cr) {
  const __m128i cr = _mm_set1_epi8(static_cast<char>(kCr));
  const __m128i lf = _mm_set1_epi8(static_cast<char>(kLf));
  const __m128i ctrl_z = _mm_set1_epi8(static_cast<char>(kCtrlZ));
  std::uint64_t carried_cr = after_cr ? 1 : 0;
  std::uint64_t faults = 0;
  std::size_t at = 0;
  for (; at + 64 <= size; at += 64) {
    std::uint64_t crs = 0;
    std::uint64_t lfs = 0;
    __m128i ctrl_zs = _mm_setzero_si128();
    for (unsigned k = 0; k < 4; ++k) {
      __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at + 16 * k));
      crs |= static_cast<std::uint64_t>(
                 static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, cr))))
             << (16 * k);
      lfs |= static_cast<std::uint64_t>(
                 static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, lf))))
             << (16 * k);
      ctrl_zs = _mm_or_si128(ctrl_zs, _mm_cmpeq_epi8(chunk, ctrl_z));
    }
    faults |= (lfs ^ ((crs << 1) | carried_cr)) |
              static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(ctrl_zs)));
    carried_cr = crs >> 63;
  }
  return faults == 0 && IsWrittenFrom(bytes, at, size, carried_cr != 0);
}

#else

bool IsWrittenForm(const unsigned char* bytes, std::size_t size, bool after_cr) {
  return IsWrittenFormPortable(bytes, size, after_cr);
}

#endif

bool CopyTextAsWritten(TextFile& in, TextFile& out) {
  // Only from the start of both files do the bytes out match those in.
  if (in.start != in.end || in.ended || out.end != 0) return CopyTextLines(in, out, 0);
  bool after_cr = false;
  bool open_line = false;  // the bytes so far end inside a line
  for (;;) {
    // Reads fill the buffer, which goes out whole; the last read's bytes go
    // with what the writer adds after the text.
    if (out.end == kTextFileBuffer && !WriteOutBuffer(out)) return false;
    unsigned char* bytes = out.buffer + out.end;
    long long got = ReadBytes(in.handle, bytes, kTextFileBuffer - out.end);
    if (got < 0) in.failed = true;
    if (got <= 0) break;
    std::size_t size = static_cast<std::size_t>(got);
    if (!IsWrittenForm(bytes, size, after_cr)) {
      return CopyRestByLines(in, out, size, after_cr, open_line);
    }
    out.end += size;
    after_cr = bytes[size - 1] == kCr;
    open_line = bytes[size - 1] != kLf;
  }
  in.ended = true;
  if (in.failed) return false;
  // The last line ends as every written line does.
  if (after_cr) return WriteTextTo(out, "\n");
  return !open_line || WriteLineEnd(out);
}

}  // namespace mw
