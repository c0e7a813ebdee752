// A run's private folder and the files that leave it, on a POSIX host: made
// owner-only, never followed through a link, wiped before they go.
#include <fcntl.h>
#include <stdio.h>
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

bool HostPath(std::string_view path, Text<kTextMax>& host) {
  return ToHostPath(path, host) && host.length > 0;
}

// A folder's host path without the slashes that end it, with which an open
// with O_NOFOLLOW would follow a link that stands under the name.
bool FolderHostPath(std::string_view path, Text<kTextMax>& host) {
  if (!HostPath(path, host)) return false;
  while (host.length > 1 && host.bytes[host.length - 1] == '/') host.bytes[--host.length] = '\0';
  return true;
}

// A second descriptor of the folder open on `fd`, to scan it from its first
// entry; the two share where a scan stands.
int ScanFromStart(int fd) {
  const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy >= 0 && lseek(copy, 0, SEEK_SET) != 0) {
    close(copy);
    return -1;
  }
  return copy;
}

// Whether the folder open on `fd` holds nothing but "." and "..".
bool IsEmptyFolder(int fd) {
  static EntryScan scan;
  if (!StartEntryScanOn(scan, ScanFromStart(fd))) return false;
  bool empty = true;
  while (const char* entry = NextEntry(scan)) {
    const std::string_view name = entry;
    empty = empty && (name == "." || name == "..");
  }
  EndEntryScan(scan);
  return empty;
}

// Overwrites the open file with zeros where it is this one file's alone: a
// file with other names holds their bytes, not only this name's.
bool OverwriteOwnBytes(int fd, const struct stat& named) {
  FileHandle file;
  file.native = fd;
  struct stat opened {};
  return fstat(fd, &opened) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino && opened.st_nlink <= 1 && OverwriteWithZeros(file);
}

// A file renamed over, held open: no name leads to it any more, and no other
// file's bytes can be reached through it.
bool OverwriteUnnamedFile(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 && info.st_nlink == 0 && S_ISREG(info.st_mode) &&
         OverwriteOwnBytes(fd, info);
}

