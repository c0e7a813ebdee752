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
#include "platform/posix_extras.h"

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

// Zeros over every byte of the open file, made durable.
bool OverwriteOpenFile(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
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

// A file renamed over, held open: no name leads to it any more, and no other
// file's bytes can be reached through it.
bool OverwriteUnnamedFile(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 && info.st_nlink == 0 && OverwriteOpenFile(fd);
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

// A folder's entries removed through its descriptor: no path is walked, so
// the folder is emptied wherever it stands. A file with no other name is
// overwritten and synced first; a link goes as a link.
bool EmptyFolderAt(int fd, int depth) {
  static EntryScan scans[kDepthMax + 1];
  EntryScan& scan = scans[depth];
  if (!StartEntryScanOn(scan, fcntl(fd, F_DUPFD_CLOEXEC, 0))) return false;
  bool emptied = true;
  while (const char* entry = NextEntry(scan)) {
    std::string_view name = entry;
    if (name == "." || name == "..") continue;
    struct stat info {};
    if (fstatat(fd, entry, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      emptied = false;
      continue;
    }
    if (S_ISDIR(info.st_mode)) {
      const int inner = openat(fd, entry, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      const bool inside = inner >= 0 && depth < kDepthMax && EmptyFolderAt(inner, depth + 1);
      if (inner >= 0) close(inner);
      emptied = inside && unlinkat(fd, entry, AT_REMOVEDIR) == 0 && emptied;
      continue;
    }
    if (S_ISREG(info.st_mode) && info.st_nlink == 1) {
      const int file = openat(fd, entry, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      struct stat opened {};
      const bool same = file >= 0 && fstat(file, &opened) == 0 && opened.st_ino == info.st_ino &&
                        opened.st_dev == info.st_dev;
      emptied = same && OverwriteOpenFile(file) && emptied;
      if (file >= 0) close(file);
    }
    emptied = unlinkat(fd, entry, 0) == 0 && emptied;
  }
  EndEntryScan(scan);
  return emptied;
}

}  // namespace

bool CreateNewFolder(std::string_view path) {
  Text<kTextMax> host;
  return HostPath(path, host) && mkdir(CString(host), kOwnerOnly) == 0;
}

bool HoldFolder(std::string_view path, HeldFolder& folder) {
  folder.native = -1;
  Text<kTextMax> host;
  if (!HostPath(path, host)) return false;
  while (host.length > 1 && host.bytes[host.length - 1] == '/') host.bytes[--host.length] = '\0';
  const int fd = open(CString(host), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat info {};
  if (fd < 0 || fstat(fd, &info) != 0 || info.st_uid != geteuid()) {
    if (fd >= 0) close(fd);
    return false;
  }
  folder.native = fd;
  return true;
}

bool IsStillAt(std::string_view path, const HeldFolder& folder) {
  Text<kTextMax> host;
  struct stat named {};
  struct stat held {};
  return folder.native >= 0 && HostPath(path, host) && lstat(CString(host), &named) == 0 &&
         fstat(static_cast<int>(folder.native), &held) == 0 && named.st_dev == held.st_dev &&
         named.st_ino == held.st_ino;
}

bool EmptyHeldFolder(HeldFolder& folder) {
  if (folder.native < 0) return false;
  const bool emptied = EmptyFolderAt(static_cast<int>(folder.native), 0);
  ReleaseFolder(folder);
  return emptied;
}

void ReleaseFolder(HeldFolder& folder) {
  if (folder.native >= 0) close(static_cast<int>(folder.native));
  folder.native = -1;
}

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
