#include "pgp/file_pieces.h"

#include "pgp/pgp_job.h"
#include "pgp/pgp_line_ends.h"

namespace mw::pgp {
namespace {

// The bytes read, into a file of its own. Pieces come as large as the
// reading's buffer, and are written as they come.
bool TakeIntoFile(void* context, const char* bytes, std::size_t size) {
  return PutBytes(*static_cast<ByteFile*>(context), bytes, size);
}

// Stops at the first Ctrl-Z, which is no part of the text.
bool CopyDosText(void* context, const char* bytes, std::size_t size) {
  const std::size_t text = MeasureDosText(bytes, size);
  return TakeIntoFile(context, bytes, text) && text == size;
}

// Stops the reading at the first Ctrl-Z.
bool FindCtrlZ(void* context, const char* bytes, std::size_t size) {
  const bool found = MeasureDosText(bytes, size) < size;
  *static_cast<bool*>(context) = found;
  return !found;
}

bool TakeArmor(void* context, const char* bytes, std::size_t size) {
  FeedArmor(*static_cast<ArmorSplitter*>(context), bytes, size);
  return true;
}

// Copies a piece of `reader` into a new private file beside `beside`; the
// copy is wiped again if it is not whole.
bool CopyBeside(std::string_view beside, Text<kTextMax>& copy, FileReader& reader,
                std::uint64_t begin, std::uint64_t end,
                bool (*take)(void*, const char*, std::size_t)) {
  FileHandle made;
  if (!CreateTemporaryBeside(beside, made, copy)) return false;
  ByteFile to;
  TakeForWriting(to, made);
  bool copied = ReadPiece(reader, begin, end, {&to, take});
  copied = CloseByteFile(to) && copied;
  if (!copied) WipeCopy(View(copy));
  return copied;
}

}  // namespace

bool ReadPiece(FileReader& reader, std::uint64_t begin, std::uint64_t end, PieceSink sink) {
  static unsigned char buffer[256 * 1024];
  // Never past `end`, so that the buffer holds nothing for the next piece,
  // and serves every reader; a failure ends the piece.
  ByteFile file;
  TakeForReading(file, reader.file, buffer, sizeof buffer);
  while (reader.at < end) {
    const std::uint64_t want = end - reader.at;
    const std::size_t most = want < sizeof buffer ? static_cast<std::size_t>(want) : sizeof buffer;
    const std::size_t got = FillBuffer(file, most);
    if (got == 0) return !file.failed && end == kToTheEnd;
    const auto count = static_cast<std::uint64_t>(got);
    const std::uint64_t from = begin > reader.at ? begin - reader.at : 0;
    reader.at += count;
    if (from >= count) continue;
    const auto skip = static_cast<std::size_t>(from);
    const char* bytes = reinterpret_cast<const char*>(buffer);
    if (!sink.take(sink.context, bytes + skip, got - skip)) return true;
  }
  return true;
}

bool TakeDosText(std::string_view from, std::string_view beside, Text<kTextMax>& text,
                 bool& copied) {
  copied = false;
  FileReader reader;
  if (!OpenFileForReading(from, reader.file)) return false;
  // One look for a Ctrl-Z first: most texts have none, and gpg reads them
  // where they are rather than through a copy written and wiped again.
  bool ctrl_z = false;
  bool read = ReadPiece(reader, 0, kToTheEnd, {&ctrl_z, FindCtrlZ});
  if (read && !ctrl_z) {
    CloseAfterReading(reader.file);
    return Assign(text, from);
  }
  CloseAfterReading(reader.file);
  if (!read) return false;
  FileReader again;
  if (!OpenFileForReading(from, again.file)) return false;
  copied = CopyBeside(beside, text, again, 0, kToTheEnd, CopyDosText);
  CloseAfterReading(again.file);
  return copied;
}

bool SplitArmor(std::string_view path, ArmorSplitter& splitter) {
  splitter = ArmorSplitter{};
  FileReader reader;
  if (!OpenFileForReading(path, reader.file)) return false;
  const bool read = ReadPiece(reader, 0, kToTheEnd, {&splitter, TakeArmor});
  FinishArmor(splitter);
  CloseAfterReading(reader.file);
  return read;
}

bool CopyBlock(FileReader& reader, const ArmorBlock& block, std::string_view beside,
               Text<kTextMax>& copy) {
  return CopyBeside(beside, copy, reader, block.begin, block.end, TakeIntoFile);
}

void AppendBytes(JoinedFile& joined, std::string_view bytes) {
  if (bytes.empty() || !PutBytes(joined.file, bytes.data(), bytes.size())) return;
  joined.size += bytes.size();
  joined.last = bytes.back();
}

void OverwriteJoined(JoinedFile& joined, std::uint64_t offset, std::string_view bytes) {
  ByteFile& file = joined.file;
  if (!FlushBytes(file) || !OverwriteBytes(file.handle, offset, bytes.data(), bytes.size())) {
    file.failed = true;
  }
}

}  // namespace mw::pgp
