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

// Zeros over every byte the file holds, made durable.
bool Overwrite(FileHandle& file) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(HandleOf(file), &size)) return false;
  static const char zeros[4096] = {};
  for (long long left = size.QuadPart; left > 0;) {
    const std::size_t chunk =
        left < static_cast<long long>(sizeof zeros) ? static_cast<std::size_t>(left) : sizeof zeros;
    if (!WriteBytes(file, zeros, chunk)) return false;
    left -= static_cast<long long>(chunk);
  }
  return SyncFile(file);
}

}  // namespace

bool ToHostPath(std::string_view path, Text<kTextMax>& host) {
  Clear(host);
  // The system would end the path at a zero byte and name another file.
  if (path.find('\0') != std::string_view::npos) return false;
  return Assign(host, path);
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

bool OpenFileForReading(std::string_view name, FileHandle& file) {
  file.native = -1;
  // Without FILE_FLAG_BACKUP_SEMANTICS a folder does not open: no file to read.
  HANDLE handle = OpenHost(name, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  if (handle == INVALID_HANDLE_VALUE) return false;
  Keep(handle, file);
  return true;
}

bool CreateFileForWriting(std::string_view name, FileCreate, FileHandle& file) {
  return Create(name, CREATE_ALWAYS, file);
}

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

// Windows files have no permission bits; their ACL comes from the folder.
bool CopyFileMode(std::string_view from, FileHandle&, unsigned) {
  DWORD attributes = 0;
  return Attributes(from, attributes);
}

bool IsReadOnly(std::string_view name) {
  DWORD attributes = 0;
  return Attributes(name, attributes) && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool FileExists(std::string_view name) {
  DWORD attributes = 0;
  return Attributes(name, attributes);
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
  bool overwritten = !plain || Overwrite(file);
  CloseFile(file);
  return DeleteFile(name) && overwritten;
}

bool IsAbsoluteHostPath(std::string_view host) {
  const bool drive = host.size() >= 3 && host[1] == ':' && (host[2] == '\\' || host[2] == '/');
  const bool share = host.size() >= 2 && host[0] == '\\' && host[1] == '\\';
  return drive || share;
}

}  // namespace mw
