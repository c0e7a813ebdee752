// Files and directories on Windows: DOS paths are native here (backslashes,
// drive letters, names without regard to case), so they go to the system as
// they stand; a FileHandle holds the file's HANDLE.
#include <windows.h>
// The system's macro would rename this module's DeleteFile.
#undef DeleteFile

#include <io.h>

#include <cstdint>
#include <string_view>

#include "platform/file_system.h"

namespace mw {
namespace {

// Others may read a file being written, as on DOS with SHARE not loaded.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// ReadFile and WriteFile count in DWORDs.
constexpr std::size_t kChunkMax = 1u << 30;
// What makes a temporary's name its own; _mktemp_s fills in the X's.
constexpr std::string_view kTemporaryEnding = "-XXXXXX";

HANDLE HandleOf(const FileHandle& file) {
  return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(file.native));
}

void Keep(HANDLE handle, FileHandle& file) {
  file.native = static_cast<long long>(reinterpret_cast<std::intptr_t>(handle));
}

bool Attributes(std::string_view name, DWORD& attributes) {
  Text<kTextMax> host;
  if (!ToHostPath(name, host)) return false;
  attributes = GetFileAttributesA(CString(host));
  return attributes != INVALID_FILE_ATTRIBUTES;
}

HANDLE OpenHost(std::string_view name, DWORD access, DWORD disposition, DWORD flags) {
  Text<kTextMax> host;
  if (!ToHostPath(name, host)) return INVALID_HANDLE_VALUE;
  return CreateFileA(CString(host), access, kShareAll, nullptr, disposition, flags, nullptr);
}

// Working files need no ACL of their own: a new file takes the folder's
// inherited permissions, which on Windows already keep other users out of
// the user's own folders.
bool Create(std::string_view name, DWORD disposition, FileHandle& file) {
  file.native = -1;
  HANDLE handle = OpenHost(name, GENERIC_WRITE, disposition, FILE_ATTRIBUTE_NORMAL);
  if (handle == INVALID_HANDLE_VALUE) return false;
  Keep(handle, file);
  return true;
}

bool IdentifyFile(std::string_view name, BY_HANDLE_FILE_INFORMATION& info) {
  // No access rights are needed to ask who a file is; folders need the flag.
  HANDLE handle = OpenHost(name, 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (handle == INVALID_HANDLE_VALUE) return false;
  bool known = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  return known;
}

// A file to read is a plain file on a disk, and, for the own kind, the name's
// own file rather than where a link or junction leads.
bool OpenForReading(std::string_view name, DWORD flags, FileHandle& file) {
  file.native = -1;
  // Without FILE_FLAG_BACKUP_SEMANTICS a folder does not open: no file to read.
  HANDLE handle = OpenHost(name, GENERIC_READ, OPEN_EXISTING, flags);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  bool plain =
      GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) != 0 &&
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
  if (!plain) {
    CloseHandle(handle);
    return false;
  }
  Keep(handle, file);
  return true;
}

// `count` zeros from where the file's position is.
bool WriteZeros(FileHandle& file, long long count) {
  static const char zeros[64 * 1024] = {};
  for (long long left = count; left > 0;) {
    const std::size_t chunk =
        left < static_cast<long long>(sizeof zeros) ? static_cast<std::size_t>(left) : sizeof zeros;
    if (!WriteBytes(file, zeros, chunk)) return false;
    left -= static_cast<long long>(chunk);
  }
  return true;
}

}  // namespace

bool OverwriteWithZeros(FileHandle& file) {
  LARGE_INTEGER size;
  LARGE_INTEGER start{};
  if (!GetFileSizeEx(HandleOf(file), &size) ||
      !SetFilePointerEx(HandleOf(file), start, nullptr, FILE_BEGIN)) {
    return false;
  }
  return WriteZeros(file, size.QuadPart) && SyncFile(file);
}

bool ToHostPath(std::string_view path, Text<kTextMax>& host) {
  Clear(host);
  // The system would end the path at a zero byte and name another file.
  if (path.find('\0') != std::string_view::npos) return false;
  return Assign(host, path);
}

