#include "platform/text_file.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace mw {
namespace {

constexpr unsigned char kCr = 13;
constexpr unsigned char kLf = 10;

void ResetBuffer(TextFile& file) {
  file.start = 0;
  file.end = 0;
}

// How much a durable file takes before the disk is asked to start on it.
constexpr std::size_t kWriteBackStep = 8u << 20;

void NoteWritten(TextFile& file, std::size_t count) {
  file.unsynced += count;
  if (file.durable && file.unsynced >= kWriteBackStep) {
    StartWriteBack(file.handle);
    file.unsynced = 0;
  }
}

bool WriteOut(TextFile& file) {
  if (file.end > 0 && !file.failed) {
    if (WriteBytes(file.handle, file.buffer, file.end)) {
      NoteWritten(file, file.end);
    } else {
      file.failed = true;
    }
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

// High bit set in each byte of `word` that equals `c`, and only there.
std::uint64_t MarkBytes(std::uint64_t word, unsigned char c) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kLows = 0x7F7F7F7F7F7F7F7Fu;
  std::uint64_t v = word ^ (kOnes * c);
  return ~(((v & kLows) + kLows) | v | kLows);
}

// Position of the first CR, LF or Ctrl-Z at or after start, or end. Eight
// bytes at a time: lines are short, so a call per line must be cheap.
std::size_t NextStop(const TextFile& file) {
  static_assert(std::endian::native == std::endian::little, "byte order of the word scan");
  std::size_t at = file.start;
  while (at + sizeof(std::uint64_t) <= file.end) {
    std::uint64_t word;
    std::memcpy(&word, file.buffer + at, sizeof word);
    std::uint64_t marks = MarkBytes(word, kCr) | MarkBytes(word, kLf) | MarkBytes(word, kCtrlZ);
    if (marks != 0) return at + static_cast<std::size_t>(std::countr_zero(marks)) / 8;
    at += sizeof word;
  }
  while (at < file.end) {
    unsigned char c = file.buffer[at];
    if (c == kCr || c == kLf || c == kCtrlZ) break;
    ++at;
  }
  return at;
}

// How many bytes from the start form whole lines already ended by CR LF,
// with no Ctrl-Z: those copy out unchanged in one piece. Word by word: every
// LF must follow a CR and every CR come before a LF.
std::size_t MeasureCanonicalLines(const TextFile& file) {
  std::size_t at = file.start;
  std::size_t run_end = at;
  std::uint64_t carried_cr = 0;  // the last byte of the word before was a CR
  while (at + sizeof(std::uint64_t) <= file.end) {
    std::uint64_t word;
    std::memcpy(&word, file.buffer + at, sizeof word);
    std::uint64_t crs = MarkBytes(word, kCr);
    std::uint64_t lfs = MarkBytes(word, kLf);
    if (MarkBytes(word, kCtrlZ) != 0 || lfs != ((crs << 8) | (carried_cr << 7))) break;
    carried_cr = crs >> 63;
    if (lfs != 0) run_end = at + static_cast<std::size_t>(63 - std::countl_zero(lfs)) / 8 + 1;
    at += sizeof word;
  }
  return run_end - file.start;
}

}  // namespace

bool OpenTextForReading(TextFile& file, std::string_view name) {
  file.writing = false;
  file.durable = false;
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

void AttachTextForWriting(TextFile& file, FileHandle handle, bool durable) {
  file.handle = handle;
  file.writing = true;
  file.durable = durable;
  file.unsynced = 0;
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

bool CopyTextLines(TextFile& in, TextFile& out, std::size_t skip, TextFile* whole) {
  while (!AtEndOfFile(in)) {
    if (skip == 0 && whole == nullptr) {
      // Most text is in the form it is written in: no need to go line by line.
      std::size_t run = MeasureCanonicalLines(in);
      if (run > 0) {
        if (!WriteTextTo(
                out, std::string_view(reinterpret_cast<const char*>(in.buffer + in.start), run))) {
          return false;
        }
        in.start += run;
        continue;
      }
    }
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
  return !in.failed;
}

bool WriteTextTo(TextFile& file, std::string_view text) {
  if (file.failed) return false;
  // An empty view may have no data at all, which memcpy must not be given.
  if (text.empty()) return true;
  if (text.size() >= sizeof file.buffer) {
    if (!WriteOut(file)) return false;
    if (WriteBytes(file.handle, text.data(), text.size())) {
      NoteWritten(file, text.size());
    } else {
      file.failed = true;
    }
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
