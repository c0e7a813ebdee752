// The floors the staging and the rewrite are held against: the same file
// work with no processing at all.
//   yardstick two-writes IN A B      IN read once into A and B, then A removed
//   yardstick durable-copy IN TARGET IN copied to a new file beside TARGET,
//                                    synced, renamed over TARGET, the folder
//                                    synced, IN removed
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

// As large as the product's own buffers, so neither side is handicapped by it.
constexpr std::size_t kBuffer = 256 * 1024;
unsigned char g_buffer[kBuffer];

bool WriteAll(int fd, const unsigned char* at, std::size_t size) {
  while (size > 0) {
    ssize_t put = write(fd, at, size);
    if (put <= 0) return false;
    at += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

int TwoWrites(const char* in, const char* a, const char* b) {
  int from = open(in, O_RDONLY | O_CLOEXEC);
  int to_a = open(a, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  int to_b = open(b, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (from < 0 || to_a < 0 || to_b < 0) return 1;
  for (;;) {
    ssize_t got = read(from, g_buffer, kBuffer);
    if (got < 0) return 1;
    if (got == 0) break;
    std::size_t n = static_cast<std::size_t>(got);
    if (!WriteAll(to_a, g_buffer, n) || !WriteAll(to_b, g_buffer, n)) return 1;
  }
  if (close(from) != 0 || close(to_a) != 0 || close(to_b) != 0) return 1;
  return unlink(a) == 0 ? 0 : 1;
}

int DurableCopy(const char* in, const char* target) {
  char folder[4096];
  char temp[4096];
  const char* slash = std::strrchr(target, '/');
  std::size_t length = slash == nullptr ? 0 : static_cast<std::size_t>(slash - target) + 1;
  if (length + 16 > sizeof folder) return 1;
  std::memcpy(folder, target, length);
  std::strcpy(folder + length, length == 0 ? "." : "");
  std::memcpy(temp, target, length);
  std::strcpy(temp + length, "copy.tmp");
  int from = open(in, O_RDONLY | O_CLOEXEC);
  int to = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (from < 0 || to < 0) return 1;
  for (;;) {
    ssize_t got = read(from, g_buffer, kBuffer);
    if (got < 0) return 1;
    if (got == 0) break;
    if (!WriteAll(to, g_buffer, static_cast<std::size_t>(got))) return 1;
  }
  if (fsync(to) != 0 || close(to) != 0 || close(from) != 0) return 1;
  if (rename(temp, target) != 0) return 1;
  int dir = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0 || fsync(dir) != 0 || close(dir) != 0) return 1;
  return unlink(in) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "two-writes") == 0) {
    return TwoWrites(argv[2], argv[3], argv[4]);
  }
  if (argc == 4 && std::strcmp(argv[1], "durable-copy") == 0) return DurableCopy(argv[2], argv[3]);
  std::fprintf(stderr, "usage: yardstick two-writes IN A B | durable-copy IN TARGET\n");
  return 2;
}