int OpenToOverwrite(const char* host) {
  int fd;
  do {
    fd = open(host, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// One entry of the folder open on `fd` removed, a plain file with no other
// name overwritten and synced first; a link goes as a link.
Wipe WipeEntryAt(int fd, const char* entry, const struct stat& info) {
  Wipe wiped = Wipe::kWiped;
  if (S_ISREG(info.st_mode) && info.st_nlink == 1) {
    const int file = openat(fd, entry, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (file < 0 || !OverwriteOwnBytes(file, info)) wiped = Wipe::kNotWiped;
    if (file >= 0) close(file);
  }
  return unlinkat(fd, entry, 0) == 0 ? wiped : Wipe::kFailed;
}

// A folder's entries removed through its descriptor: no path is walked, so
// the folder is emptied wherever it stands.
Wipe EmptyFolderAt(int fd, int depth) {
  static EntryScan scans[kDepthMax + 1];
  EntryScan& scan = scans[depth];
  if (!StartEntryScanOn(scan, ScanFromStart(fd))) return Wipe::kFailed;
  Wipe emptied = Wipe::kWiped;
  while (const char* entry = NextEntry(scan)) {
    std::string_view name = entry;
    if (name == "." || name == "..") continue;
    struct stat info {};
    if (fstatat(fd, entry, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      emptied = Wipe::kFailed;
      continue;
    }
    if (!S_ISDIR(info.st_mode)) {
      emptied = Worse(emptied, WipeEntryAt(fd, entry, info));
      continue;
    }
    const int inner = openat(fd, entry, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const Wipe inside =
        inner >= 0 && depth < kDepthMax ? EmptyFolderAt(inner, depth + 1) : Wipe::kFailed;
    if (inner >= 0) close(inner);
    const bool gone = inside != Wipe::kFailed && unlinkat(fd, entry, AT_REMOVEDIR) == 0;
    emptied = Worse(emptied, gone ? inside : Wipe::kFailed);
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
  if (!FolderHostPath(path, host)) return false;
  const int fd = open(CString(host), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat info {};
  if (fd < 0 || fstat(fd, &info) != 0 || info.st_uid != geteuid() ||
      (info.st_mode & 0777) != kOwnerOnly || !IsEmptyFolder(fd)) {
    if (fd >= 0) close(fd);
    return false;
  }
  folder.native = fd;
  return true;
}

bool HoldFolderThere(std::string_view path, HeldFolder& folder) {
  folder.native = -1;
  Text<kTextMax> host;
  if (!HostPath(path, host)) return false;
  folder.native = open(CString(host), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return folder.native >= 0;
}

bool IsStillAt(std::string_view path, const HeldFolder& folder) {
  Text<kTextMax> host;
  struct stat named {};
  struct stat held {};
  return folder.native >= 0 && HostPath(path, host) && lstat(CString(host), &named) == 0 &&
         fstat(static_cast<int>(folder.native), &held) == 0 && named.st_dev == held.st_dev &&
         named.st_ino == held.st_ino;
}

bool EnterHeldFolder(const HeldFolder& folder, std::string_view) {
  return folder.native >= 0 && fchdir(static_cast<int>(folder.native)) == 0;
}

// Emptied through the hold, so that a folder put under its path meanwhile
// is never the one emptied; only an empty folder goes by name.
Wipe RemoveHeldFolder(HeldFolder& folder, std::string_view path) {
  if (folder.native < 0) return Wipe::kFailed;
  Wipe removed = EmptyFolderAt(static_cast<int>(folder.native), 0);
  Text<kTextMax> host;
  if (removed != Wipe::kFailed && IsStillAt(path, folder)) {
    const bool named = HostPath(path, host);
    if (!named || rmdir(CString(host)) != 0) removed = Wipe::kFailed;
  }
  ReleaseFolder(folder);
  return removed;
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

// Emptied through its descriptor, then removed by name: only an empty
// folder goes that way, whichever stands there by then.
Wipe RemovePrivateFolder(std::string_view folder) {
  Text<kTextMax> host;
  if (!FolderHostPath(folder, host)) return Wipe::kFailed;
  const int fd = open(CString(host), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return Wipe::kFailed;
  const Wipe emptied = EmptyFolderAt(fd, 0);
  close(fd);
  return emptied != Wipe::kFailed && rmdir(CString(host)) == 0 ? emptied : Wipe::kFailed;
}

namespace {

// Whether the folder open on `fd` holds `name` as the file `expected`, a
// plain file of this user with no other name, through which another user
// could reach it from elsewhere.
bool HoldsAsExpected(int fd, const char* name, const FileIdentity& expected) {
  struct stat info {};
  return fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
         info.st_uid == geteuid() && info.st_nlink == 1 &&
         static_cast<unsigned long long>(info.st_dev) == expected.device &&
         static_cast<unsigned long long>(info.st_ino) == expected.inode;
}

// The run's own folder goes by its name only while that still leads to it.
bool RemoveOwnFolder(const ShieldedFile& shield) {
  struct stat named {};
  struct stat held {};
  const int beside = static_cast<int>(shield.beside.native);
  const char* name = CString(shield.folder_name);
  return fstatat(beside, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         fstat(static_cast<int>(shield.folder.native), &held) == 0 && named.st_dev == held.st_dev &&
         named.st_ino == held.st_ino && unlinkat(beside, name, AT_REMOVEDIR) == 0;
}

}  // namespace

// The file is taken into the new folder first and only then compared with
// what was expected: once there, no one else can put another in its place.
// One that turns out another's goes back where it was, never over anything.
Shielding ShieldForChild(std::string_view name, const FileIdentity& expected,
                         ShieldedFile& shield) {
  shield.folder.native = -1;
  Clear(shield.folder_name);
  Text<kTextMax> host;
  Text<kTextMax> made;
  shield.beside.native = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (shield.beside.native < 0 || !HostPath(name, host) ||
      View(host).find('/') != std::string_view::npos || !Assign(made, View(host)) ||
      !AppendChar(made, '-') || !Append(made, kUniqueEnding) ||
      !Assign(shield.folder_name, View(made)) || mkdtemp(made.bytes) == nullptr) {
    ReleaseFolder(shield.beside);
    return Shielding::kFailed;
  }
  const int beside = static_cast<int>(shield.beside.native);
  (void)Assign(shield.folder_name, View(made));  // as long as the pattern, which fitted
  shield.folder.native =
      openat(beside, CString(made), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  const int own = static_cast<int>(shield.folder.native);
  struct stat info {};
  const bool held = own >= 0 && fstat(own, &info) == 0 && info.st_uid == geteuid();
  const bool moved = held && renameat(beside, CString(host), own, CString(host)) == 0;
  const bool same = moved && HoldsAsExpected(own, CString(host), expected);
  if (same && fchdir(own) == 0) return Shielding::kShielded;
  bool back = !moved;
  if (moved) {
    Text<kTextMax> inside;
    back = Assign(inside, View(made)) && AppendChar(inside, '/') && Append(inside, View(host)) &&
           RenameNoReplace(View(inside), View(host));
  }
  // A file that could not go back stays in the run's folder, which stays.
  if (!held) {
    (void)unlinkat(beside, CString(made), AT_REMOVEDIR);
  } else if (back) {
    (void)RemoveOwnFolder(shield);
  }
  ReleaseFolder(shield.folder);
  ReleaseFolder(shield.beside);
  return same || !held ? Shielding::kFailed : Shielding::kSwapped;
}

// A folder named as ShieldForChild names them, of this user, reached
// without a link, that holds the name as a plain file of this user: its file
// goes back under the name, never over anything, and the folder, empty then,
// goes too.
bool TakeBackShielded(std::string_view name) {
  Text<kTextMax> host;
  if (!HostPath(name, host) || View(host).find('/') != std::string_view::npos) return false;
  static EntryScan scan;
  if (!StartEntryScanOn(scan, open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))) return false;
  const std::size_t length = host.length + 1 + kUniqueEnding.size();
  bool taken = false;
  while (const char* entry = NextEntry(scan)) {
    std::string_view found = entry;
    if (found.size() != length || !found.starts_with(View(host)) || found[host.length] != '-') {
      continue;
    }
    const int own = openat(scan.fd, entry, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat folder {};
    struct stat file {};
    const bool kept = own >= 0 && fstat(own, &folder) == 0 && folder.st_uid == geteuid() &&
                      fstatat(own, CString(host), &file, AT_SYMLINK_NOFOLLOW) == 0 &&
                      S_ISREG(file.st_mode) && file.st_uid == geteuid();
    const NoReplaceRename renamed =
        kept ? RenameWithoutReplacing(own, CString(host), scan.fd, CString(host))
             : NoReplaceRename::kFailed;
    taken = renamed == NoReplaceRename::kDone;
    if (renamed == NoReplaceRename::kUnsupported) {
      Text<kTextMax> inside;
      taken = Assign(inside, found) && AppendChar(inside, '/') && Append(inside, View(host)) &&
              RenameNoReplace(View(inside), View(host));
    }
    if (taken) (void)unlinkat(scan.fd, entry, AT_REMOVEDIR);
    if (own >= 0) close(own);
    if (taken) break;
  }
  EndEntryScan(scan);
  return taken;
}

Wipe EndShield(std::string_view, ShieldedFile& shield) {
  if (shield.folder.native < 0) return Wipe::kFailed;
  if (fchdir(static_cast<int>(shield.beside.native)) != 0) {
    // Only the current folder stays wrong, and the caller enters its folder
    // by name before it uses it again.
  }
  Wipe wiped = EmptyFolderAt(static_cast<int>(shield.folder.native), 0);
  if (wiped != Wipe::kFailed && !RemoveOwnFolder(shield)) wiped = Wipe::kFailed;
  ReleaseFolder(shield.folder);
  ReleaseFolder(shield.beside);
  return wiped;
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

// A `to` that is missing, or a link or a file with other names (whose bytes
// are not its alone), has nothing of its own to overwrite.
Wipe ReplaceWipingOld(std::string_view from, std::string_view to) {
  Text<kTextMax> host;
  if (!HostPath(to, host)) return Wipe::kFailed;
  struct stat named {};
  const bool own_bytes =
      lstat(CString(host), &named) == 0 && S_ISREG(named.st_mode) && named.st_nlink == 1;
  // Held open across the rename, the old file's bytes can still be reached.
  const int old = own_bytes ? OpenToOverwrite(CString(host)) : -1;
  if (!RenameFile(from, to)) {
    if (old >= 0) close(old);
    return Wipe::kFailed;
  }
  const bool wiped = !own_bytes || (old >= 0 && OverwriteUnnamedFile(old));
  if (old >= 0) close(old);
  return wiped ? Wipe::kWiped : Wipe::kNotWiped;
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
