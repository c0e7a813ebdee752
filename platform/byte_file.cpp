#include "platform/byte_file.h"

namespace mw {
namespace {

// How much a durable file takes before the disk is asked to start on it.
constexpr std::size_t kWriteBackStep = 8u << 20;

}  // namespace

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

bool WriteFrom(ByteFile& file, const void* bytes, std::size_t size) {
  if (file.failed || size == 0) return !file.failed;
  if (!WriteBytes(file.handle, bytes, size)) {
    file.failed = true;
    return false;
  }
  file.unsynced += size;
  if (file.durable && file.unsynced >= kWriteBackStep) {
    StartWriteBack(file.handle);
    file.unsynced = 0;
  }
  return true;
}

bool SyncByteFile(ByteFile& file) {
  if (!file.failed && !SyncFile(file.handle)) file.failed = true;
  return !file.failed;
}

}  // namespace mw
