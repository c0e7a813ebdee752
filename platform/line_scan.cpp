#include "platform/line_scan.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mw {
namespace {

constexpr unsigned char kCr = 13;
constexpr unsigned char kLf = 10;
constexpr unsigned char kCtrlZ = 26;

static_assert(std::endian::native == std::endian::little, "byte order of the word scan");

// The portable scans go a machine word at a time: eight bytes on a 64-bit
// host, four on DOS, where a wider word would need run-time helpers.
using Word = std::uintptr_t;
constexpr int kWordBits = 8 * sizeof(Word);

// High bit set in each byte of `word` that equals `c`, and only there.
Word MarkBytes(Word word, unsigned char c) {
  constexpr Word kOnes = ~Word{0} / 0xFF;
  constexpr Word kLows = kOnes * 0x7F;
  Word v = word ^ (kOnes * c);
  return ~(((v & kLows) + kLows) | v | kLows);
}

bool IsStop(unsigned char c) {
  return c == kCr || c == kLf || c == kCtrlZ;
}

// The bytes the wide scans leave at the end, one at a time.
std::size_t FindStopFrom(const unsigned char* bytes, std::size_t at, std::size_t size) {
  while (at < size && !IsStop(bytes[at])) ++at;
  return at;
}

// The run of CR LF lines from `at` on, one byte at a time; `run_end` is where
// the run stood when the wide scan gave up.
std::size_t MeasureFrom(const unsigned char* bytes, std::size_t at, std::size_t run_end,
                        std::size_t size) {
  while (at < size) {
    unsigned char c = bytes[at];
    if (c == kCtrlZ || c == kLf) break;
    if (c == kCr) {
      if (at + 1 == size || bytes[at + 1] != kLf) break;
      at += 2;
      run_end = at;
      continue;
    }
    ++at;
  }
  return run_end;
}

}  // namespace

std::size_t FindLineStopPortable(const unsigned char* bytes, std::size_t size) {
  std::size_t at = 0;
  while (at + sizeof(Word) <= size) {
    Word word;
    std::memcpy(&word, bytes + at, sizeof word);
    Word marks = MarkBytes(word, kCr) | MarkBytes(word, kLf) | MarkBytes(word, kCtrlZ);
    if (marks != 0) return at + static_cast<std::size_t>(std::countr_zero(marks)) / 8;
    at += sizeof word;
  }
  return FindStopFrom(bytes, at, size);
}

// Word by word: every LF must follow a CR and every CR come before a LF. The
// word scan stops at the first word that breaks this and leaves it to the
// byte scan, which also takes a CR LF across the last two words.
std::size_t MeasureCrLfLinesPortable(const unsigned char* bytes, std::size_t size) {
  std::size_t at = 0;
  std::size_t run_end = 0;
  Word carried_cr = 0;  // the last byte of the word before was a CR
  while (at + sizeof(Word) <= size) {
    Word word;
    std::memcpy(&word, bytes + at, sizeof word);
    Word crs = MarkBytes(word, kCr);
    Word lfs = MarkBytes(word, kLf);
    if (MarkBytes(word, kCtrlZ) != 0 || lfs != ((crs << 8) | (carried_cr << 7))) break;
    carried_cr = crs >> (kWordBits - 1);
    if (lfs != 0) {
      run_end = at + static_cast<std::size_t>(kWordBits - 1 - std::countl_zero(lfs)) / 8 + 1;
    }
    at += sizeof word;
  }
  // A CR carried out of the last whole word belongs to a line the run has not
  // taken yet: the byte scan starts at that line.
  return MeasureFrom(bytes, carried_cr ? at - 1 : at, run_end, size);
}

// The low bit of each byte, gathered in order into the top byte: byte i's
// bit moves up by 8 * (n - 1) - 7 * i, which the product does for all at once.
constexpr Word GatherMultiplier() {
  Word multiplier = 0;
  for (std::size_t i = 0; i < sizeof(Word); ++i)
    multiplier |= Word{1} << (8 * (sizeof(Word) - 1) - 7 * i);
  return multiplier;
}