bool FindCurrentFolder(Text<kTextMax>& folder) {
  Clear(folder);
  char own[kTextMax + 1];
  DWORD length = GetCurrentDirectoryA(sizeof own, own);
  if (length == 0 || length >= sizeof own || !Assign(folder, own)) return false;
  return folder.bytes[folder.length - 1] == '\\' || AppendChar(folder, '\\');
}

bool ChangeDirectory(std::string_view path) {
  if (path.empty()) return true;
  Text<kTextMax> host;
  // A path with a drive makes that drive current too, as on DOS.
  return ToHostPath(path, host) && SetCurrentDirectoryA(CString(host)) != 0;
}

bool DeleteFile(std::string_view name) {
  Text<kTextMax> host;
  return ToHostPath(name, host) && DeleteFileA(CString(host)) != 0;
}

bool RenameFile(std::string_view from, std::string_view to) {
  Text<kTextMax> host_from;
  Text<kTextMax> host_to;
  if (!ToHostPath(from, host_from) || !ToHostPath(to, host_to)) return false;
  // As rename(2): an existing target is replaced.
  // Write-through: the new name lasts before the caller goes on.
  return MoveFileExA(CString(host_from), CString(host_to),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool IsDirectory(std::string_view path) {
  DWORD attributes = 0;
  return Attributes(path, attributes) && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool VisitFolderEntries(std::string_view folder,
                        bool (*visit)(void* context, std::string_view name), void* context) {
  Text<kTextMax> pattern;
  if (!ToHostPath(folder, pattern)) return false;
  if (pattern.length > 0 && pattern.bytes[pattern.length - 1] != '\\' && !AppendChar(pattern, '\\'))
    return false;
  if (!AppendChar(pattern, '*')) return false;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(CString(pattern), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  do {
    if (!visit(context, found.cFileName)) break;
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return true;
}

bool OpenFileForReading(std::string_view name, FileHandle& file) {
  return OpenForReading(name, FILE_ATTRIBUTE_NORMAL, file);
}

// Windows files have no owner bits to check: their ACL comes from the folder,
// which keeps other users out of the user's own folders.
bool OpenOwnFileForReading(std::string_view name, FileHandle& file) {
  return OpenForReading(name, FILE_FLAG_OPEN_REPARSE_POINT, file);
}

bool CreateFileForWriting(std::string_view name, FileCreate, FileHandle& file) {
  return Create(name, CREATE_ALWAYS, file);
}

// CREATE_NEW fails on any name that stands, a link included.
bool CreateNewFile(std::string_view name, FileCreate, FileHandle& file) {
  return Create(name, CREATE_NEW, file);
}

long long ReadBytes(FileHandle& file, void* buffer, std::size_t size) {
  DWORD got = 0;
  DWORD wanted = static_cast<DWORD>(size < kChunkMax ? size : kChunkMax);
  if (!ReadFile(HandleOf(file), buffer, wanted, &got, nullptr)) {
    // The writing end of a pipe has closed: the end, as for a file.
    return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
  }
  return got;
}

bool WriteBytes(FileHandle& file, const void* buffer, std::size_t size) {
  const char* at = static_cast<const char*>(buffer);
  while (size > 0) {
    DWORD put = 0;
    DWORD chunk = static_cast<DWORD>(size < kChunkMax ? size : kChunkMax);
    if (!WriteFile(HandleOf(file), at, chunk, &put, nullptr) || put == 0) return false;
    at += put;
    size -= put;
  }
  return true;
}

bool OverwriteBytes(FileHandle& file, std::uint64_t offset, const void* buffer, std::size_t size) {
  HANDLE handle = HandleOf(file);
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(offset);
  const LARGE_INTEGER none{};
  if (!SetFilePointerEx(handle, at, nullptr, FILE_BEGIN)) return false;
  const bool written = WriteBytes(file, buffer, size);
  return SetFilePointerEx(handle, none, nullptr, FILE_END) && written;
}

bool SyncFile(FileHandle& file) {
  HANDLE handle = HandleOf(file);
  if (FlushFileBuffers(handle)) return true;
  // A console or a pipe has nothing to make durable.
  return GetFileType(handle) != FILE_TYPE_DISK;
}

// Windows has no write-back hint short of FlushFileBuffers, which waits; the
// later SyncFile does the work.
void StartWriteBack(FileHandle&) {}

bool CloseFile(FileHandle& file) {
  if (file.native < 0) return false;
  HANDLE handle = HandleOf(file);
  file.native = -1;
  return CloseHandle(handle) != 0;
}

void DeleteOldTempsBeside(std::string_view beside, std::string_view old_name) {
  Text<kTextMax> pattern;
  if (!Assign(pattern, beside) || !Append(pattern, "-??????")) return;
  std::string_view folder = Slice(View(pattern), 0, View(pattern).find_last_of("\\/:") + 1);
  Text<kTextMax> old_path;
  // A link is removed itself; a folder is not removed by DeleteFileA.
  if (Assign(old_path, folder) && Append(old_path, old_name)) DeleteFileA(CString(old_path));
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(CString(pattern), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
      continue;
    }
    Text<kTextMax> path;
    if (Assign(path, folder) && Append(path, found.cFileName)) DeleteFileA(CString(path));
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

// Windows files have no permission bits; their ACL comes from the folder.
bool CopyFileMode(std::string_view from, FileHandle&, unsigned) {
  DWORD attributes = 0;
  return Attributes(from, attributes);
}

bool ReadFileMode(std::string_view name, FileMode& mode) {
  mode = FileMode{};
  DWORD attributes = 0;
  mode.known = Attributes(name, attributes);
  return mode.known;
}

bool ApplyFileMode(const FileMode& mode, FileHandle&) {
  return mode.known;
}

bool IsReadOnly(std::string_view name) {
  DWORD attributes = 0;
  return Attributes(name, attributes) && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool FileExists(std::string_view name) {
  DWORD attributes = 0;
  return Attributes(name, attributes);
}

bool IsPlainFile(std::string_view name) {
  DWORD attributes = 0;
  return Attributes(name, attributes) && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// A link's own attributes: the system does not follow it here.
bool EntryExists(std::string_view name) {
  DWORD attributes = 0;
  return Attributes(name, attributes);
}

long long OwnFileSize(std::string_view name) {
  Text<kTextMax> host;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!ToHostPath(name, host) ||
      !GetFileAttributesExA(CString(host), GetFileExInfoStandard, &data)) {
    return -1;
  }
  if ((data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    return -1;
  }
  return static_cast<long long>((static_cast<unsigned long long>(data.nFileSizeHigh) << 32) |
                                data.nFileSizeLow);
}

// Names are found without regard to case already: one name, one file.
bool CreateAfresh(std::string_view name, FileCreate mode, FileHandle& file) {
  // Whatever stays is found just below.
  (void)DeleteFile(name);
  return !EntryExists(name) && CreateNewFile(name, mode, file);
}

// Without MOVEFILE_REPLACE_EXISTING the move fails on a name that stands; a
// link is moved itself.
bool RenameNoReplace(std::string_view from, std::string_view to) {
  Text<kTextMax> host_from;
  Text<kTextMax> host_to;
  if (!ToHostPath(from, host_from) || !ToHostPath(to, host_to)) return false;
  return MoveFileExA(CString(host_from), CString(host_to), 0) != 0;
}

bool IsSameFile(std::string_view a, std::string_view b) {
  BY_HANDLE_FILE_INFORMATION info_a;
  BY_HANDLE_FILE_INFORMATION info_b;
  if (!IdentifyFile(a, info_a) || !IdentifyFile(b, info_b)) return false;
  return info_a.dwVolumeSerialNumber == info_b.dwVolumeSerialNumber &&
         info_a.nFileIndexHigh == info_b.nFileIndexHigh &&
         info_a.nFileIndexLow == info_b.nFileIndexLow;
}

// The folder's inherited permissions are the owner's own (see Create).
bool CreateTemporaryBeside(std::string_view beside, FileHandle& file, Text<kTextMax>& name) {
  file.native = -1;
  if (!ToHostPath(beside, name) || !Append(name, kTemporaryEnding)) return false;
  if (_mktemp_s(name.bytes, name.length + 1) != 0) return false;
  return Create(View(name), CREATE_NEW, file);
}

bool WipeFile(std::string_view name) {
  FileHandle file;
  // The link itself, never what it points to.
  HANDLE handle = OpenHost(name, GENERIC_WRITE, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
  if (handle == INVALID_HANDLE_VALUE) return false;
  Keep(handle, file);
  BY_HANDLE_FILE_INFORMATION info;
  bool plain = GetFileInformationByHandle(handle, &info) && info.nNumberOfLinks == 1 &&
               (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
               GetFileType(handle) == FILE_TYPE_DISK;
  bool overwritten = !plain || OverwriteWithZeros(file);
  overwritten = CloseFile(file) && overwritten;
  return DeleteFile(name) && overwritten;
}

bool IsAbsoluteHostPath(std::string_view host) {
  const bool drive = host.size() >= 3 && host[1] == ':' && (host[2] == '\\' || host[2] == '/');
  const bool share = host.size() >= 2 && host[0] == '\\' && host[1] == '\\';
  return drive || share;
}

// A folder cannot be locked here, so a lock file in it is opened shared with
// nobody, and goes when the last handle closes.
FolderLocking LockFolder(std::string_view folder, FolderLock& lock) {
  lock.native = -1;
  Text<kTextMax> host;
  if (!ToHostPath(folder, host)) return FolderLocking::kUnavailable;
  if (host.length > 0 && host.bytes[host.length - 1] != '\\' && !AppendChar(host, '\\')) {
    return FolderLocking::kUnavailable;
  }
  if (!Append(host, "mailwax.lck")) return FolderLocking::kUnavailable;
  HANDLE handle = CreateFileA(CString(host), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    lock.native = static_cast<long long>(reinterpret_cast<std::intptr_t>(handle));
    return FolderLocking::kLocked;
  }
  DWORD error = GetLastError();
  bool busy = error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED;
  return busy ? FolderLocking::kBusy : FolderLocking::kUnavailable;
}

void UnlockFolder(FolderLock& lock) {
  if (lock.native < 0) return;
  CloseHandle(reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(lock.native)));
  lock.native = -1;
}

void DescribeLastFileError(Text<kTextMax>& reason) {
  char message[kTextMax];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                GetLastError(), MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT), message,
                                sizeof message, nullptr);
  // The system ends its text with a full stop and a line end.
  while (length > 0 && (message[length - 1] == '\r' || message[length - 1] == '\n' ||
                        message[length - 1] == '.' || message[length - 1] == ' ')) {
    --length;
  }
  AssignHead(reason, std::string_view(message, length));  // it fits: its buffer is no larger
  if (reason.length > 0 && reason.bytes[0] >= 'A' && reason.bytes[0] <= 'Z') {
    reason.bytes[0] = static_cast<char>(reason.bytes[0] - 'A' + 'a');
  }
  if (reason.length == 0) AssignLiteral(reason, "the system gives no reason");
}

bool CutFile(FileHandle& file, std::uint64_t size) {
  HANDLE handle = HandleOf(file);
  LARGE_INTEGER old_size;
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(size);
  if (!GetFileSizeEx(handle, &old_size) || !SetFilePointerEx(handle, at, nullptr, FILE_BEGIN)) {
    return false;
  }
  // The zeros reach the disk before the clusters are given back.
  return WriteZeros(file, old_size.QuadPart - at.QuadPart) && SyncFile(file) &&
         SetFilePointerEx(handle, at, nullptr, FILE_BEGIN) && SetEndOfFile(handle);
}

}  // namespace mw
