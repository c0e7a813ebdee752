// A run's private folder and the files that leave it, on Windows: the folder
// takes the permissions of the user's own folder it is made in, and files
// are overwritten before they go.
#include <windows.h>
#undef DeleteFile

#include <cstdlib>

#include "platform/file_stamp_host.h"
#include "platform/file_system.h"

namespace mw {
namespace {

constexpr std::string_view kSettingsName = "mailwax\\";
constexpr int kDepthMax = 4;
constexpr int kTriesMax = 100;

char g_zeros[64 * 1024];

bool OverwriteFile(const char* host) {
  HANDLE handle = CreateFileA(host, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  bool written = GetFileSizeEx(handle, &size) != 0;
  long long left = size.QuadPart;
  while (written && left > 0) {
    DWORD chunk = left < static_cast<long long>(sizeof g_zeros)
                      ? static_cast<DWORD>(left)
                      : static_cast<DWORD>(sizeof g_zeros);
    DWORD put = 0;
    written = WriteFile(handle, g_zeros, chunk, &put, nullptr) != 0 && put == chunk;
    left -= put;
  }
  written = written && FlushFileBuffers(handle) != 0;
  CloseHandle(handle);
  return written;
}

bool RemoveTree(Text<kTextMax>& path, int depth) {
  std::size_t base = path.length;
  Text<kTextMax> pattern = path;
  if (!Append(pattern, "\\*")) return false;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(CString(pattern), &found);
  bool removed = true;
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::string_view name = found.cFileName;
      if (name == "." || name == "..") continue;
      path.length = base;
      path.bytes[base] = '\0';
      if (!AppendChar(path, '\\') || !Append(path, name)) {
        removed = false;
        continue;
      }
      bool link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        removed = (link ? RemoveDirectoryA(CString(path)) != 0
                        : depth < kDepthMax && RemoveTree(path, depth + 1)) &&
                  removed;
        continue;
      }
      // The platform's wipe overwrites no link's target; what it could not
      // overwrite still goes.
      if (!WipeFile(View(path))) DeleteFileA(CString(path));
      removed = GetFileAttributesA(CString(path)) == INVALID_FILE_ATTRIBUTES && removed;
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  path.length = base;
  path.bytes[base] = '\0';
  return RemoveDirectoryA(CString(path)) != 0 && removed;
}

}  // namespace

bool CreatePrivateFolder(std::string_view parent, std::string_view stem, Text<kTextMax>& made) {
  for (int attempt = 0; attempt < kTriesMax; ++attempt) {
    Assign(made, parent);
    if (made.length > 0 && made.bytes[made.length - 1] != '\\' &&
        made.bytes[made.length - 1] != '/')
      AppendChar(made, '\\');
    Append(made, stem);
    unsigned long long unique = (static_cast<unsigned long long>(GetCurrentProcessId()) << 20) ^
                                GetTickCount64() ^ static_cast<unsigned long long>(attempt) * 7919u;
    for (int i = 0; i < 6; ++i) {
      AppendChar(made, static_cast<char>('a' + unique % 26));
      unique /= 26;
    }
    if (!AppendChar(made, '\\')) return false;
    if (CreateDirectoryA(CString(made), nullptr) != 0) return true;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

bool CreateOwnFolder(std::string_view path) {
  Text<kTextMax> host;
  if (!ToHostPath(path, host)) return false;
  if (CreateDirectoryA(CString(host), nullptr) != 0) return true;
  return GetLastError() == ERROR_ALREADY_EXISTS && IsDirectory(path);
}

bool CreateNewFolder(std::string_view path) {
  Text<kTextMax> host;
  return ToHostPath(path, host) && CreateDirectoryA(CString(host), nullptr) != 0;
}

// Opened without FILE_SHARE_DELETE: while held, the folder can be neither
// renamed nor removed, so its path goes on leading to it.
bool HoldFolder(std::string_view path, HeldFolder& folder) {
  folder.native = -1;
  Text<kTextMax> host;
  if (!ToHostPath(path, host)) return false;
  HANDLE handle = CreateFileA(CString(host), FILE_LIST_DIRECTORY,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  folder.native = reinterpret_cast<long long>(handle);
  return true;
}

bool IsStillAt(std::string_view path, const HeldFolder& folder) {
  return folder.native >= 0 && IsDirectory(path);
}

// A held folder stays where it is: its path reaches what it holds.
bool EmptyHeldFolder(HeldFolder& folder) {
  ReleaseFolder(folder);
  return false;
}

void ReleaseFolder(HeldFolder& folder) {
  if (folder.native >= 0) CloseHandle(reinterpret_cast<HANDLE>(folder.native));
  folder.native = -1;
}

bool RemovePrivateFolder(std::string_view folder) {
  Text<kTextMax> host;
  if (!ToHostPath(folder, host)) return false;
  while (host.length > 1 &&
         (host.bytes[host.length - 1] == '\\' || host.bytes[host.length - 1] == '/'))
    host.bytes[--host.length] = '\0';
  return RemoveTree(host, 0);
}

PlainOpen OpenPlainFile(std::string_view name, FileHandle& file) {
  Text<kTextMax> host;
  if (!ToHostPath(name, host)) return PlainOpen::kFailed;
  DWORD attributes = GetFileAttributesA(CString(host));
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD error = GetLastError();
    bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    return missing ? PlainOpen::kMissing : PlainOpen::kFailed;
  }
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
    return PlainOpen::kNotPlain;
  return OpenFileForReading(name, file) ? PlainOpen::kOpened : PlainOpen::kFailed;
}

FileStamp StampFile(std::string_view name) {
  FileStamp stamp;
  Text<kTextMax> host;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!ToHostPath(name, host) ||
      GetFileAttributesExA(CString(host), GetFileExInfoStandard, &data) == 0)
    return stamp;
  stamp.exists = true;
  stamp.size = static_cast<long long>((static_cast<unsigned long long>(data.nFileSizeHigh) << 32) |
                                      data.nFileSizeLow);
  unsigned long long ticks =
      (static_cast<unsigned long long>(data.ftLastWriteTime.dwHighDateTime) << 32) |
      data.ftLastWriteTime.dwLowDateTime;
  stamp.modified_seconds = static_cast<long long>(ticks / 10000000u);
  stamp.modified_fraction = static_cast<long long>(ticks % 10000000u);
  return stamp;
}

bool SetModifiedSeconds(std::string_view name, long long seconds) {
  Text<kTextMax> host;
  if (!ToHostPath(name, host)) return false;
  HANDLE handle = CreateFileA(CString(host), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  unsigned long long ticks = static_cast<unsigned long long>(seconds) * 10000000u;
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(ticks);
  time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  bool set = SetFileTime(handle, nullptr, nullptr, &time) != 0;
  CloseHandle(handle);
  return set;
}

bool ReplaceWipingOld(std::string_view from, std::string_view to) {
  Text<kTextMax> host;
  // An open file cannot be renamed over here: the old bytes go first.
  if (ToHostPath(to, host) && FileExists(to)) OverwriteFile(CString(host));
  return RenameFile(from, to);
}

bool FindUserSettingsFolder(Text<kTextMax>& folder) {
  const char* data = std::getenv("APPDATA");
  if (data == nullptr || data[0] == '\0' || !Assign(folder, data)) return false;
  if (folder.bytes[folder.length - 1] != '\\' && !AppendChar(folder, '\\')) return false;
  return Append(folder, kSettingsName);
}

bool FindMultiMailSettings(Text<kTextMax>& path) {
  const char* folder = std::getenv("MMAIL");
  if (folder == nullptr || folder[0] == '\0') folder = std::getenv("HOME");
  if (folder == nullptr || folder[0] == '\0' || !Assign(path, folder)) return false;
  if (path.bytes[path.length - 1] != '\\' && !AppendChar(path, '\\')) return false;
  return Append(path, ".mmailrc");
}

bool MultiMailConsoleIsLatin1ByDefault() {
  return false;  // the DOS, OS/2 and Windows builds take CP437
}

}  // namespace mw