StopMarks MarkStopsPortable(const unsigned char* bytes) {
  static_assert(sizeof(StopMarks) == sizeof(Word), "a block's marks fill a word");
  StopMarks stops = 0;
  for (std::size_t word_at = 0; word_at < kStopBlock; word_at += sizeof(Word)) {
    Word word;
    std::memcpy(&word, bytes + word_at, sizeof word);
    Word marks = MarkBytes(word, kCr) | MarkBytes(word, kLf) | MarkBytes(word, kCtrlZ);
    Word gathered = ((marks >> 7) * GatherMultiplier()) >> (kWordBits - 8);
    stops |= gathered << word_at;
  }
  return stops;
}

void StartStopScan(StopScan& scan, const unsigned char* bytes, std::size_t size) {
  scan.bytes = bytes;
  scan.size = size;
  scan.base = 0;
  scan.marks = 0;
  scan.marked = false;
}

std::size_t NextStop(StopScan& scan, std::size_t from) {
  // The last call may have looked past `from` already, and found no stop
  // before its own answer.
  if (scan.marked && from < scan.base) from = scan.base;
  for (;;) {
    if (!scan.marked || from >= scan.base + kStopBlock) {
      if (from + kStopBlock > scan.size) {
        return from + FindLineStop(scan.bytes + from, scan.size - from);
      }
      scan.base = from;
      scan.marks = MarkStops(scan.bytes + from);
      scan.marked = true;
    }
    StopMarks left = scan.marks & (~StopMarks{0} << (from - scan.base));
    if (left != 0) return scan.base + static_cast<std::size_t>(std::countr_zero(left));
    from = scan.base + kStopBlock;
  }
}

#if defined(__SSE2__)

namespace {

constexpr std::size_t kVector = 16;

unsigned MaskOf(__m128i chunk, unsigned char c) {
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(static_cast<char>(c)))));
}

}  // namespace

StopMarks MarkStops(const unsigned char* bytes) {
  static_assert(kStopBlock % kVector == 0, "a block is whole vectors");
  const __m128i cr = _mm_set1_epi8(static_cast<char>(kCr));
  const __m128i lf = _mm_set1_epi8(static_cast<char>(kLf));
  const __m128i ctrl_z = _mm_set1_epi8(static_cast<char>(kCtrlZ));
  StopMarks stops = 0;
  for (std::size_t at = 0; at < kStopBlock; at += kVector) {
    __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, cr), _mm_cmpeq_epi8(chunk, lf)),
                                _mm_cmpeq_epi8(chunk, ctrl_z));
    stops |= static_cast<StopMarks>(static_cast<unsigned>(_mm_movemask_epi8(hits))) << at;
  }
  return stops;
}

std::size_t FindLineStop(const unsigned char* bytes, std::size_t size) {
  const __m128i cr = _mm_set1_epi8(static_cast<char>(kCr));
  const __m128i lf = _mm_set1_epi8(static_cast<char>(kLf));
  const __m128i ctrl_z = _mm_set1_epi8(static_cast<char>(kCtrlZ));
  std::size_t at = 0;
  while (at + kVector <= size) {
    __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, cr), _mm_cmpeq_epi8(chunk, lf)),
                                _mm_cmpeq_epi8(chunk, ctrl_z));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    if (mask != 0) return at + static_cast<std::size_t>(std::countr_zero(mask));
    at += kVector;
  }
  return FindStopFrom(bytes, at, size);
}

std::size_t MeasureCrLfLines(const unsigned char* bytes, std::size_t size) {
  std::size_t at = 0;
  std::size_t run_end = 0;
  unsigned carried_cr = 0;
  while (at + kVector <= size) {
    __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    unsigned crs = MaskOf(chunk, kCr);
    unsigned lfs = MaskOf(chunk, kLf);
    if (MaskOf(chunk, kCtrlZ) != 0 || lfs != (((crs << 1) | carried_cr) & 0xFFFFu)) break;
    carried_cr = crs >> 15;
    if (lfs != 0) run_end = at + static_cast<std::size_t>(31 - std::countl_zero(lfs)) + 1;
    at += kVector;
  }
  return MeasureFrom(bytes, carried_cr ? at - 1 : at, run_end, size);
}

#else

StopMarks MarkStops(const unsigned char* bytes) {
  return MarkStopsPortable(bytes);
}

std::size_t FindLineStop(const unsigned char* bytes, std::size_t size) {
  return FindLineStopPortable(bytes, size);
}

std::size_t MeasureCrLfLines(const unsigned char* bytes, std::size_t size) {
  return MeasureCrLfLinesPortable(bytes, size);
}

#endif

}  // namespace mw
