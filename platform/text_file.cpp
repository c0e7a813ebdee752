#include "platform/text_file.h"

#include <cstring>

#include "platform/line_scan.h"

namespace mw {
namespace {

// On DOS all zeroed data of this file lies above the stack, in room a child
// program gets while it runs (platform/dos.ld): only what holds nothing
// across a child belongs here.
TextFile g_shared_files[3];

constexpr std::size_t kPage = 4096;
// How much a durable file takes before the disk is asked to start on it.
constexpr std::size_t kWriteBackStep = 8u << 20;
static_assert(kTextFileBuffer % kPage == 0, "buffers hold whole pages");

// Makes sure unread bytes are in the buffer unless the file has ended; also
// drops the LF that completes a CR line end.
void Fill(TextFile& file) {
  for (;;) {
    if (file.io.start == file.io.end && !file.io.ended) {
      if (FillBuffer(file.io, kTextFileBuffer) == 0) {
        file.skip_lf = false;
        return;
      }
    }
    if (file.io.start == file.io.end) return;
    if (file.skip_lf) {
      file.skip_lf = false;
      if (file.buffer[file.io.start] == kLf) {
        ++file.io.start;
        continue;
      }
    }
    return;
  }
}

// Position of the first CR, LF or Ctrl-Z at or after start, or end.
std::size_t NextStop(const TextFile& file) {
  return file.io.start + FindLineStop(file.buffer + file.io.start, file.io.end - file.io.start);
}

// Copies a line in one fixed 128-byte move, which nearly every line of mail
// fits, so no branch depends on each line's length; longer lines are copied
// as they are. It may read and write up to 127 bytes past the end; both sides
// are text-file buffers, whose slack takes that.
constexpr std::size_t kShortLine = 128;
static_assert(kTextFileSlack >= kShortLine, "the line copy runs over by up to 127 bytes");
[[gnu::always_inline]] inline void CopyLine(unsigned char* to, const unsigned char* from,
                                            std::size_t size) {
  if (size <= kShortLine) {
    std::memcpy(to, from, kShortLine);
  } else {
    std::memcpy(to, from, size);
  }
}

// Where the stops of the window being walked stand. A listing reads on to
// the end of the block that holds a window's last byte.
StopPosition g_stops[kStopListRoom];
static_assert(kTextFileSlack >= kStopBlock - 1, "a window's last block is readable");

// An output's buffer filled a line at a time, its place kept in a local while
// a window of lines is copied, where the compiler need not fear that writing
// a line moves the input.
struct LineSink {
  TextFile* file = nullptr;
  unsigned char* to = nullptr;
};

[[gnu::always_inline]] inline LineSink OpenSink(TextFile* file) {
  return {file, file == nullptr ? nullptr : file->buffer + file->io.end};
}

[[gnu::always_inline]] inline void CloseSink(LineSink& sink) {
  if (sink.file != nullptr)
    sink.file->io.end = static_cast<std::size_t>(sink.to - sink.file->buffer);
}

// Writes `size` bytes from another text file's buffer and a CR LF.
[[gnu::always_inline]] inline bool SinkLine(LineSink& sink, const unsigned char* bytes,
                                            std::size_t size) {
  if (size + 2 > static_cast<std::size_t>(sink.file->buffer + kTextFileBuffer - sink.to)) {
    // A line the buffer's room does not take fills it to its end first, as
    // every write does.
    CloseSink(sink);
    bool put =
        WriteTextTo(*sink.file, std::string_view(reinterpret_cast<const char*>(bytes), size)) &&
        WriteLineEnd(*sink.file);
    sink = OpenSink(sink.file);
    return put;
  }
  CopyLine(sink.to, bytes, size);
  sink.to[size] = kCr;
  sink.to[size + 1] = kLf;
  sink.to += size + 2;
  return true;
}

// Writes the lines from `from` to `to` of the input's buffer to the sink's
// file, through its buffer. (Writing a long run from where it stands in the
// input's buffer, to spare the copy, was measured slower than the copy.)
[[gnu::always_inline]] inline bool SinkRun(LineSink& sink, const TextFile& in, std::size_t from,
                                           std::size_t to) {
  if (from == to) return true;
  CloseSink(sink);
  bool written = WriteTextTo(
      *sink.file, std::string_view(reinterpret_cast<const char*>(in.buffer + from), to - from));
  sink = OpenSink(sink.file);
  return written;
}

// Copies the lines that stand whole in the input's buffer: to `cut` without
// their first `skip` bytes, to `kept` as they are, all ended by CR LF (either
// may be missing). Stops at a line the buffer does not hold to its end, at a
// CR that ends the buffer (its LF may come next) and at a Ctrl-Z; the caller
// goes on from there. Lines already ended by CR LF go to `kept` straight from
// the input's buffer, a run at a time; the others one at a time.
bool CopyWholeLines(TextFile& in, TextFile* kept_file, TextFile* cut_file, std::size_t skip) {
  if ((kept_file != nullptr && kept_file->io.failed) ||
      (cut_file != nullptr && cut_file->io.failed)) {
    return false;
  }
  LineSink kept = OpenSink(kept_file);
  LineSink cut = OpenSink(cut_file);
  const unsigned char* bytes = in.buffer;
  const std::size_t end = in.io.end;
  std::size_t start = in.io.start;
  std::size_t run_start = start;  // lines from here on are ended by CR LF
  std::size_t window = start;
  bool stopped = false;
  bool copied = true;
  while (copied && !stopped && window < end) {
    std::size_t size = end - window < kStopWindow ? end - window : kStopWindow;
    // A LF that ends a CR's line is not listed, so the walk never waits on
    // the text to know which stop comes next.
    bool after_cr = window > in.io.start && bytes[window - 1] == kCr;
    std::size_t count = ListStops(bytes + window, size, after_cr, g_stops);
    for (std::size_t k = 0; k < count; ++k) {
      std::size_t stop = window + g_stops[k];
      unsigned char c = bytes[stop];
      std::size_t next = stop + 1;
      bool cr_lf = false;
      if (c == kCr) {
        if (next == end) {
          stopped = true;
          break;
        }
        cr_lf = bytes[next] == kLf;
        next += cr_lf;
      } else if (c == kCtrlZ || !kLoneLfEndsLine) {
        // A LF that belongs to its line: the caller takes the line in pieces.
        stopped = true;
        break;
      }
      std::size_t length = stop - start;
      std::size_t dropped = length < skip ? length : skip;
      if (cut.file != nullptr) copied = SinkLine(cut, bytes + start + dropped, length - dropped);
      if (kept.file != nullptr && !cr_lf) {
        copied =
            copied && SinkRun(kept, in, run_start, start) && SinkLine(kept, bytes + start, length);
        run_start = next;
      }
      start = next;
      if (!copied) break;
    }
    window = window + size > start ? window + size : start;
  }
  if (copied && kept.file != nullptr) copied = SinkRun(kept, in, run_start, start);
  CloseSink(kept);
  CloseSink(cut);
  in.io.start = start;
  return copied;
}

// Moves the unfinished line at the end of the buffer to just before a page of
// it and reads more onto that page, so that a line is seldom split between
// two reads. Reads take whole pages, so the buffer then stands in its pages
// as the file does in its own: the kernel copies fastest so, and a run of
// lines written on from here is as aligned as it was read. Gives false when
// nothing more came.
bool TopUp(TextFile& in) {
  std::size_t left = in.io.end - in.io.start;
  std::size_t to = (kPage - left % kPage) % kPage;
  // A line that fills the buffer but for part of a page keeps it all.
  if (to + left == kTextFileBuffer) to = 0;
  std::memmove(in.buffer + to, in.buffer + in.io.start, left);
  in.io.start = to;
  in.io.end = to + left;
  std::size_t room = kTextFileBuffer - in.io.end;
  if (room >= kPage) room -= room % kPage;
  std::size_t got = ReadInto(in.io, in.buffer + in.io.end, room);
  in.io.end += got;
  return got > 0;
}

}  // namespace

TextFile& SharedTextFile(TextSlot slot) {
  return g_shared_files[static_cast<unsigned char>(slot)];
}

void AttachTextForReading(TextFile& file, FileHandle handle) {
  TakeForReading(file.io, handle, file.buffer, kTextFileBuffer);
  file.skip_lf = false;
}

bool OpenTextForReading(TextFile& file, std::string_view name) {
  FileHandle handle;
  bool opened = OpenFileForReading(name, handle);
  AttachTextForReading(file, handle);
  return opened;
}

bool OpenOwnTextForReading(TextFile& file, std::string_view name) {
  FileHandle handle;
  bool opened = OpenOwnFileForReading(name, handle);
  AttachTextForReading(file, handle);
  return opened;
}

bool CreateTextForWriting(TextFile& file, std::string_view name, FileCreate mode) {
  FileHandle handle;
  if (!CreateFileForWriting(name, mode, handle)) return false;
  AttachTextForWriting(file, handle);
  return true;
}

void AttachTextForWriting(TextFile& file, FileHandle handle, bool durable) {
  TakeForWriting(file.io, handle, file.buffer, kTextFileBuffer, durable ? kWriteBackStep : 0);
  file.skip_lf = false;
}

bool AtEndOfFile(TextFile& file) {
  Fill(file);
  return file.io.start == file.io.end || file.buffer[file.io.start] == kCtrlZ;
}

bool AtEndOfLine(TextFile& file) {
  Fill(file);
  if (file.io.start == file.io.end) return true;
  unsigned char c = file.buffer[file.io.start];
  return c == kCr || (c == kLf && kLoneLfEndsLine) || c == kCtrlZ;
}

unsigned char ReadCharacter(TextFile& file) {
  Fill(file);
  if (file.io.start == file.io.end) return kCtrlZ;
  // A Ctrl-Z is not passed: what follows it is not part of the file.
  if (file.buffer[file.io.start] == kCtrlZ) return kCtrlZ;
  return file.buffer[file.io.start++];
}

std::string_view ReadLinePiece(TextFile& file, bool& line_ended) {
  Fill(file);
  line_ended = true;
  if (file.io.start == file.io.end) return {};
  std::size_t from = file.io.start;
  std::size_t stop = NextStop(file);
  std::string_view piece(reinterpret_cast<const char*>(file.buffer + from), stop - from);
  if (stop == file.io.end) {
    // The line goes on past the buffer, or the file ends without a line end;
    // the next call tells which, once the piece has been used.
    file.io.start = stop;
    line_ended = false;
    return piece;
  }
  unsigned char c = file.buffer[stop];
  if (c == kLf && !kLoneLfEndsLine) {
    // A LF with no CR before it (that one Fill has dropped) is part of the line.
    file.io.start = stop + 1;
    line_ended = false;
    return std::string_view(piece.data(), piece.size() + 1);
  }
  file.io.start = stop;
  if (c == kCtrlZ) return piece;  // stays before the Ctrl-Z: the file has ended
  ++file.io.start;
  if (c == kCr) file.skip_lf = true;
  return piece;
}

void SkipLine(TextFile& file) {
  bool line_ended = false;
  while (!line_ended) ReadLinePiece(file, line_ended);
}

std::size_t ReadLineInto(TextFile& file, char* out, std::size_t capacity) {
  std::size_t length = 0;
  bool line_ended = false;
  while (!line_ended) {
    std::string_view piece = ReadLinePiece(file, line_ended);
    std::size_t room = capacity - length;
    std::size_t count = piece.size() < room ? piece.size() : room;
    // An empty piece may have no data at all, which memcpy must not be given.
    if (count > 0) std::memcpy(out + length, piece.data(), count);
    length += count;
  }
  return length;
}

bool CopyTextLines(TextFile& in, TextFile& out, std::size_t skip, TextFile* whole) {
  // With nothing to cut and no second copy, `out` takes the lines as they are.
  bool plain = skip == 0 && whole == nullptr;
  TextFile* kept = plain ? &out : whole;
  TextFile* cut = plain ? nullptr : &out;
  while (!AtEndOfFile(in)) {
    if (!CopyWholeLines(in, kept, cut, skip)) return false;
    if (AtEndOfFile(in)) break;
    if (in.io.end - in.io.start < kTextFileBuffer && !in.io.ended && TopUp(in)) continue;
    // The line the buffer does not hold whole, in pieces.
    std::size_t to_skip = skip;
    bool line_ended = false;
    while (!line_ended) {
      std::string_view piece = ReadLinePiece(in, line_ended);
      if (whole != nullptr && !WriteTextTo(*whole, piece)) return false;
      std::size_t dropped = piece.size() < to_skip ? piece.size() : to_skip;
      to_skip -= dropped;
      piece.remove_prefix(dropped);
      if (!WriteTextTo(out, piece)) return false;
    }
    if (whole != nullptr && !WriteLineEnd(*whole)) return false;
    if (!WriteLineEnd(out)) return false;
  }
  return !in.io.failed;
}

bool WriteCharacterTo(TextFile& file, char c) {
  return WriteTextTo(file, std::string_view(&c, 1));
}

bool WriteLineEnd(TextFile& file) {
  return WriteTextTo(file, "\r\n");
}

}  // namespace mw
