#include "platform/line_scan.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mw {
namespace {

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

namespace {

// One block's stops, a kind at a time: bit i for byte i.
struct BlockMarks {
  StopMarks cr = 0;
  StopMarks lf = 0;
  StopMarks ctrl_z = 0;
};

Word Gather(Word marks) {
  return ((marks >> 7) * GatherMultiplier()) >> (kWordBits - 8);
}

BlockMarks MarkBlockPortable(const unsigned char* bytes) {
  static_assert(sizeof(StopMarks) == sizeof(Word), "a block's marks fill a word");
  BlockMarks marks;
  for (std::size_t word_at = 0; word_at < kStopBlock; word_at += sizeof(Word)) {
    Word word;
    std::memcpy(&word, bytes + word_at, sizeof word);
    marks.cr |= Gather(MarkBytes(word, kCr)) << word_at;
    marks.lf |= Gather(MarkBytes(word, kLf)) << word_at;
    marks.ctrl_z |= Gather(MarkBytes(word, kCtrlZ)) << word_at;
  }
  return marks;
}

// The stops that end lines: all but a LF right after a CR, which ends that
// CR's line with it. `carried_cr` tells that the byte before the block is a
// CR, and is set for the next block.
[[gnu::always_inline]] inline StopMarks MarkLineEnds(const BlockMarks& marks,
                                                     StopMarks& carried_cr) {
  StopMarks ends = marks.cr | marks.ctrl_z | (marks.lf & ~((marks.cr << 1) | carried_cr));
  carried_cr = marks.cr >> (kStopBlock - 1);
  return ends;
}

// The number of marks set, without a run-time helper (DOS has none, and
// x86-64 without the popcnt instruction would call one).
unsigned CountMarks(StopMarks marks) {
  constexpr StopMarks kFives = ~StopMarks{0} / 3;
  constexpr StopMarks kThrees = ~StopMarks{0} / 5;
  constexpr StopMarks kNibbles = ~StopMarks{0} / 17;
  marks -= (marks >> 1) & kFives;
  marks = (marks & kThrees) + ((marks >> 2) & kThrees);
  marks = (marks + (marks >> 4)) & kNibbles;
  return static_cast<unsigned>((marks * (~StopMarks{0} / 255)) >> (kWordBits - 8));
}

// Appends the `count` stops of one block, marked in `marks`, to `at`. Two
// positions are written whether there are two or not (past the count they
// are overwritten later): lines of mail are rarely so short that a block
// holds more, so the loop for the rest is seldom entered.
[[gnu::always_inline]] inline std::size_t PutStops(StopMarks marks, std::size_t count,
                                                   std::size_t block, StopPosition* at) {
  // The top mark stands in for none, so that finding the lowest mark needs no
  // test for none (a position written past the count is not used).
  constexpr StopMarks kTop = StopMarks{1} << (kWordBits - 1);
  for (std::size_t i = 0; i < 2; ++i) {
    at[i] =
        static_cast<StopPosition>(block + static_cast<std::size_t>(std::countr_zero(marks | kTop)));
    marks &= marks - 1;
  }
  for (std::size_t i = 2; i < count; ++i) {
    at[i] =
        static_cast<StopPosition>(block + static_cast<std::size_t>(std::countr_zero(marks | kTop)));
    marks &= marks - 1;
  }
  return count;
}

// Only the marks of the first `size` bytes of a block.
[[gnu::always_inline]] inline StopMarks KeepFirst(StopMarks marks, std::size_t size) {
  return size < kStopBlock ? marks & ((StopMarks{1} << size) - 1) : marks;
}

// A byte at a time from `at` on, the CR before `at` told by `after_cr`:
// every LF right after a CR and only there, no Ctrl-Z.
bool IsWrittenFrom(const unsigned char* bytes, std::size_t at, std::size_t size, bool after_cr) {
  for (; at < size; ++at) {
    unsigned char c = bytes[at];
    if (after_cr != (c == kLf) || c == kCtrlZ) return false;
    after_cr = c == kCr;
  }
  return true;
}

// The bytes of a block that break the written form: a LF not right after a
// CR, a CR not right before a LF (the block's last CR is held to the next
// block, through `carried_cr`), a Ctrl-Z.
[[gnu::always_inline]] inline StopMarks MarkFaults(const BlockMarks& marks, StopMarks& carried_cr) {
  StopMarks faults = (marks.lf ^ ((marks.cr << 1) | carried_cr)) | marks.ctrl_z;
  carried_cr = marks.cr >> (kStopBlock - 1);
  return faults;
}

template <BlockMarks (*Mark)(const unsigned char*)>
bool IsWrittenFormWith(const unsigned char* bytes, std::size_t size, bool after_cr) {
  StopMarks carried_cr = after_cr;
  StopMarks faults = 0;
  std::size_t at = 0;
  for (; at + kStopBlock <= size; at += kStopBlock)
    faults |= MarkFaults(Mark(bytes + at), carried_cr);
  return faults == 0 && IsWrittenFrom(bytes, at, size, carried_cr != 0);
}

}  // namespace

std::size_t ListStopsPortable(const unsigned char* bytes, std::size_t size, bool after_cr,
                              StopPosition* at) {
  std::size_t count = 0;
  StopMarks carried_cr = after_cr;
  for (std::size_t block = 0; block < size; block += kStopBlock) {
    StopMarks ends =
        KeepFirst(MarkLineEnds(MarkBlockPortable(bytes + block), carried_cr), size - block);
    count += PutStops(ends, CountMarks(ends), block, at + count);
  }
  return count;
}

bool IsWrittenFormPortable(const unsigned char* bytes, std::size_t size, bool after_cr) {
  return IsWrittenFormWith<MarkBlockPortable>(bytes, size, after_cr);
}

#if defined(__SSE2__)

namespace {

constexpr std::size_t kVector = 16;

unsigned MaskOf(__m128i chunk, unsigned char c) {
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(static_cast<char>(c)))));
}

}  // namespace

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

