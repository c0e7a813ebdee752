// The one buffered reader and writer of the programs, under the text files,
// mailwax-mm's copies of a letter and the front's outputs and copies. Each
// owner gives the buffer; a file given none is read or written a piece at a
// time, as the pieces come. Reads note the end and a failure; writes, once
// one failed, write nothing more; a durable file's disk is asked to start
// along the way; the close tells whether anything failed since the file was
// taken.
#pragma once

#include <cstddef>

#include "platform/file_system.h"

namespace mw {

struct ByteFile {
  FileHandle handle;
  unsigned char* buffer = nullptr;  // the owner's, `size` bytes of it used
  std::size_t size = 0;
  std::size_t start = 0;            // reading: the next byte not yet taken
  std::size_t end = 0;              // reading: the end of what was read; writing: of what waits
  std::size_t write_back_step = 0;  // the disk starts on every this many bytes; 0: never
  std::size_t unsynced = 0;
  bool writing = false;
  bool ended = false;   // a read found the end, or failed
  bool failed = false;  // a read or a write failed since the file was taken
};

// Take a file opened for reading, or for writing, and the buffer it goes
// through. A durable file, synced when complete, gives the step on which
// the disk may start early.
void TakeForReading(ByteFile& file, FileHandle handle, unsigned char* buffer = nullptr,
                    std::size_t size = 0);
inline void TakeForWriting(ByteFile& file, FileHandle handle, unsigned char* buffer = nullptr,
                           std::size_t size = 0, std::size_t write_back_step = 0) {
  TakeForReading(file, handle, buffer, size);
  file.write_back_step = write_back_step;
  file.writing = true;
}

// Reads up to `size` bytes into `into`, past the buffer: how many came, 0 at
// the end or on a failure (both noted).
[[nodiscard]] std::size_t ReadInto(ByteFile& file, void* into, std::size_t size);
// Once every byte the buffer holds has been taken: reads the next ones into
// it from its start, at most `most` of them. How many came, 0 at the end or
// on a failure.
[[nodiscard]] std::size_t FillBuffer(ByteFile& file, std::size_t most);
// The next byte; false at the end or on a failure.
[[nodiscard]] inline bool TakeByte(ByteFile& file, char& c) {
  if (file.start == file.end && FillBuffer(file, file.size) == 0) return false;
  c = static_cast<char>(file.buffer[file.start++]);
  return true;
}

// Writes every byte, past the buffer, unless a write failed before; a
// durable file has the disk start on every step. False once any write failed.
[[nodiscard]] bool WriteFrom(ByteFile& file, const void* bytes, std::size_t size);
// Puts the bytes through the buffer, which goes out only when full: every
// write but the last is a whole buffer, at an offset of whole buffers. A
// write that starts or ends inside a page costs the file system far more
// than the bytes it carries. False once any write failed.
[[nodiscard]] bool PutBytes(ByteFile& file, const void* bytes, std::size_t size);
// Writes out what waits in the buffer.
[[nodiscard]] bool FlushBytes(ByteFile& file);
// Writes out what waits and makes the file durable; false once anything
// failed.
[[nodiscard]] bool SyncByteFile(ByteFile& file);
// Writes out what waits and closes it; false when anything failed since it
// was taken, the close too.
[[nodiscard]] bool CloseByteFile(ByteFile& file);

}  // namespace mw
