// Files and directories, named by DOS paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/text.h"

namespace mw {

// The pieces of a DOS path.
struct SplitPathParts {
  Text<67> directory;  // up to and including the last "\" or ":"
  Text<8> name;        // up to the first "." after that
  Text<4> extension;   // from that "." on
};
void SplitPath(std::string_view path, SplitPathParts& parts);

// An empty path does nothing and succeeds.
bool ChangeDirectory(std::string_view path);
bool DeleteFile(std::string_view name);
// Puts `from` in the place of `to` in one step, and makes that durable; on
// DOS, whose rename cannot replace, in the steps of ReplaceInSteps.
bool RenameFile(std::string_view from, std::string_view to);
bool IsDirectory(std::string_view path);

// A file opened for plain byte I/O; the text-file rules sit above this.
struct FileHandle {
  long long native = -1;
};

enum class FileCreate : unsigned char {
  kShared,   // readable by others as the user's umask allows
  kPrivate,  // readable and writable by the owner only
};

// Opens only a plain file, never waiting on a FIFO or a device.
bool OpenFileForReading(std::string_view name, FileHandle& file);
// As OpenFileForReading, and only a file of this user reached without a link:
// for names in a folder others may write into.
bool OpenOwnFileForReading(std::string_view name, FileHandle& file);
// Creates or empties the file. A name that differs only in case from an
// existing file replaces that file.
bool CreateFileForWriting(std::string_view name, FileCreate mode, FileHandle& file);
// Creates a new file that must not exist yet, not even as a link.
bool CreateNewFile(std::string_view name, FileCreate mode, FileHandle& file);
// Creates a new file, readable and writable by the owner only whatever the
// umask, in the folder of `beside`, under a name made from it that no other
// file has (so that a rename can put it in the place of `beside` in one
// step); `name` gets that name.
bool CreateTemporaryBeside(std::string_view beside, FileHandle& file, Text<kTextMax>& name);
// Removes what a killed run left of such files: plain files of this user
// named as CreateTemporaryBeside names them; and whatever stands under
// `old_name` in that folder (a link itself, never what it leads to; a folder
// stays), the one name an earlier version gave them. Only while no other run
// can be making one.
void DeleteOldTempsBeside(std::string_view beside, std::string_view old_name);
// Bytes read, 0 at the end, -1 on error.
long long ReadBytes(FileHandle& file, void* buffer, std::size_t size);
bool WriteBytes(FileHandle& file, const void* buffer, std::size_t size);
// Makes what was written durable.
bool SyncFile(FileHandle& file);
// Overwrites what the file holds from `size` on with zeros, makes that
// durable, and cuts the file there; the next write goes at `size`.
bool CutFile(FileHandle& file, std::uint64_t size);
// Lets the disk start on what was written so far, without waiting for it, so
// that a later SyncFile has less left to wait for.
void StartWriteBack(FileHandle& file);
bool CloseFile(FileHandle& file);
// Gives the new file the permission bits of the old one, where the host has
// them, but none that `widest` lacks.
bool CopyFileMode(std::string_view from, FileHandle& to, unsigned widest = 0777);
// A file's permission bits, where the host has them, taken from one file to
// be given to another later (the first may be gone by then).
struct FileMode {
  unsigned bits = 0;
  bool known = false;
};
bool ReadFileMode(std::string_view name, FileMode& mode);
bool ApplyFileMode(const FileMode& mode, FileHandle& to);
bool IsReadOnly(std::string_view name);
// Overwrites the file's bytes, makes that durable, then removes it, so that
// what it held is not left on the disk; false when any step failed. Only a
// plain file with this one name is overwritten: a link (never followed), a
// file with other names, a FIFO or a device is only removed.
bool WipeFile(std::string_view name);
// True for a host path that names the same file from any current folder.
bool IsAbsoluteHostPath(std::string_view host);
bool FileExists(std::string_view name);
// Whether the name leads to a plain file: no folder, FIFO or device.
bool IsPlainFile(std::string_view name);
// Whether the folder holds the name as anything at all, a dangling link too.
bool EntryExists(std::string_view name);
// The size of a plain file of this user reached without a link; -1 for
// anything else and for nothing.
long long OwnFileSize(std::string_view name);
// Removes the name and every other entry of its folder that differs from it
// only in case (a link is removed itself, never what it leads to), then
// creates the name as CreateNewFile does, as given, in the folder that was
// cleared. False, and nothing made, when one of them stays (a folder, say,
// or another user's file in a sticky folder).
bool CreateAfresh(std::string_view name, FileCreate mode, FileHandle& file);
// Renames `from` to `to` only while nothing stands under `to`; a link is
// renamed itself.
bool RenameNoReplace(std::string_view from, std::string_view to);
// RenameFile for a host whose rename never replaces: `to` is renamed aside,
// `from` put in its place, and only then is the old file removed; when `from`
// cannot be put there, `to` goes back, and both stay as they were.
bool ReplaceInSteps(std::string_view from, std::string_view to);
// True when both names lead to one file (the same inode, on this host).
bool IsSameFile(std::string_view a, std::string_view b);

// A folder of a run's own, readable by the owner only: `stem` and a unique
// ending, in `parent`. `made` is its path, closed by a separator.
bool CreatePrivateFolder(std::string_view parent, std::string_view stem, Text<kTextMax>& made);
// Makes the folder readable by the owner only, or keeps the one there.
bool CreateOwnFolder(std::string_view path);
// Removes a folder and everything in it, no link followed; a file with no
// other name is overwritten and made durable before it goes.
bool RemovePrivateFolder(std::string_view folder);

enum class RegularOpen : unsigned char { kOpened, kMissing, kNotRegular, kFailed };
// Opens a plain file for reading; a link, a FIFO or a device is refused
// without blocking on it.
RegularOpen OpenRegularFile(std::string_view name, FileHandle& file);

// What tells a file written since from one left alone.
struct FileStamp {
  bool exists = false;
  long long size = 0;
  long long modified_seconds = 0;
  long long modified_fraction = 0;
  unsigned long long identity = 0;
  bool operator==(const FileStamp&) const = default;
};
FileStamp StampFile(std::string_view name);
// Gives the file a modification time in a later second than `before` had,
// so that a reader comparing whole seconds sees it changed.
bool MarkModifiedAfter(std::string_view name, const FileStamp& before);
// Puts `from` in the place of `to`, as RenameFile does, and overwrites what
// `to` held, so no copy of its old bytes is left behind.
bool ReplaceWipingOld(std::string_view from, std::string_view to);

// The folder of the user's own settings for mailwax, closed by a separator:
// ~/.mailwax/ on this host.
bool FindUserSettingsFolder(Text<kTextMax>& folder);
// A lock on a folder, held until unlocked or the run ends; children do not
// inherit it.
struct FolderLock {
  long long native = -1;
};
enum class FolderLocking : unsigned char {
  kLocked,
  kBusy,         // another run holds it
  kUnavailable,  // the folder cannot be locked at all (gone, say)
};
FolderLocking LockFolder(std::string_view folder, FolderLock& lock);
void UnlockFolder(FolderLock& lock);

// Why the last file call failed, in a few words ("permission denied").
void DescribeLastFileError(Text<kTextMax>& reason);

// The current folder as the user names it, closed by a separator: on a POSIX
// host the shell's $PWD where that leads here (it may pass through a link),
// else the folder's own path. False when it cannot be found or does not fit.
bool FindCurrentFolder(Text<kTextMax>& folder);

// The host path a DOS path names: separators turned, drive dropped, and each
// part that does not exist as given looked up without regard to case.
bool ToHostPath(std::string_view path, Text<kTextMax>& host);

}  // namespace mw
