// A run's private folder and the files that leave it, on a POSIX host: made
// owner-only, never followed through a link, wiped before they go.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/file_stamp_host.h"
#include "platform/file_system.h"

namespace mw {
namespace {

constexpr mode_t kOwnerOnly = 0700;
constexpr std::string_view kUniqueEnding = "XXXXXX";
constexpr std::string_view kSettingsName = ".mailwax/";
// A private folder holds a settings folder and a reply folder, nothing deeper.
constexpr int kDepthMax = 4;

// Zeros to overwrite with, kept out of the stack.
char g_zeros[64 * 1024];

bool HostPath(std::string_view path, Text<kTextMax>& host) {
  return ToHostPath(path, host) && host.length > 0;
}

// A file renamed over, held open: no name leads to it any more, and no other
// file's bytes can be reached through it.
bool OverwriteUnnamedFile(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 0) return false;
  off_t left = info.st_size;
  if (lseek(fd, 0, SEEK_SET) != 0) return false;
  while (left > 0) {
    std::size_t chunk =
        left < static_cast<off_t>(sizeof g_zeros) ? static_cast<std::size_t>(left) : sizeof g_zeros;
    ssize_t put = write(fd, g_zeros, chunk);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    left -= put;
  }
  return fsync(fd) == 0;
}

int OpenToOverwrite(const char* host) {
  int fd;
  do {
    fd = open(host, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool RemoveTree(Text<kTextMax>& path, int depth) {
  DIR* folder = opendir(CString(path));
  if (folder == nullptr) return false;
  std::size_t base = path.length;
  bool removed = true;
  while (dirent* entry = readdir(folder)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    path.length = base;
    path.bytes[base] = '\0';
    if (!AppendChar(path, '/') || !Append(path, name)) {
      removed = false;
      continue;
    }
    struct stat info {};
    if (lstat(CString(path), &info) != 0) {
      removed = false;
      continue;
    }
    if (S_ISDIR(info.st_mode)) {
      removed = depth < kDepthMax && RemoveTree(path, depth + 1) && removed;
      continue;
    }
    // The platform's wipe follows no link and overwrites no file that has
    // other names; what it could not overwrite still goes.
    if (!WipeFile(View(path))) unlink(CString(path));
    removed = lstat(CString(path), &info) != 0 && removed;
  }
  closedir(folder);
  path.length = base;
  path.bytes[base] = '\0';
  return rmdir(CString(path)) == 0 && removed;
}

}  // namespace

bool CreatePrivateFolder(std::string_view parent, std::string_view stem, Text<kTextMax>& made) {
  Text<kTextMax> pattern;
  if (!HostPath(parent, pattern)) return false;
  if (pattern.bytes[pattern.length - 1] != '/' && !AppendChar(pattern, '/')) return false;
  if (!Append(pattern, stem) || !Append(pattern, kUniqueEnding)) return false;
  // mkdtemp makes it 0700 whatever the umask.
  if (mkdtemp(pattern.bytes) == nullptr) return false;
  made = pattern;
  return AppendChar(made, '/');
}

bool CreateOwnFolder(std::string_view path) {
  Text<kTextMax> host;
  if (!HostPath(path, host)) return false;
  if (mkdir(CString(host), kOwnerOnly) == 0) return true;
  struct stat info {};
  return errno == EEXIST && lstat(CString(host), &info) == 0 && S_ISDIR(info.st_mode);
}

bool RemovePrivateFolder(std::string_view folder) {
  Text<kTextMax> host;
  if (!HostPath(folder, host)) return false;
  while (host.length > 1 && host.bytes[host.length - 1] == '/') host.bytes[--host.length] = '\0';
  return RemoveTree(host, 0);
}

FileStamp StampFile(std::string_view name) {
  FileStamp stamp;
  Text<kTextMax> host;
  struct stat info {};
  if (!HostPath(name, host) || lstat(CString(host), &info) != 0) return stamp;
  stamp.exists = true;
  stamp.size = info.st_size;
  stamp.modified_seconds = info.st_mtim.tv_sec;
  stamp.modified_fraction = info.st_mtim.tv_nsec;
  stamp.identity = static_cast<unsigned long long>(info.st_ino);
  return stamp;
}

bool SetModifiedSeconds(std::string_view name, long long seconds) {
  Text<kTextMax> host;
  if (!HostPath(name, host)) return false;
  struct timespec times[2] = {{0, UTIME_OMIT}, {seconds, 0}};
  return utimensat(AT_FDCWD, CString(host), times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool ReplaceWipingOld(std::string_view from, std::string_view to) {
  Text<kTextMax> host;
  if (!HostPath(to, host)) return false;
  // Held open across the rename, the old file's bytes can still be reached.
  int old = OpenToOverwrite(CString(host));
  struct stat info {};
  bool only_name = old >= 0 && fstat(old, &info) == 0 && info.st_nlink == 1;
  bool replaced = RenameFile(from, to);
  if (replaced && only_name) OverwriteUnnamedFile(old);
  if (old >= 0) close(old);
  return replaced;
}

bool FindUserSettingsFolder(Text<kTextMax>& folder) {
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return false;
  if (!Assign(folder, home)) return false;
  if (folder.bytes[folder.length - 1] != '/' && !AppendChar(folder, '/')) return false;
  return Append(folder, kSettingsName);
}

bool FindMultiMailSettings(Text<kTextMax>& path) {
  const char* folder = std::getenv("MMAIL");
  if (folder == nullptr || folder[0] == '\0') folder = std::getenv("HOME");
  if (folder == nullptr || folder[0] == '\0' || !Assign(path, folder)) return false;
  if (path.bytes[path.length - 1] != '/' && !AppendChar(path, '/')) return false;
  return Append(path, ".mmailrc");
}

bool MultiMailConsoleIsLatin1ByDefault() {
  return true;  // its Unix builds
}

}  // namespace mw