namespace {

__m128i Equal(__m128i chunk, unsigned char c) {
  return _mm_cmpeq_epi8(chunk, _mm_set1_epi8(static_cast<char>(c)));
}

BlockMarks MarkBlockSse2(const unsigned char* bytes) {
  static_assert(kStopBlock % kVector == 0, "a block is whole vectors");
  BlockMarks marks;
  for (std::size_t at = 0; at < kStopBlock; at += kVector) {
    __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    marks.cr |= static_cast<StopMarks>(MaskOf(chunk, kCr)) << at;
    marks.lf |= static_cast<StopMarks>(MaskOf(chunk, kLf)) << at;
    marks.ctrl_z |= static_cast<StopMarks>(MaskOf(chunk, kCtrlZ)) << at;
  }
  return marks;
}

// The bytes of a chunk that follow a CR, given its CRs: the first one's CR
// is the last byte of the chunk before, which `carried_cr` holds, and which
// then takes this chunk's.
__m128i MarkAfterCr(__m128i cr, __m128i& carried_cr) {
  __m128i after_cr = _mm_or_si128(_mm_slli_si128(cr, 1), _mm_srli_si128(carried_cr, 15));
  carried_cr = cr;
  return after_cr;
}

// A block's line ends and their number, found in the vectors: the LF of a
// CR LF is dropped before the marks are gathered, one gathering a chunk, and
// the ends are counted by sums of bytes, which every x86-64 has (the bit
// count it may lack costs more as bit tricks).
struct BlockEnds {
  StopMarks marks = 0;
  unsigned count = 0;
};

BlockEnds MarkBlockEndsSse2(const unsigned char* bytes, __m128i& carried_cr) {
  BlockEnds ends;
  __m128i sum = _mm_setzero_si128();
  for (std::size_t at = 0; at < kStopBlock; at += kVector) {
    __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    __m128i cr = Equal(chunk, kCr);
    __m128i lf = _mm_andnot_si128(MarkAfterCr(cr, carried_cr), Equal(chunk, kLf));
    __m128i end = _mm_or_si128(_mm_or_si128(cr, lf), Equal(chunk, kCtrlZ));
    ends.marks |= static_cast<StopMarks>(static_cast<unsigned>(_mm_movemask_epi8(end))) << at;
    sum = _mm_sub_epi8(sum, end);
  }
  __m128i sums = _mm_sad_epu8(sum, _mm_setzero_si128());
  ends.count =
      static_cast<unsigned>(_mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
  return ends;
}

}  // namespace

std::size_t ListStops(const unsigned char* bytes, std::size_t size, bool after_cr,
                      StopPosition* at) {
  std::size_t count = 0;
  __m128i carried_cr = after_cr ? _mm_set1_epi8(-1) : _mm_setzero_si128();
  for (std::size_t block = 0; block < size; block += kStopBlock) {
    BlockEnds ends = MarkBlockEndsSse2(bytes + block, carried_cr);
    if (size - block < kStopBlock) {
      ends.marks = KeepFirst(ends.marks, size - block);
      ends.count = CountMarks(ends.marks);
    }
    count += PutStops(ends.marks, ends.count, block, at + count);
  }
  return count;
}

bool IsWrittenForm(const unsigned char* bytes, std::size_t size, bool after_cr) {
  return IsWrittenFormWith<MarkBlockSse2>(bytes, size, after_cr);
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

std::size_t ListStops(const unsigned char* bytes, std::size_t size, bool after_cr,
                      StopPosition* at) {
  return ListStopsPortable(bytes, size, after_cr, at);
}

bool IsWrittenForm(const unsigned char* bytes, std::size_t size, bool after_cr) {
  return IsWrittenFormPortable(bytes, size, after_cr);
}

std::size_t FindLineStop(const unsigned char* bytes, std::size_t size) {
  return FindLineStopPortable(bytes, size);
}

std::size_t MeasureCrLfLines(const unsigned char* bytes, std::size_t size) {
  return MeasureCrLfLinesPortable(bytes, size);
}

#endif

}  // namespace mw
