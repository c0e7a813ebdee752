// The floors the staging, the rewrite and the pgp front are held against:
// the same file work with no processing at all.
//   yardstick two-writes IN A B      IN read once into A and B, then A removed
//   yardstick durable-copy IN TARGET IN copied to a new file beside TARGET
//                                    (the disk asked to start every 8 MiB, as
//                                    the rewrite asks it), synced, renamed
//                                    over TARGET, the folder synced, IN removed
//   yardstick spawn-floor TARGET PROGRAM ARG...
//                                    PROGRAM (a path) started with its stdout
//                                    into a pipe, the pipe copied into a new
//                                    file beside TARGET, which is synced,
//                                    renamed over TARGET, the folder synced:
//                                    what any front that runs gpg as a child
//                                    and keeps its output durably must pay
//                                    to start and finish (on a large output
//                                    it is no floor: it reads every write as
//                                    it comes and syncs all at the end)
//   yardstick encrypt-floor MESSAGE ARMORED PROGRAM ARG...
//                                    the spawn floor into ARMORED; then
//                                    MESSAGE overwritten with zeros, synced,
//                                    removed; then ARMORED copied durably
//                                    into MESSAGE's place, and removed: the
//                                    file work of any Encrypt whose front is
//                                    a program of its own that runs gpg,
//                                    wipes the plain text only once the
//                                    armored output is durable, and whose
//                                    reply is rewritten from it durably
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

// As large as the product's own buffers, so neither side is handicapped by it.
constexpr std::size_t kBuffer = 256 * 1024;
unsigned char g_buffer[kBuffer];
// How often the rewrite asks the disk to start on what it wrote.
constexpr std::size_t kWriteBackStep = 8u << 20;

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

// The folder of `target` and a temporary's name beside it.
struct Beside {
  char folder[4096];
  char temp[4096];
};

bool NameBeside(const char* target, Beside& beside) {
  const char* slash = std::strrchr(target, '/');
  std::size_t length = slash == nullptr ? 0 : static_cast<std::size_t>(slash - target) + 1;
  if (length + 16 > sizeof beside.folder) return false;
  std::memcpy(beside.folder, target, length);
  std::strcpy(beside.folder + length, length == 0 ? "." : "");
  std::memcpy(beside.temp, target, length);
  std::strcpy(beside.temp + length, "copy.tmp");
  return true;
}

// All of `from` into `to`. With `write_back` the disk is asked to start
// every 8 MiB, as the rewrite asks it, so that the final fsync has as little
// left to wait for as the rewrite's has.
bool CopyAll(int from, int to, bool write_back) {
  std::size_t unsynced = 0;
  for (;;) {
    ssize_t got = read(from, g_buffer, kBuffer);
    if (got < 0) return false;
    if (got == 0) return true;
    if (!WriteAll(to, g_buffer, static_cast<std::size_t>(got))) return false;
    unsynced += static_cast<std::size_t>(got);
    if (write_back && unsynced >= kWriteBackStep) {
      sync_file_range(to, 0, 0, SYNC_FILE_RANGE_WRITE);
      unsynced = 0;
    }
  }
}

// The temporary synced, renamed over the target, the folder synced.
bool PutInPlace(int to, const Beside& beside, const char* target) {
  if (fsync(to) != 0 || close(to) != 0) return false;
  if (rename(beside.temp, target) != 0) return false;
  int dir = open(beside.folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return dir >= 0 && fsync(dir) == 0 && close(dir) == 0;
}

int DurableCopy(const char* in, const char* target) {
  Beside beside;
  if (!NameBeside(target, beside)) return 1;
  int from = open(in, O_RDONLY | O_CLOEXEC);
  int to = open(beside.temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (from < 0 || to < 0) return 1;
  if (!CopyAll(from, to, true) || close(from) != 0) return 1;
  if (!PutInPlace(to, beside, target)) return 1;
  return unlink(in) == 0 ? 0 : 1;
}

int SpawnFloor(const char* target, char** program) {
  Beside beside;
  if (!NameBeside(target, beside)) return 1;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return 1;
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0 ||
      posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO) != 0) {
    return 1;
  }
  pid_t child = -1;
  if (posix_spawn(&child, program[0], &actions, nullptr, program, environ) != 0) return 1;
  close(ends[1]);
  int to = open(beside.temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (to < 0 || !CopyAll(ends[0], to, false)) return 1;
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return 1;
  }
  return PutInPlace(to, beside, target) ? 0 : 1;
}

// Zeros over every byte of the file, synced, then its name removed.
bool Wipe(const char* name) {
  int fd = open(name, O_WRONLY | O_CLOEXEC);
  struct stat info {};
  if (fd < 0 || fstat(fd, &info) != 0) return false;
  std::memset(g_buffer, 0, kBuffer);
  for (off_t left = info.st_size; left > 0;) {
    const std::size_t piece =
        left < static_cast<off_t>(kBuffer) ? static_cast<std::size_t>(left) : kBuffer;
    if (!WriteAll(fd, g_buffer, piece)) return false;
    left -= static_cast<off_t>(piece);
  }
  return fsync(fd) == 0 && close(fd) == 0 && unlink(name) == 0;
}

int EncryptFloor(const char* message, const char* armored, char** program) {
  if (SpawnFloor(armored, program) != 0 || !Wipe(message)) return 1;
  return DurableCopy(armored, message);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "two-writes") == 0) {
    return TwoWrites(argv[2], argv[3], argv[4]);
  }
  if (argc == 4 && std::strcmp(argv[1], "durable-copy") == 0) return DurableCopy(argv[2], argv[3]);
  if (argc >= 4 && std::strcmp(argv[1], "spawn-floor") == 0) return SpawnFloor(argv[2], argv + 3);
  if (argc >= 5 && std::strcmp(argv[1], "encrypt-floor") == 0) {
    return EncryptFloor(argv[2], argv[3], argv + 4);
  }
  std::fprintf(stderr,
               "usage: yardstick two-writes IN A B | durable-copy IN TARGET |"
               " spawn-floor TARGET PROGRAM ARG... |"
               " encrypt-floor MESSAGE ARMORED PROGRAM ARG...\n");
  return 2;
}
