// Text files: lines end at CR LF, a lone CR or (but on DOS) a lone LF; a
// Ctrl-Z ends the file; written lines end in CR LF. Buffered both ways.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/byte_file.h"
#include "platform/file_system.h"
#include "platform/host_constants.h"
#include "platform/line_scan.h"
#include "platform/text.h"

namespace mw {

// Each text file's buffer (kTextFileBuffer), where it starts
// (kTextFileAlignment) and whether a LF with no CR before it ends a line
// (kLoneLfEndsLine) are the host's own: platform/host_constants.h.
// Bytes past the buffer that line copies may touch: they move whole pieces
// and let the last one run over.
inline constexpr std::size_t kTextFileSlack = 128;

struct TextFile {
  // The file itself, through `buffer`: the window of the buffer in use, the
  // end, the failures, the write-back.
  ByteFile io;
  bool skip_lf = false;  // a CR ended the last line; a LF right after it belongs to it
  alignas(kTextFileAlignment) unsigned char buffer[kTextFileBuffer + kTextFileSlack];
};

// The program's text files. No program holds more than three open at once,
// and each use closes what it opened before the next one opens, so all share
// these three: the staging all of them, the rewrite the first two, the
// configuration one. The memory is the same whichever ran.
enum class TextSlot : unsigned char { kInput, kOutput, kSecondOutput };
TextFile& SharedTextFile(TextSlot slot);

[[nodiscard]] bool OpenTextForReading(TextFile& file, std::string_view name);
// Only a plain file of this user, reached without a link (see
// OpenOwnFileForReading).
[[nodiscard]] bool OpenOwnTextForReading(TextFile& file, std::string_view name);
// Takes a file opened some other way for reading.
void AttachTextForReading(TextFile& file, FileHandle handle);
[[nodiscard]] bool CreateTextForWriting(TextFile& file, std::string_view name,
                                        FileCreate mode = FileCreate::kShared);
// Takes a file made some other way (a new temporary file, say) for writing.
// A durable file is going to be synced when complete.
void AttachTextForWriting(TextFile& file, FileHandle handle, bool durable = false);

// True before a Ctrl-Z and at the end.
[[nodiscard]] bool AtEndOfFile(TextFile& file);
// True before a line end, before a Ctrl-Z and at the end.
[[nodiscard]] bool AtEndOfLine(TextFile& file);
// The next byte as it stands, line ends included; 26 at the end of the file.
unsigned char ReadCharacter(TextFile& file);

// The next piece of the current line, without its end, viewing the file's
// buffer until the next read. `line_ended` tells that the piece is the last of
// its line; the line end has then been taken. Lines of any length stream
// through in pieces.
std::string_view ReadLinePiece(TextFile& file, bool& line_ended);
// Skips to the start of the next line.
void SkipLine(TextFile& file);

// Reads a line, keeping at most `capacity` bytes and skipping the rest.
std::size_t ReadLineInto(TextFile& file, char* out, std::size_t capacity);
template <std::size_t N>
void ReadTextLine(TextFile& file, Text<N>& line) {
  line.length = ReadLineInto(file, line.bytes, N);
  line.bytes[line.length] = '\0';
}

// Copies every line to `out`, each without its first `skip` bytes and ended
// by CR LF, streaming lines of any length; also each whole line to `whole`
// when given. Gives false when a read or a write failed.
[[nodiscard]] bool CopyTextLines(TextFile& in, TextFile& out, std::size_t skip,
                                 TextFile* whole = nullptr);

// Through the buffer, which goes out whole when full.
[[nodiscard]] inline bool WriteTextTo(TextFile& file, std::string_view text) {
  return PutBytes(file.io, text.data(), text.size());
}
// Writes out what a file being written holds in its buffer, as a full buffer
// goes out; a durable file has the disk start on every 8 MiB.
[[nodiscard]] inline bool WriteOutBuffer(TextFile& file) {
  return FlushBytes(file.io);
}
[[nodiscard]] bool WriteCharacterTo(TextFile& file, char c);
[[nodiscard]] bool WriteLineEnd(TextFile& file);
// Writes out the buffer and makes the file durable.
[[nodiscard]] inline bool SyncTextFile(TextFile& file) {
  return SyncByteFile(file.io);
}
// Gives false when anything since the open failed, the close included.
[[nodiscard]] inline bool CloseTextFile(TextFile& file) {
  return CloseByteFile(file.io);
}

}  // namespace mw
