#include "platform/text_file.h"

#include <cstring>

namespace mw {
namespace {

constexpr unsigned char kCr = 13;
constexpr unsigned char kLf = 10;

void ResetBuffer(TextFile& file) {
  file.start = 0;
  file.end = 0;
  file.next_cr = 0;
  file.next_lf = 0;
  file.next_eof = 0;
}

bool WriteOut(TextFile& file) {
  if (file.end > 0 && !file.failed && !WriteBytes(file.handle, file.buffer, file.end)) {
    file.failed = true;
  }
  file.end = 0;
  return !file.failed;
}

// Makes sure unread bytes are in the buffer unless the file has ended; also
// drops the LF that completes a CR line end.
void Fill(TextFile& file) {
  for (;;) {
    if (file.start == file.end && !file.ended) {
      ResetBuffer(file);
      long long got = ReadBytes(file.handle, file.buffer, sizeof file.buffer);
      if (got < 0) file.failed = true;
      if (got <= 0) {
        file.ended = true;
        file.skip_lf = false;
        return;
      }
      file.end = static_cast<std::size_t>(got);
    }
    if (file.start == file.end) return;
    if (file.skip_lf) {
      file.skip_lf = false;
      if (file.buffer[file.start] == kLf) {
        ++file.start;
        continue;
      }
    }
    return;
  }
}

std::size_t NextOf(const TextFile& file, std::size_t& cached, unsigned char c) {
  if (cached < file.start || cached == 0) {
    const void* at = std::memchr(file.buffer + file.start, c, file.end - file.start);
    cached = at ? static_cast<std::size_t>(static_cast<const unsigned char*>(at) - file.buffer)
                : file.end;
    // Zero marks "not searched"; a find at zero is found again, cheaply.
  }
  return cached;
}

// Position of the first CR, LF or Ctrl-Z at or after start, or end.
std::size_t NextStop(TextFile& file) {
  std::size_t cr = NextOf(file, file.next_cr, kCr);
  std::size_t lf = NextOf(file, file.next_lf, kLf);
  std::size_t eof = NextOf(file, file.next_eof, kCtrlZ);
  std::size_t stop = cr < lf ? cr : lf;
  return stop < eof ? stop : eof;
}

}  // namespace

bool OpenTextForReading(TextFile& file, std::string_view name) {
  file.writing = false;
  file.ended = false;
  file.failed = false;
  file.skip_lf = false;
  ResetBuffer(file);
  return OpenFileForReading(name, file.handle);
}

bool CreateTextForWriting(TextFile& file, std::string_view name, FileCreate mode) {
  FileHandle handle;
  if (!CreateFileForWriting(name, mode, handle)) return false;
  AttachTextForWriting(file, handle);
  return true;
}

void AttachTextForWriting(TextFile& file, FileHandle handle) {
  file.handle = handle;
  file.writing = true;
  file.ended = false;
  file.failed = false;
  file.skip_lf = false;
  ResetBuffer(file);
}

bool AtEndOfFile(TextFile& file) {
  Fill(file);
  return file.start == file.end || file.buffer[file.start] == kCtrlZ;
}

bool AtEndOfLine(TextFile& file) {
  Fill(file);
  if (file.start == file.end) return true;
  unsigned char c = file.buffer[file.start];
  return c == kCr || c == kLf || c == kCtrlZ;
}

unsigned char ReadCharacter(TextFile& file) {
  Fill(file);
  if (file.start == file.end) return kCtrlZ;
  // A Ctrl-Z is not passed: what follows it is not part of the file.
  if (file.buffer[file.start] == kCtrlZ) return kCtrlZ;
  return file.buffer[file.start++];
}

std::string_view ReadLinePiece(TextFile& file, bool& line_ended) {
  Fill(file);
  line_ended = true;
  if (file.start == file.end) return {};
  std::size_t from = file.start;
  std::size_t stop = NextStop(file);
  std::string_view piece(reinterpret_cast<const char*>(file.buffer + from), stop - from);
  if (stop == file.end) {
    // The line goes on past the buffer, or the file ends without a line end;
    // the next call tells which, once the piece has been used.
    file.start = stop;
    line_ended = false;
    return piece;
  }
  unsigned char c = file.buffer[stop];
  file.start = stop;
  if (c == kCtrlZ) return piece;  // stays before the Ctrl-Z: the file has ended
  ++file.start;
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

bool CopyTextLines(TextFile& in, TextFile& out, std::size_t skip) {
  while (!AtEndOfFile(in)) {
    std::size_t to_skip = skip;
    bool line_ended = false;
    while (!line_ended) {
      std::string_view piece = ReadLinePiece(in, line_ended);
      std::size_t dropped = piece.size() < to_skip ? piece.size() : to_skip;
      to_skip -= dropped;
      piece.remove_prefix(dropped);
      if (!WriteTextTo(out, piece)) return false;
    }
    if (!WriteLineEnd(out)) return false;
  }
  return !in.failed;
}

bool WriteTextTo(TextFile& file, std::string_view text) {
  if (file.failed) return false;
  // An empty view may have no data at all, which memcpy must not be given.
  if (text.empty()) return true;
  if (text.size() >= sizeof file.buffer) {
    if (!WriteOut(file)) return false;
    if (!WriteBytes(file.handle, text.data(), text.size())) file.failed = true;
    return !file.failed;
  }
  if (text.size() > sizeof file.buffer - file.end && !WriteOut(file)) return false;
  std::memcpy(file.buffer + file.end, text.data(), text.size());
  file.end += text.size();
  return true;
}

bool WriteCharacterTo(TextFile& file, char c) {
  return WriteTextTo(file, std::string_view(&c, 1));
}

bool WriteLineEnd(TextFile& file) {
  return WriteTextTo(file, "\r\n");
}

bool SyncTextFile(TextFile& file) {
  // The buffer of a file being read holds no output.
  if (!file.writing) return !file.failed;
  if (!WriteOut(file)) return false;
  if (!SyncFile(file.handle)) file.failed = true;
  return !file.failed;
}

bool CloseTextFile(TextFile& file) {
  if (file.writing) WriteOut(file);
  if (!CloseFile(file.handle)) file.failed = true;
  return !file.failed;
}

}  // namespace mw
