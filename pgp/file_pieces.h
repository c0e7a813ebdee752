// Pieces of files copied for gpg and back: FILE's text without what follows
// a Ctrl-Z, one armored block at a time, a block's output onto the others.
// One read loop lies under every copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pgp/pgp_armor.h"
#include "platform/byte_file.h"
#include "platform/file_system.h"
#include "platform/text.h"

namespace mw::pgp {

// A file read front to back, one piece after the other.
struct FileReader {
  FileHandle file;
  std::uint64_t at = 0;  // the offset of the next byte read
};

// Takes the bytes of a piece as they are read; false stops the reading.
struct PieceSink {
  void* context = nullptr;
  bool (*take)(void* context, const char* bytes, std::size_t size) = nullptr;
};

inline constexpr std::uint64_t kToTheEnd = UINT64_MAX;

// Reads on from where `reader` stands to `end` (or the file's end, with
// kToTheEnd) and hands `sink` what lies from `begin` on. False when the
// file could not be read, or ended before `end`.
[[nodiscard]] bool ReadPiece(FileReader& reader, std::uint64_t begin, std::uint64_t end,
                             PieceSink sink);

// A DOS text ends at its first Ctrl-Z, which is no part of what is signed.
// `text` names what gpg is to read: `from` itself when it holds no Ctrl-Z,
// else a private copy of its text beside `beside` (`copied` tells which).
[[nodiscard]] bool TakeDosText(std::string_view from, std::string_view beside, Text<kTextMax>& text,
                               bool& copied);

// Finds the armored blocks of a file; false when it cannot be read.
[[nodiscard]] bool SplitArmor(std::string_view path, ArmorSplitter& splitter);

// One block, read on from `reader`, into a private file of its own beside
// `beside`, for gpg to read.
[[nodiscard]] bool CopyBlock(FileReader& reader, const ArmorBlock& block, std::string_view beside,
                             Text<kTextMax>& copy);

// Outputs joined one after the other into one file, never two on a line.
struct JoinedFile {
  ByteFile file;           // gpg's outputs and the front's marks, through one buffer
  std::uint64_t size = 0;  // what it holds, what waits in the buffer included
  bool any = false;        // an output was kept
  char last = '\n';        // the last byte
};
// Appends bytes of the front's own (a line end, a mark). A failed write
// stays in the file, which its close gives.
void AppendBytes(JoinedFile& joined, std::string_view bytes);
// Writes bytes of the front's own over as many it wrote before, at `offset`.
void OverwriteJoined(JoinedFile& joined, std::uint64_t offset, std::string_view bytes);

}  // namespace mw::pgp
