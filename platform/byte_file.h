// What every buffered file of the programs does at the file itself, whatever
// its buffer: the text files, mailwax-mm's copies of a letter. Reads that
// note the end and a failure; writes that, once one failed, write nothing
// more; a durable file's disk asked to start along the way; a close that
// tells whether anything failed since the file was taken.
#pragma once

#include <cstddef>

#include "platform/file_system.h"

namespace mw {

struct ByteFile {
  FileHandle handle;
  bool ended = false;    // a read found the end, or failed
  bool failed = false;   // a read or a write failed since the file was taken
  bool durable = false;  // going to be synced: the disk may start early
  std::size_t unsynced = 0;
};

// Takes a file opened for reading or writing.
inline void TakeByteFile(ByteFile& file, FileHandle handle, bool durable = false) {
  file = ByteFile{handle, false, false, durable, 0};
}
// Reads up to `size` bytes into `into`: how many came, 0 at the end or on a
// failure (both noted).
[[nodiscard]] std::size_t ReadInto(ByteFile& file, void* into, std::size_t size);
// Writes every byte, unless a write failed before; a durable file has the
// disk start on every 8 MiB. False once any write failed.
[[nodiscard]] bool WriteFrom(ByteFile& file, const void* bytes, std::size_t size);
// Makes what was written durable; false once anything failed.
[[nodiscard]] bool SyncByteFile(ByteFile& file);
// Closes it; false when anything failed since it was taken, the close too.
[[nodiscard]] inline bool CloseByteFile(ByteFile& file) {
  return CloseFile(file.handle) && !file.failed;
}

}  // namespace mw
