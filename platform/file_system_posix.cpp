// Files and directories on a POSIX host: DOS paths turned into host paths,
// names found without regard to case, plain descriptors for byte I/O.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/file_system.h"
#include "platform/posix_extras.h"

namespace mw {
namespace {

constexpr mode_t kSharedMode = 0666;  // the umask decides what others get
constexpr mode_t kPrivateMode = 0600;
constexpr mode_t kOwnerOnlyFolder = 0700;
constexpr mode_t kPermissionBits = 0777;
constexpr mode_t kWriteBits = 0222;
constexpr mode_t kOthersWrite = 022;  // the group's and the world's
// What makes a temporary's name its own; mkstemp fills in the X's.
constexpr std::string_view kTemporaryEnding = "-XXXXXX";

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char FoldCase(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

// The host has one file tree: "C:" names nothing on it.
std::string_view DropDrive(std::string_view path) {
  if (path.size() >= 2 && IsLetter(path[0]) && path[1] == ':') path.remove_prefix(2);
  return path;
}

bool Exists(const char* host) {
  struct stat info;
  return lstat(host, &info) == 0;
}

bool StartEntryScan(EntryScan& scan, const char* folder) {
  return StartEntryScanOn(scan, open(folder, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
}

// Replaces the last part of `host`, which starts at `part_start` and does not
// exist as given, with the name of the entry that matches it without regard to
// case. Of several matches the smallest by bytes wins, so the choice does not
// depend on the order of the directory. Folding keeps the length, so the
// replacement always fits.
bool FindCaseless(Text<kTextMax>& host, std::size_t part_start) {
  std::string_view part = Slice(View(host), part_start);
  char part_bytes[kTextMax + 1];
  std::memcpy(part_bytes, part.data(), part.size());
  part = std::string_view(part_bytes, part.size());

  char saved = host.bytes[part_start];
  host.bytes[part_start] = '\0';
  EntryScan scan;
  bool opened = StartEntryScan(scan, part_start == 0 ? "." : host.bytes);
  host.bytes[part_start] = saved;
  if (!opened) return false;

  bool found = false;
  while (const char* entry = NextEntry(scan)) {
    if (!SameFolded(entry, part)) continue;
    if (found && std::memcmp(entry, host.bytes + part_start, part.size()) >= 0) continue;
    std::memcpy(host.bytes + part_start, entry, part.size());
    found = true;
  }
  EndEntryScan(scan);
  return found;
}

bool ConvertPath(std::string_view path, bool lookup, Text<kTextMax>& host, std::size_t& last_part);

// The host path of a name as given: separators turned, the drive dropped,
// nothing looked up.
bool AsGiven(std::string_view name, Text<kTextMax>& host) {
  std::size_t last_part = 0;
  return ConvertPath(name, false, host, last_part);
}

// After a call on the name as given found nothing there: whether the name,
// looked up without regard to case, leads elsewhere, which is then in `host`.
// Most names exist as given, so they cost no look before the call; the
// call's error stands when the lookup changes nothing.
bool LookUpAfterMiss(std::string_view name, Text<kTextMax>& host) {
  int error = errno;
  Text<kTextMax> found;
  bool elsewhere = error == ENOENT && ToHostPath(name, found) && View(found) != View(host);
  if (elsewhere) host = found;
  errno = error;
  return elsewhere;
}

int OpenHost(const Text<kTextMax>& host, int flags, mode_t mode) {
  int fd;
  do {
    fd = open(CString(host), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// A name that is created is looked up first: one that differs from it only
// in case is the file meant. One that is only opened is tried as given first.
int OpenFor(std::string_view name, int flags, mode_t mode) {
  Text<kTextMax> host;
  bool converted = (flags & O_CREAT) != 0 ? ToHostPath(name, host) : AsGiven(name, host);
  if (!converted) {
    errno = ENAMETOOLONG;
    return -1;
  }
  int fd = OpenHost(host, flags, mode);
  if (fd < 0 && (flags & O_CREAT) == 0 && LookUpAfterMiss(name, host)) {
    fd = OpenHost(host, flags, mode);
  }
  return fd;
}

// What stands under a name (a link itself unless `follow`), the name as
// given tried first; `host` is the path that answered.
bool StatName(std::string_view name, bool follow, struct stat& info, Text<kTextMax>& host) {
  if (!AsGiven(name, host)) return false;
  auto look = [&] { return (follow ? stat : lstat)(CString(host), &info) == 0; };
  return look() || (LookUpAfterMiss(name, host) && look());
}

bool StatName(std::string_view name, bool follow, struct stat& info) {
  Text<kTextMax> host;
  return StatName(name, follow, info, host);
}

int Descriptor(const FileHandle& file) {
  return static_cast<int>(file.native);
}

bool CloseDescriptor(int fd) {
  return close(fd) == 0 || errno == EINTR;
}

// Message text must not be readable by others even for a moment, and an old
// file that cannot be made private keeps its content rather than be emptied.
// A file that is empty already is not truncated: the file system takes a
// truncation as a file being replaced and flushes it to disk on close.
bool MakePrivateAndEmpty(int fd) {
  struct stat info {};
  if (fchmod(fd, kPrivateMode) != 0 || fstat(fd, &info) != 0) return false;
  return info.st_size == 0 || ftruncate(fd, 0) == 0;
}

int CreateFlags(FileCreate mode, int extra_flags) {
  // A private file is emptied only once it is private; see MakePrivateAndEmpty.
  return O_WRONLY | O_CREAT | extra_flags | (mode == FileCreate::kPrivate ? 0 : O_TRUNC);
}

mode_t CreateMode(FileCreate mode) {
  return mode == FileCreate::kPrivate ? kPrivateMode : kSharedMode;
}

// Takes the descriptor of a file just created or opened for creating.
bool TakeCreated(int fd, FileCreate mode, FileHandle& file) {
  file.native = -1;
  if (fd < 0) return false;
  bool is_private = mode == FileCreate::kPrivate;
  if (is_private && !MakePrivateAndEmpty(fd)) {
    CloseDescriptor(fd);
    return false;
  }
  file.native = fd;
  return true;
}

bool Create(std::string_view name, FileCreate mode, int extra_flags, FileHandle& file) {
  return TakeCreated(OpenFor(name, CreateFlags(mode, extra_flags), CreateMode(mode)), mode, file);
}

// Zeros over the file's bytes from `from` to `end`, wherever its position is.
bool WriteZeros(FileHandle& file, std::uint64_t from, std::uint64_t end) {
  static const char zeros[64 * 1024] = {};
  while (from < end) {
    const std::uint64_t left = end - from;
    const std::size_t chunk = left < sizeof zeros ? static_cast<std::size_t>(left) : sizeof zeros;
    if (!OverwriteBytes(file, from, zeros, chunk)) return false;
    from += chunk;
  }
  return true;
}

// The one open of a plain file for reading. Opened without waiting, since a
// FIFO would hold the open until a writer came; what is not a plain file (of
// this user, where `own_only`) is closed again at once, as is a link where
// `extra_flags` hold O_NOFOLLOW.
PlainOpen OpenPlain(std::string_view name, int extra_flags, bool own_only, FileHandle& file) {
  file.native = -1;
  const int flags = O_RDONLY | O_NOCTTY | extra_flags;
  int fd = OpenFor(name, flags | O_NONBLOCK, 0);
  if (fd < 0) {
    if (errno == ENOENT) return PlainOpen::kMissing;
    return errno == ELOOP ? PlainOpen::kNotPlain : PlainOpen::kFailed;
  }
  struct stat info;
  bool plain =
      fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && (!own_only || info.st_uid == geteuid());
  // The flags it was opened with are known: no need to ask for them.
  bool blocking = plain && fcntl(fd, F_SETFL, flags) == 0;
  if (!blocking) {
    CloseDescriptor(fd);
    return plain ? PlainOpen::kFailed : PlainOpen::kNotPlain;
  }
  file.native = fd;
  return PlainOpen::kOpened;
}

// The host path of a file's name (looked up, or as given), and where its last
// part starts.
bool SplitHostName(std::string_view name, bool lookup, Text<kTextMax>& host, std::size_t& leaf) {
  bool converted = lookup ? ToHostPath(name, host) : AsGiven(name, host);
  if (!converted || host.length == 0 || host.bytes[host.length - 1] == '/') return false;
  std::size_t slash = View(host).rfind('/');
  leaf = slash == std::string_view::npos ? 0 : slash + 1;
  return true;
}

// Scans the folder of the name SplitHostName gave.
bool StartFolderScan(EntryScan& scan, const Text<kTextMax>& host, std::size_t leaf) {
  Text<kTextMax> folder;
  return Assign(folder, leaf == 0 ? std::string_view(".") : Slice(View(host), 0, leaf)) &&
         StartEntryScan(scan, CString(folder));
}

// Scans the folder of `name` for entries that match its last part in any
// case: the folder as given first, looked up only where it is missing so.
// The name itself needs no case-blind lookup, since the scan matches every
// case; `host` is the name in the folder scanned, its last part as given
// (a lookup of it could lead to a leftover in another case).
bool StartScanBeside(std::string_view name, EntryScan& scan, Text<kTextMax>& host,
                     std::size_t& leaf) {
  bool split = SplitHostName(name, false, host, leaf);
  if (split && StartFolderScan(scan, host, leaf)) return true;
  Text<kTextMax> given = host;
  std::size_t given_leaf = leaf;
  if (!SplitHostName(name, true, host, leaf)) return false;
  // The folder found, then the name as given: a longer folder may not leave room.
  if (split) {
    host.length = leaf;
    if (!Append(host, Slice(View(given), given_leaf))) return false;
  }
  return StartFolderScan(scan, host, leaf);
}

// Turns separators and drops the drive. With `lookup`, each part that does
// not exist as given is looked up without regard to case; `last_part` is where
// the last part starts in `host`.
bool ConvertPath(std::string_view path, bool lookup, Text<kTextMax>& host, std::size_t& last_part) {
  Clear(host);
  last_part = 0;
  // The host would end the path at a zero byte and name another file.
  if (path.find('\0') != std::string_view::npos) return false;
  path = DropDrive(path);
  if (!path.empty() && IsSeparator(path[0]) && !AppendChar(host, '/')) return false;

  bool missing = false;  // once a part is missing, nothing below it can exist
  std::size_t at = 0;
  for (;;) {
    while (at < path.size() && IsSeparator(path[at])) ++at;
    if (at == path.size()) break;
    std::size_t part_end = at;
    while (part_end < path.size() && !IsSeparator(path[part_end])) ++part_end;

    if (host.length > 0 && host.bytes[host.length - 1] != '/' && !AppendChar(host, '/')) {
      return false;
    }
    last_part = host.length;
    if (!Append(host, Slice(path, at, part_end - at))) return false;
    if (lookup && !missing && !Exists(CString(host))) missing = !FindCaseless(host, last_part);
    at = part_end;
  }
  // "DIR\" keeps saying that a directory is meant.
  bool trailing = !path.empty() && IsSeparator(path.back());
  if (trailing && host.length > 0 && host.bytes[host.length - 1] != '/') {
    return AppendChar(host, '/');
  }
  return true;
}

// Whether the folder that holds the last part exists as given.
bool FolderExists(Text<kTextMax>& host, std::size_t last_part) {
  if (last_part == 0) return true;  // the current folder
  if (last_part == 1) return true;  // the root
  char saved = host.bytes[last_part - 1];
  host.bytes[last_part - 1] = '\0';
  bool exists = Exists(CString(host));
  host.bytes[last_part - 1] = saved;
  return exists;
}

// A rename that replaces nothing where the system has none: the name `to`
// is claimed first, created exclusively (a folder for a folder, since a
// rename puts a folder only over a folder), so that nothing that stands
// there is replaced, and `from` is renamed over the claim. Only what someone
// put under `to` after taking the claim away would be replaced: someone who
// may remove names in the folder (in a sticky folder its owner alone), who
// could remove that as well. A failed rename takes the claim back; an end
// of the run in between leaves it, empty.
bool RenameOverClaim(int from_folder, const char* from, int to_folder, const char* to) {
  struct stat info {};
  if (fstatat(from_folder, from, &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
  const bool folder = S_ISDIR(info.st_mode);
  if (folder) {
    if (mkdirat(to_folder, to, kOwnerOnlyFolder) != 0) return false;
  } else {
    const int fd = openat(to_folder, to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kPrivateMode);
    if (fd < 0 || !CloseDescriptor(fd)) return false;
  }
  if (renameat(from_folder, from, to_folder, to) == 0) return true;
  const int error = errno;
  (void)unlinkat(to_folder, to, folder ? AT_REMOVEDIR : 0);
  errno = error;
  return false;
}

}  // namespace

// Most paths exist as given, or all but their last part does (a file about to
// be made): one look settles those, and only the parts that differ in case
// are looked for in their folders.
bool ToHostPath(std::string_view path, Text<kTextMax>& host) {
  std::size_t last_part = 0;
  if (!ConvertPath(path, false, host, last_part)) return false;
  if (host.length == 0 || Exists(CString(host))) return true;
  bool trailing = host.bytes[host.length - 1] == '/';
  if (!trailing && FolderExists(host, last_part)) {
    FindCaseless(host, last_part);  // a new name is kept as given
    return true;
  }
  return ConvertPath(path, true, host, last_part);
}

bool ChangeDirectory(std::string_view path) {
  if (path.empty()) return true;
  Text<kTextMax> host;
  if (!ToHostPath(path, host)) return false;
  // A drive alone ("C:") changes nothing on a host with one file tree.
  if (host.length == 0) return true;
  return chdir(CString(host)) == 0;
}

bool DeleteFile(std::string_view name) {
  Text<kTextMax> host;
  if (!AsGiven(name, host)) return false;
  return unlink(CString(host)) == 0 || (LookUpAfterMiss(name, host) && unlink(CString(host)) == 0);
}

// `to` is looked up first, so that a file under it in another case is the one
// replaced; `from` is tried as given.
bool RenameFile(std::string_view from, std::string_view to) {
  Text<kTextMax> host_from;
  Text<kTextMax> host_to;
  if (!AsGiven(from, host_from) || !ToHostPath(to, host_to)) return false;
  if (rename(CString(host_from), CString(host_to)) != 0 &&
      !(LookUpAfterMiss(from, host_from) && rename(CString(host_from), CString(host_to)) == 0)) {
    return false;
  }
  // The new name must last before anything that relies on it, the deletion
  // of the armored file the reply came from, happens.
  std::string_view host = View(host_to);
  std::size_t slash = host.rfind('/');
  Text<kTextMax> folder;
  bool named = Assign(
      folder, slash == std::string_view::npos ? "." : Slice(host, 0, slash == 0 ? 1 : slash));
  int fd = named ? open(CString(folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
  if (fd < 0) return true;
  fsync(fd);
  close(fd);
  return true;
}

bool IsDirectory(std::string_view path) {
  struct stat info;
  return StatName(path, true, info) && S_ISDIR(info.st_mode);
}

bool VisitFolderEntries(std::string_view folder,
                        bool (*visit)(void* context, std::string_view name), void* context) {
  Text<kTextMax> host;
  static EntryScan scan;
  if (!ToHostPath(folder, host) || !StartEntryScan(scan, CString(host))) return false;
  while (const char* entry = NextEntry(scan)) {
    if (!visit(context, entry)) break;
  }
  EndEntryScan(scan);
  return true;
}

bool OpenFileForReading(std::string_view name, FileHandle& file) {
  return OpenPlain(name, 0, false, file) == PlainOpen::kOpened;
}

bool OpenOwnFileForReading(std::string_view name, FileHandle& file) {
  return OpenPlain(name, O_NOFOLLOW, true, file) == PlainOpen::kOpened;
}

PlainOpen OpenPlainFile(std::string_view name, FileHandle& file) {
  return OpenPlain(name, O_NOFOLLOW, false, file);
}

bool CreateFileForWriting(std::string_view name, FileCreate mode, FileHandle& file) {
  return Create(name, mode, 0, file);
}

bool CreateNewFile(std::string_view name, FileCreate mode, FileHandle& file) {
  return Create(name, mode, O_EXCL | O_NOFOLLOW, file);
}

long long ReadBytes(FileHandle& file, void* buffer, std::size_t size) {
  for (;;) {
    ssize_t got = read(Descriptor(file), buffer, size);
    if (got >= 0) return got;
    if (errno != EINTR) return -1;
  }
}

bool WriteBytes(FileHandle& file, const void* buffer, std::size_t size) {
  const char* at = static_cast<const char*>(buffer);
  while (size > 0) {
    ssize_t put = write(Descriptor(file), at, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    at += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

bool OverwriteBytes(FileHandle& file, std::uint64_t offset, const void* buffer, std::size_t size) {
  const char* at = static_cast<const char*>(buffer);
  while (size > 0) {
    ssize_t put = pwrite(Descriptor(file), at, size, static_cast<off_t>(offset));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    at += put;
    offset += static_cast<std::uint64_t>(put);
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

void StartWriteBack(FileHandle& file) {
  // Only a hint: the later SyncFile is what makes the data durable.
  StartDiskWrite(Descriptor(file));
}

bool SyncFile(FileHandle& file) {
  for (;;) {
    if (fsync(Descriptor(file)) == 0) return true;
    if (errno == EINTR) continue;
    // A terminal or device has nothing to make durable.
    return errno == EINVAL || errno == EROFS;
  }
}

bool CloseFile(FileHandle& file) {
  if (file.native < 0) return false;
  int fd = Descriptor(file);
  file.native = -1;
  return CloseDescriptor(fd);
}

bool CopyFileMode(std::string_view from, FileHandle& to, unsigned widest) {
  struct stat info;
  if (!StatName(from, true, info)) return false;
  return fchmod(Descriptor(to), info.st_mode & kPermissionBits & widest) == 0;
}

// One pass over the folder. The temporaries' names are matched without
// regard to case: a run given the message's name in another case made them
// from the name the folder holds.
void DeleteOldTempsBeside(std::string_view beside, std::string_view old_name) {
  Text<kTextMax> host;
  std::size_t leaf = 0;
  EntryScan scan;
  if (!StartScanBeside(beside, scan, host, leaf)) return;
  std::string_view part = Slice(View(host), leaf);
  while (const char* entry = NextEntry(scan)) {
    std::string_view name = entry;
    if (SameFolded(entry, old_name)) {
      // An earlier version's one name: removed whatever it is, a link as a link.
      unlinkat(scan.fd, entry, 0);
      continue;
    }
    if (name.size() != part.size() + 7 || name[part.size()] != '-') continue;
    if (!SameFolded(Slice(name, 0, part.size()), part)) continue;
    struct stat info;
    if (fstatat(scan.fd, entry, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(info.st_mode) || info.st_uid != geteuid()) continue;
    unlinkat(scan.fd, entry, 0);
  }
  EndEntryScan(scan);
}

bool ReadFileMode(std::string_view name, FileMode& mode) {
  mode = FileMode{};
  struct stat info;
  if (!StatName(name, true, info)) return false;
  mode.bits = info.st_mode & kPermissionBits;
  mode.known = true;
  return true;
}

bool ApplyFileMode(const FileMode& mode, FileHandle& to) {
  return mode.known && fchmod(Descriptor(to), static_cast<mode_t>(mode.bits)) == 0;
}

bool IsReadOnly(std::string_view name) {
  Text<kTextMax> host;
  struct stat info;
  if (!StatName(name, true, info, host)) return false;
  // The owner's write bit counts even where access() lets a superuser write.
  return access(CString(host), W_OK) != 0 || (info.st_mode & kWriteBits) == 0;
}

bool FileExists(std::string_view name) {
  struct stat info;
  return StatName(name, true, info);
}

bool IsPlainFile(std::string_view name) {
  struct stat info;
  return StatName(name, true, info) && S_ISREG(info.st_mode);
}

bool EntryExists(std::string_view name) {
  struct stat info;
  return StatName(name, false, info);
}

long long OwnFileSize(std::string_view name) {
  struct stat info;
  if (!StatName(name, false, info)) return -1;
  if (!S_ISREG(info.st_mode) || info.st_uid != geteuid()) return -1;
  return static_cast<long long>(info.st_size);
}

bool CreateAfresh(std::string_view name, FileCreate mode, FileHandle& file) {
  file.native = -1;
  Text<kTextMax> host;
  std::size_t leaf = 0;
  EntryScan scan;
  if (!StartScanBeside(name, scan, host, leaf)) return false;
  std::string_view part = Slice(View(host), leaf);
  bool all_gone = true;
  while (const char* entry = NextEntry(scan)) {
    if (!SameFolded(entry, part)) continue;
    if (unlinkat(scan.fd, entry, 0) != 0 && errno != ENOENT) all_gone = false;
  }
  EndEntryScan(scan);
  if (!all_gone) return false;
  int flags = CreateFlags(mode, O_EXCL | O_NOFOLLOW);
  return TakeCreated(OpenHost(host, flags, CreateMode(mode)), mode, file);
}

bool RenameNoReplace(std::string_view from, std::string_view to) {
  Text<kTextMax> host_from;
  Text<kTextMax> host_to;
  if (!ToHostPath(from, host_from) || !ToHostPath(to, host_to)) return false;
  const NoReplaceRename renamed =
      RenameWithoutReplacing(AT_FDCWD, CString(host_from), AT_FDCWD, CString(host_to));
  if (renamed != NoReplaceRename::kUnsupported) return renamed == NoReplaceRename::kDone;
  return RenameOverClaim(AT_FDCWD, CString(host_from), AT_FDCWD, CString(host_to));
}

bool IsSameFile(std::string_view a, std::string_view b) {
  struct stat info_a;
  struct stat info_b;
  if (!StatName(a, true, info_a) || !StatName(b, true, info_b)) return false;
  return info_a.st_dev == info_b.st_dev && info_a.st_ino == info_b.st_ino;
}

bool FindCurrentFolder(Text<kTextMax>& folder) {
  Clear(folder);
  const char* shell_names = std::getenv("PWD");
  char own[kTextMax + 1];
  if (shell_names != nullptr && shell_names[0] == '/' && IsSameFile(shell_names, ".")) {
    if (!Assign(folder, shell_names)) return false;
  } else if (getcwd(own, sizeof own) == nullptr || !Assign(folder, own)) {
    return false;
  }
  return folder.bytes[folder.length - 1] == '/' || AppendChar(folder, '/');
}

bool MakeTemporary(const Text<kTextMax>& beside, Text<kTextMax>& name, int& fd) {
  name = beside;
  return Append(name, kTemporaryEnding) && (fd = MakeTemporaryFile(name.bytes)) >= 0;
}

// mkstemp makes every file 0600, whatever the umask. Its name is new, so the
// folder alone is looked up, and only when missing as given.
bool CreateTemporaryBeside(std::string_view beside, FileHandle& file, Text<kTextMax>& name) {
  file.native = -1;
  Text<kTextMax> host;
  int fd = -1;
  if (!AsGiven(beside, host)) return false;
  if (!MakeTemporary(host, name, fd) &&
      !(LookUpAfterMiss(beside, host) && MakeTemporary(host, name, fd))) {
    return false;
  }
  file.native = fd;
  return true;
}

bool WipeFile(std::string_view name) {
  Text<kTextMax> host;
  struct stat named {};
  if (!StatName(name, false, named, host)) return false;
  // Zeros through a link or into a hard link's other names would wipe a
  // file elsewhere; a FIFO would block the open.
  if (!S_ISREG(named.st_mode) || named.st_nlink != 1) return unlink(CString(host)) == 0;
  FileHandle file;
  file.native = open(CString(host), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (file.native < 0) return false;
  struct stat opened {};
  // The name may have been given to another file since it was looked at.
  bool same = fstat(Descriptor(file), &opened) == 0 && opened.st_dev == named.st_dev &&
              opened.st_ino == named.st_ino && opened.st_nlink == 1;
  bool overwritten = same && OverwriteWithZeros(file);
  overwritten = CloseFile(file) && overwritten;
  return unlink(CString(host)) == 0 && overwritten;
}

bool IsAbsoluteHostPath(std::string_view host) {
  return !host.empty() && host.front() == '/';
}

namespace {

// The folder of this user's locks, where no one else can write:
// $XDG_RUNTIME_DIR/mailwax where that is set, else ~/.mailwax, made the
// owner's alone where missing. -1 when neither is a folder of this user
// that others cannot write.
int OpenOwnLockFolder() {
  Text<kTextMax> path;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    if (!Assign(path, runtime) || !Append(path, "/mailwax")) return -1;
  } else if (!FindUserSettingsFolder(path)) {
    return -1;
  }
  (void)mkdir(CString(path), kOwnerOnlyFolder);  // one there already is checked below
  const int fd = open(CString(path), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat info {};
  if (fd >= 0 && fstat(fd, &info) == 0 && info.st_uid == geteuid() &&
      (info.st_mode & kOthersWrite) == 0) {
    return fd;
  }
  if (fd >= 0) CloseDescriptor(fd);
  return -1;
}

// The lock of a folder, a file named by its device and inode in this user's
// own lock folder, or, where this user has none, the folder itself.
int OpenLockOf(int folder) {
  struct stat info {};
  const int locks = fstat(folder, &info) == 0 ? OpenOwnLockFolder() : -1;
  if (locks < 0) return folder;
  char name[64];
  std::snprintf(name, sizeof name, "reply-%llx-%llx.lock",
                static_cast<unsigned long long>(info.st_dev),
                static_cast<unsigned long long>(info.st_ino));
  const int fd =
      openat(locks, name, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, kPrivateMode);
  CloseDescriptor(locks);
  CloseDescriptor(folder);
  return fd;
}

}  // namespace

bool IdentifyOwnFile(std::string_view name, FileIdentity& identity) {
  identity = FileIdentity{};
  struct stat info {};
  if (!StatName(name, false, info) || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
    return false;
  }
  identity.device = static_cast<unsigned long long>(info.st_dev);
  identity.inode = static_cast<unsigned long long>(info.st_ino);
  return true;
}

bool IdentifyOpenFile(FileHandle& file, FileIdentity& identity) {
  identity = FileIdentity{};
  struct stat info {};
  if (fstat(Descriptor(file), &info) != 0) return false;
  identity.device = static_cast<unsigned long long>(info.st_dev);
  identity.inode = static_cast<unsigned long long>(info.st_ino);
  return true;
}

Exposure CheckExposure(std::string_view path, ExposureFacts& facts) {
  facts = ExposureFacts{};
  struct stat info {};
  if (!StatName(path, true, info)) return Exposure::kMissing;
  facts.mode = info.st_mode & 07777;
  facts.owner = info.st_uid;
  if (info.st_uid != geteuid() && info.st_uid != 0) return Exposure::kOtherOwner;
  const bool sticky_folder = S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) != 0;
  if ((info.st_mode & kOthersWrite) != 0 && !sticky_folder) return Exposure::kOthersWrite;
  return Exposure::kOwn;
}

// The lock is not the folder's own: in a shared folder another user could
// hold that one, and stop every command.
FolderLocking LockFolder(std::string_view folder, FolderLock& lock) {
  lock.native = -1;
  Text<kTextMax> host;
  if (!ToHostPath(folder, host)) return FolderLocking::kUnavailable;
  if (host.length == 0) AssignLiteral(host, ".");
  const int opened = open(CString(host), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (opened < 0) return FolderLocking::kUnavailable;
  const int fd = OpenLockOf(opened);
  if (fd < 0) return FolderLocking::kUnavailable;
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
    lock.native = fd;
    return FolderLocking::kLocked;
  }
  bool busy = errno == EWOULDBLOCK;
  CloseDescriptor(fd);
  return busy ? FolderLocking::kBusy : FolderLocking::kUnavailable;
}

void UnlockFolder(FolderLock& lock) {
  if (lock.native < 0) return;
  CloseDescriptor(static_cast<int>(lock.native));
  lock.native = -1;
}

void DescribeLastFileError(Text<kTextMax>& reason) {
  AssignHead(reason, std::strerror(errno));  // a cut reason still says what went wrong
  // It stands after a colon, mid-sentence.
  if (reason.length > 0 && reason.bytes[0] >= 'A' && reason.bytes[0] <= 'Z') {
    reason.bytes[0] = static_cast<char>(reason.bytes[0] - 'A' + 'a');
  }
}

bool OverwriteWithZeros(FileHandle& file) {
  struct stat info {};
  return fstat(Descriptor(file), &info) == 0 &&
         WriteZeros(file, 0, static_cast<std::uint64_t>(info.st_size)) && SyncFile(file);
}

bool CutFile(FileHandle& file, std::uint64_t size) {
  const int fd = Descriptor(file);
  struct stat info {};
  if (fstat(fd, &info) != 0) return false;
  // The zeros reach the disk before the blocks are given back.
  return WriteZeros(file, size, static_cast<std::uint64_t>(info.st_size)) && SyncFile(file) &&
         ftruncate(fd, static_cast<off_t>(size)) == 0 &&
         lseek(fd, static_cast<off_t>(size), SEEK_SET) >= 0;
}

}  // namespace mw
