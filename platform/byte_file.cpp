#include "platform/byte_file.h"

#include <cstring>

namespace mw {

// Field by field: DOS counts the bytes of a whole new ByteFile copied in.
void TakeForReading(ByteFile& file, FileHandle handle, unsigned char* buffer, std::size_t size) {
  file.handle = handle;
  file.buffer = buffer;
  file.size = size;
  file.start = file.end = file.write_back_step = file.unsynced = 0;
  file.writing = file.ended = file.failed = false;
}

std::size_t ReadInto(ByteFile& file, void* into, std::size_t size) {
  if (file.ended) return 0;
  long long got = ReadBytes(file.handle, into, size);
  if (got < 0) file.failed = true;
  if (got <= 0) {
    file.ended = true;
    return 0;
  }
  return static_cast<std::size_t>(got);
}

std::size_t FillBuffer(ByteFile& file, std::size_t most) {
  file.start = 0;
  file.end = ReadInto(file, file.buffer, most < file.size ? most : file.size);
  return file.end;
}

bool WriteFrom(ByteFile& file, const void* bytes, std::size_t size) {
  if (file.failed || size == 0) return !file.failed;
  if (!WriteBytes(file.handle, bytes, size)) {
    file.failed = true;
    return false;
  }
  file.unsynced += size;
  if (file.write_back_step != 0 && file.unsynced >= file.write_back_step) {
    StartWriteBack(file.handle);
    file.unsynced = 0;
  }
  return true;
}

// Called, never copied into its callers: DOS counts every byte, and the
// text files' line copies call it only for a run of lines or at a buffer's
// end.
[[gnu::noinline]] bool PutBytes(ByteFile& file, const void* bytes, std::size_t size) {
  if (file.size == 0) return WriteFrom(file, bytes, size);
  if (file.failed) return false;
  const auto* from = static_cast<const unsigned char*>(bytes);
  while (size > 0) {
    std::size_t room = file.size - file.end;
    std::size_t count = size < room ? size : room;
    std::memcpy(file.buffer + file.end, from, count);
    file.end += count;
    from += count;
    size -= count;
    if (file.end == file.size && !FlushBytes(file)) return false;
  }
  return true;
}

bool FlushBytes(ByteFile& file) {
  bool written = WriteFrom(file, file.buffer, file.end);
  file.end = 0;
  return written;
}

bool SyncByteFile(ByteFile& file) {
  // A file being read has nothing to make durable.
  if (file.writing && FlushBytes(file) && !SyncFile(file.handle)) file.failed = true;
  return !file.failed;
}

bool CloseByteFile(ByteFile& file) {
  // A failed write stays in `failed`, which the close gives.
  if (file.writing) (void)FlushBytes(file);
  return CloseFile(file.handle) && !file.failed;
}

}  // namespace mw
