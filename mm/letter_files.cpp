#include "mm/letter_files.h"

#include <cstring>

#include "mm/quote_reshaper.h"
#include "platform/file_system.h"

namespace mw::mm {
namespace {

constexpr std::size_t kChunk = 64 * 1024;

// A file written through a buffer; a failure is kept until the close.
struct ByteOut {
  FileHandle file;
  bool failed = false;
  std::size_t used = 0;
  char bytes[kChunk];
};

struct ByteIn {
  FileHandle file;
  std::size_t used = 0;
  std::size_t at = 0;
  bool failed = false;
  char bytes[kChunk];
};

// The letter is small; the buffers stay off the stack all the same.
ByteIn g_in;
ByteIn g_other;
ByteOut g_copy;
ByteOut g_given;

bool Flush(ByteOut& out) {
  if (out.used > 0 && !out.failed) out.failed = !WriteBytes(out.file, out.bytes, out.used);
  out.used = 0;
  return !out.failed;
}

void Put(ByteOut& out, std::string_view bytes) {
  while (!bytes.empty()) {
    if (out.used == kChunk) Flush(out);
    std::size_t room = kChunk - out.used;
    std::size_t count = bytes.size() < room ? bytes.size() : room;
    std::memcpy(out.bytes + out.used, bytes.data(), count);
    out.used += count;
    bytes.remove_prefix(count);
  }
}

bool Create(ByteOut& out, std::string_view name, FileCreate mode) {
  out.failed = false;
  out.used = 0;
  return CreateNewFile(name, mode, out.file);
}

// Writes out and closes, making it durable first where asked; true when all
// of it got there. The private folder's copies live only for the run, so only
// what goes back into MultiMail's folder is synced.
bool Finish(ByteOut& out, bool durable = false) {
  bool written = Flush(out) && (!durable || SyncFile(out.file));
  return CloseFile(out.file) && written;
}

void Attach(ByteIn& in) {
  in.used = 0;
  in.at = 0;
  in.failed = false;
}

// The next byte, or false at the end or on a failed read.
bool Take(ByteIn& in, char& c) {
  if (in.at == in.used) {
    long long got = ReadBytes(in.file, in.bytes, kChunk);
    in.failed = got < 0;
    if (got <= 0) return false;
    in.used = static_cast<std::size_t>(got);
    in.at = 0;
  }
  c = in.bytes[in.at++];
  return true;
}

void PutBoth(std::string_view bytes) {
  Put(g_copy, bytes);
  Put(g_given, bytes);
}

// A line's first bytes go through the reshaper; what follows them in a long
// line is copied as it stands.
struct LineHead {
  char bytes[kLineHeadMax];
  std::size_t length = 0;
  bool passing = false;  // the head of this line is out: copy to its end
};

void PutShaped(QuoteShape& shape, std::string_view text) {
  ShapedLine shaped = ReshapeLine(shape, text);
  PutBoth(View(shaped.prefix));
  PutBoth(Slice(text, shaped.keep_from));
}

// A line's CR before its LF is no part of what the reshaper looks at.
void EndLine(QuoteShape& shape, LineHead& head) {
  std::string_view text(head.bytes, head.length);
  bool cr = !text.empty() && text.back() == '\r';
  if (cr) text.remove_suffix(1);
  PutShaped(shape, text);
  PutBoth(cr ? "\r\n" : "\n");
}

void CopyShaped(ByteIn& in) {
  static QuoteShape shape;
  static LineHead head;
  shape = {};
  head = {};
  char c = 0;
  while (Take(in, c)) {
    if (head.passing) {
      PutBoth(std::string_view(&c, 1));
      head.passing = c != '\n';
      continue;
    }
    if (c == '\n') {
      EndLine(shape, head);
      head.length = 0;
      continue;
    }
    head.bytes[head.length++] = c;
    if (head.length == kLineHeadMax) {
      PutShaped(shape, std::string_view(head.bytes, head.length));
      head.length = 0;
      head.passing = true;
    }
  }
  if (head.length > 0) PutShaped(shape, std::string_view(head.bytes, head.length));
}

}  // namespace

LetterCopy CopyLetterIn(std::string_view letter, std::string_view copy, std::string_view given) {
  Attach(g_in);
  RegularOpen opened = OpenRegularFile(letter, g_in.file);
  if (opened == RegularOpen::kNotRegular) return LetterCopy::kNotRegular;
  if (opened == RegularOpen::kFailed) return LetterCopy::kFailed;
  bool made = Create(g_copy, copy, FileCreate::kPrivate);
  made = made && Create(g_given, given, FileCreate::kPrivate);
  if (made && opened == RegularOpen::kOpened) CopyShaped(g_in);
  bool read_whole = !g_in.failed;
  if (opened == RegularOpen::kOpened) CloseFile(g_in.file);
  if (!made) {
    if (g_copy.file.native >= 0) CloseFile(g_copy.file);
    return LetterCopy::kFailed;
  }
  bool written = Finish(g_copy);
  written = Finish(g_given) && written;
  return written && read_whole ? LetterCopy::kCopied : LetterCopy::kFailed;
}

bool HoldSameBytes(std::string_view first, std::string_view second) {
  Attach(g_in);
  Attach(g_other);
  if (OpenRegularFile(first, g_in.file) != RegularOpen::kOpened) return false;
  if (OpenRegularFile(second, g_other.file) != RegularOpen::kOpened) {
    CloseFile(g_in.file);
    return false;
  }
  bool same = true;
  for (;;) {
    char a = 0;
    char b = 0;
    bool more_a = Take(g_in, a);
    bool more_b = Take(g_other, b);
    if (more_a != more_b || a != b) same = false;
    if (!same || !more_a) break;
  }
  same = same && !g_in.failed && !g_other.failed;
  CloseFile(g_in.file);
  CloseFile(g_other.file);
  return same;
}

bool WriteWithLfEnds(std::string_view from, std::string_view to, std::string_view mode_of) {
  Attach(g_in);
  if (OpenRegularFile(from, g_in.file) != RegularOpen::kOpened) return false;
  if (!Create(g_copy, to, FileCreate::kPrivate)) {
    CloseFile(g_in.file);
    return false;
  }
  if (FileExists(mode_of)) CopyFileMode(mode_of, g_copy.file);
  bool after_cr = false;
  char c = 0;
  while (Take(g_in, c)) {
    if (c == '\n' && after_cr) {
      after_cr = false;
      continue;
    }
    after_cr = c == '\r';
    Put(g_copy, after_cr ? std::string_view("\n") : std::string_view(&c, 1));
  }
  bool read_whole = !g_in.failed;
  CloseFile(g_in.file);
  return Finish(g_copy, true) && read_whole;
}

bool CopyFileBytes(std::string_view from, std::string_view to) {
  Attach(g_in);
  // The user's own settings: a link to them is the user's choice.
  if (!OpenFileForReading(from, g_in.file)) return false;
  if (!Create(g_copy, to, FileCreate::kPrivate)) {
    CloseFile(g_in.file);
    return false;
  }
  char c = 0;
  while (Take(g_in, c)) Put(g_copy, std::string_view(&c, 1));
  bool read_whole = !g_in.failed;
  CloseFile(g_in.file);
  return Finish(g_copy) && read_whole;
}

}  // namespace mw::mm
