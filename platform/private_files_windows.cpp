// A run's private folder and the files that leave it, on Windows: the folder
// takes the permissions of the user's own folder it is made in, and files
// are overwritten before they go.
#include <windows.h>
#undef DeleteFile

#include <cstdint>
#include <cstdlib>

#include "platform/file_stamp_host.h"
#include "platform/file_system.h"
#include "platform/text.h"

namespace mw {
namespace {

// Paths arrive as text, are mostly turned into host form in a fixed-size buffer, and go to the
// ANSI Win32 calls, with failures reported through the return value. A private folder is created
// under a generated name and later emptied depth first, each file wiped before its folder is
// removed. Replacing a file overwrites the old bytes with zeros before the rename. The stamp and
// modification time calls share one time base, so seconds read by one can be set by the other.
constexpr std::string_view kSettingsName = "mailwax\\";
// The top folder is depth 0 and folders down to depth 4 are entered. A folder at depth 5 is left
// in place, so the removal reports false.
constexpr int kDepthMax = 4;
constexpr int kTriesMax = 100;

// The entry itself, never where a link or junction leads: a plain file with
// no other name is overwritten and flushed, then every entry is deleted.
Wipe WipeEntry(const char* host) {
  Wipe wiped = Wipe::kWiped;
  HANDLE handle = CreateFileA(host, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    wiped = Wipe::kNotWiped;
  } else {
    FileHandle file;
    file.native = static_cast<long long>(reinterpret_cast<std::intptr_t>(handle));
    BY_HANDLE_FILE_INFORMATION info;
    const bool own_bytes = GetFileInformationByHandle(handle, &info) != 0 &&
                           info.nNumberOfLinks == 1 &&
                           (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
                           GetFileType(handle) == FILE_TYPE_DISK;
    if (own_bytes && !OverwriteWithZeros(file)) wiped = Wipe::kNotWiped;
    CloseHandle(handle);
  }
  return DeleteFileA(host) != 0 ? wiped : Wipe::kFailed;
}

Wipe RemoveTree(Text<kTextMax>& path, int depth) {
  std::size_t base = path.length;
  Text<kTextMax> pattern = path;
  if (!Append(pattern, "\\*")) return Wipe::kFailed;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(CString(pattern), &found);
  Wipe removed = Wipe::kWiped;
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::string_view name = found.cFileName;
      if (name == "." || name == "..") continue;
      path.length = base;
      path.bytes[base] = '\0';
      if (!AppendChar(path, '\\') || !Append(path, name)) {
        removed = Wipe::kFailed;
        continue;
      }
      bool link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        removed = Worse(removed, WipeEntry(CString(path)));
        continue;
      }
      if (link) {
        removed = RemoveDirectoryA(CString(path)) != 0 ? removed : Wipe::kFailed;
        continue;
      }
      const Wipe inside = depth < kDepthMax ? RemoveTree(path, depth + 1) : Wipe::kFailed;
      removed = Worse(removed, inside);
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  path.length = base;
  path.bytes[base] = '\0';
  return RemoveDirectoryA(CString(path)) != 0 ? removed : Wipe::kFailed;
}

}  // namespace

bool CreatePrivateFolder(std::string_view parent, std::string_view stem, Text<kTextMax>& made) {
  for (int attempt = 0; attempt < kTriesMax; ++attempt) {
    // A folder's path cut short would be another's.
    bool fits = Assign(made, parent);
    if (made.length > 0 && made.bytes[made.length - 1] != '\\' &&
        made.bytes[made.length - 1] != '/')
      fits = AppendChar(made, '\\') && fits;
    fits = Append(made, stem) && fits;
    unsigned long long unique = (static_cast<unsigned long long>(GetCurrentProcessId()) << 20) ^
                                GetTickCount64() ^ static_cast<unsigned long long>(attempt) * 7919u;
    for (int i = 0; i < 6; ++i) {
      fits = AppendChar(made, static_cast<char>('a' + unique % 26)) && fits;
      unique /= 26;
    }
    if (!fits || !AppendChar(made, '\\')) return false;
    if (CreateDirectoryA(CString(made), nullptr) != 0) return true;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

bool CreateOwnFolder(std::string_view path) {
  Text<kTextMax> host;
  if (!ToHostPath(path, host)) return false;
  if (CreateDirectoryA(CString(host), nullptr) != 0) return true;
  // A plain file of that name gives the same error, so the path must also prove to be a folder.
  return GetLastError() == ERROR_ALREADY_EXISTS && IsDirectory(path);
}

bool CreateNewFolder(std::string_view path) {
  Text<kTextMax> host;
  return ToHostPath(path, host) && CreateDirectoryA(CString(host), nullptr) != 0;
}

namespace {

// Opened without FILE_SHARE_DELETE: while held, the folder can be neither
// renamed nor removed, so its path goes on leading to it.
bool HoldFolderOpened(std::string_view path, DWORD flags, HeldFolder& folder) {
  folder.native = -1;
  Text<kTextMax> host;
  if (!ToHostPath(path, host)) return false;
  HANDLE handle =
      CreateFileA(CString(host), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  folder.native = reinterpret_cast<long long>(handle);
  return true;
}

}  // namespace

bool HoldFolder(std::string_view path, HeldFolder& folder) {
  return HoldFolderOpened(path, FILE_FLAG_OPEN_REPARSE_POINT, folder);
}

bool HoldFolderThere(std::string_view path, HeldFolder& folder) {
  return HoldFolderOpened(path, 0, folder);
}

bool IsStillAt(std::string_view path, const HeldFolder& folder) {
  return folder.native >= 0 && IsDirectory(path);
}

// A held folder stays where it is: its path reaches it and what it holds.
bool EnterHeldFolder(const HeldFolder& folder, std::string_view path) {
  return folder.native >= 0 && ChangeDirectory(path);
}

// Windows removes no folder that is held, nor the current one: the hold
// goes first, and the folder that holds it becomes the current one.
Wipe RemoveHeldFolder(HeldFolder& folder, std::string_view path) {
  ReleaseFolder(folder);
  std::size_t end = path.size();
  auto separator = [&](std::size_t at) { return path[at] == '\\' || path[at] == '/'; };
  while (end > 0 && separator(end - 1)) --end;
  while (end > 0 && !separator(end - 1)) --end;
  (void)ChangeDirectory(path.substr(0, end));
  return RemovePrivateFolder(path);
}

void ReleaseFolder(HeldFolder& folder) {
  if (folder.native >= 0) CloseHandle(reinterpret_cast<HANDLE>(folder.native));
  folder.native = -1;
}

Wipe RemovePrivateFolder(std::string_view folder) {
  Text<kTextMax> host;
  if (!ToHostPath(folder, host)) return Wipe::kFailed;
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
  // The size comes in two 32-bit halves: high 1 and low 5 make 4294967301.
  stamp.size = static_cast<long long>((static_cast<unsigned long long>(data.nFileSizeHigh) << 32) |
                                      data.nFileSizeLow);
  unsigned long long ticks =
      (static_cast<unsigned long long>(data.ftLastWriteTime.dwHighDateTime) << 32) |
      data.ftLastWriteTime.dwLowDateTime;
  // File times count 100-nanosecond ticks from 1601, so 25000000 ticks give 2 seconds and a
  // fraction of 5000000.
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
  // `seconds` counts from 1601, as in StampFile; the fraction becomes zero.
  unsigned long long ticks = static_cast<unsigned long long>(seconds) * 10000000u;
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(ticks);
  time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  bool set = SetFileTime(handle, nullptr, nullptr, &time) != 0;
  CloseHandle(handle);
  return set;
}

// An open file cannot be renamed over here, and its bytes are overwritten
// only once the new file stands: the old one is renamed aside first, the new
// one put in its place (the old one going back where that fails), and only
// then is the old one overwritten and deleted.
Wipe ReplaceWipingOld(std::string_view from, std::string_view to) {
  Text<kTextMax> host;
  Text<kTextMax> aside;
  if (!ToHostPath(to, host)) return Wipe::kFailed;
  // Nothing, or a folder (which no rename replaces), has no bytes to wipe.
  const DWORD attributes = GetFileAttributesA(CString(host));
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return RenameFile(from, to) ? Wipe::kWiped : Wipe::kFailed;
  }
  bool moved = false;
  for (int attempt = 0; attempt < kTriesMax && !moved; ++attempt) {
    char room[kDecimalMax];
    aside = host;
    if (!Append(aside, "-wipe") ||
        !Append(aside, FormatDecimal(static_cast<unsigned>(attempt), room))) {
      return Wipe::kFailed;
    }
    moved = MoveFileExA(CString(host), CString(aside), MOVEFILE_WRITE_THROUGH) != 0;
    if (!moved && GetLastError() != ERROR_ALREADY_EXISTS) return Wipe::kFailed;
  }
  if (!moved) return Wipe::kFailed;
  if (!RenameFile(from, to)) {
    (void)MoveFileExA(CString(aside), CString(host), MOVEFILE_WRITE_THROUGH);
    return Wipe::kFailed;
  }
  const Wipe wiped = WipeEntry(CString(aside));
  return wiped == Wipe::kFailed ? Wipe::kNotWiped : wiped;
}

bool FindUserSettingsFolder(Text<kTextMax>& folder) {
  const char* data = std::getenv("APPDATA");
  // Refusing an empty value keeps the `length - 1` below in range.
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
