#include "pgp/mark_guard.h"

#include <cstring>

#include "platform/text.h"

namespace mw::pgp {
namespace {

enum Phase : unsigned char { kBlanks, kDashes, kGap, kWord };
enum class Look : unsigned char { kUndecided, kMark, kText };

constexpr std::string_view kWordLetters = "pgp";
constexpr unsigned char kDashesNeeded = 2;

[[nodiscard]] bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// The next byte of a line's start; `guard` remembers how far it reads
// like a mark.
[[nodiscard]] Look Judge(MarkGuard& guard, char c) {
  switch (guard.phase) {
    case kBlanks:
      if (IsBlank(c)) return Look::kUndecided;
      if (c != '-') return Look::kText;
      guard.phase = kDashes;
      guard.count = 1;
      return Look::kUndecided;
    case kDashes:
      if (c == '-') {
        if (guard.count < kDashesNeeded) ++guard.count;
        return Look::kUndecided;
      }
      if (guard.count < kDashesNeeded) return Look::kText;
      guard.phase = kGap;
      [[fallthrough]];
    case kGap:
      if (IsBlank(c)) return Look::kUndecided;
      guard.phase = kWord;
      guard.count = 0;
      [[fallthrough]];
    default:
      if (LowerAscii(c) != kWordLetters[guard.count]) return Look::kText;
      return ++guard.count == kWordLetters.size() ? Look::kMark : Look::kUndecided;
  }
}

[[nodiscard]] bool Pass(CrLfSink sink, const char* bytes, std::size_t size) {
  return size == 0 || sink.take(sink.context, bytes, size);
}

// Hands on the held start of the line, flagged where it reads like a mark.
[[nodiscard]] bool Release(MarkGuard& guard, bool mark, CrLfSink sink) {
  const bool passed = (!mark || Pass(sink, kMarkFlag.data(), kMarkFlag.size())) &&
                      Pass(sink, guard.held, guard.held_count);
  guard.at_line_start = guard.held_count > 0 && guard.held[guard.held_count - 1] == '\n';
  guard.held_count = 0;
  guard.phase = kBlanks;
  guard.count = 0;
  return passed;
}

}  // namespace

bool GuardMarks(MarkGuard& guard, const char* bytes, std::size_t size, CrLfSink sink) {
  std::size_t at = 0;
  std::size_t span = 0;  // the first byte not yet handed on
  while (at < size) {
    if (!guard.at_line_start) {
      const void* line_end = std::memchr(bytes + at, '\n', size - at);
      if (line_end == nullptr) break;
      at = static_cast<std::size_t>(static_cast<const char*>(line_end) - bytes) + 1;
      guard.at_line_start = true;
      continue;
    }
    if (!Pass(sink, bytes + span, at - span)) return false;
    while (at < size && guard.at_line_start) {
      const char c = bytes[at++];
      guard.held[guard.held_count++] = c;
      Look look = c == '\n' || c == '\r' ? Look::kText : Judge(guard, c);
      if (look == Look::kUndecided && guard.held_count == kMarkHeadMax) look = Look::kText;
      if (look == Look::kUndecided) continue;
      if (!Release(guard, look == Look::kMark, sink)) return false;
    }
    span = at;
  }
  return Pass(sink, bytes + span, size - span);
}

bool FinishMarks(MarkGuard& guard, CrLfSink sink) {
  if (guard.held_count == 0) return true;
  return Release(guard, false, sink);
}

}  // namespace mw::pgp
