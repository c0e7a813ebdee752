#include "pgp/file_pieces.h"

#include "pgp/pgp_job.h"
#include "pgp/pgp_line_ends.h"
#include "platform/byte_file.h"

namespace mw::pgp {
namespace {

// A piece is copied into a JoinedFile of its own.
bool Write(JoinedFile& copy, const char* bytes, std::size_t size) {
  AppendBytes(copy, std::string_view(bytes, size));
  return !copy.failed;
}

bool TakeIntoFile(void* context, const char* bytes, std::size_t size) {
  return Write(*static_cast<JoinedFile*>(context), bytes, size);
}

// Stops at the first Ctrl-Z, which is no part of the text.
bool CopyDosText(void* context, const char* bytes, std::size_t size) {
  const std::size_t text = MeasureDosText(bytes, size);
  return Write(*static_cast<JoinedFile*>(context), bytes, text) && text == size;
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
  JoinedFile to;
  if (!CreateTemporaryBeside(beside, to.file, copy)) return false;
  bool copied = ReadPiece(reader, begin, end, {&to, take}) && !to.failed;
  copied = CloseFile(to.file) && copied;
  if (!copied) WipeCopy(View(copy));
  return copied;
}

}  // namespace

bool ReadPiece(FileReader& reader, std::uint64_t begin, std::uint64_t end, PieceSink sink) {
  static char buffer[256 * 1024];
  // Read as every buffered file reads; a failure ends the piece.
  ByteFile file;
  TakeByteFile(file, reader.file);
  while (reader.at < end) {
    const std::uint64_t want = end - reader.at;
    const std::size_t size = want < sizeof buffer ? static_cast<std::size_t>(want) : sizeof buffer;
    const std::size_t got = ReadInto(file, buffer, size);
    if (got == 0) return !file.failed && end == kToTheEnd;
    const auto count = static_cast<std::uint64_t>(got);
    const std::uint64_t from = begin > reader.at ? begin - reader.at : 0;
    reader.at += count;
    if (from >= count) continue;
    const auto skip = static_cast<std::size_t>(from);
    if (!sink.take(sink.context, buffer + skip, got - skip)) return true;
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
  if (bytes.empty()) return;
  joined.failed = !WriteBytes(joined.file, bytes.data(), bytes.size()) || joined.failed;
  joined.size += bytes.size();
  joined.last = bytes.back();
}

void OverwriteJoined(JoinedFile& joined, std::uint64_t offset, std::string_view bytes) {
  joined.failed = !OverwriteBytes(joined.file, offset, bytes.data(), bytes.size()) || joined.failed;
}

}  // namespace mw::pgp
