// Files and directories, named by DOS paths.
#pragma once

#include <cstddef>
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
// Puts `from` in the place of `to` in one step, and makes that durable.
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

bool OpenFileForReading(std::string_view name, FileHandle& file);
// Creates or empties the file. A name that differs only in case from an
// existing file replaces that file.
bool CreateFileForWriting(std::string_view name, FileCreate mode, FileHandle& file);
// Creates a new file that must not exist yet.
bool CreateNewFile(std::string_view name, FileCreate mode, FileHandle& file);
// Creates a new file in the folder of `beside`, under a name made from it
// that no other file has (so that a rename can put it in the place of
// `beside` in one step); `name` gets that name.
bool CreateTemporaryBeside(std::string_view beside, FileCreate mode, FileHandle& file,
                           Text<kTextMax>& name);
// Bytes read, 0 at the end, -1 on error.
long long ReadBytes(FileHandle& file, void* buffer, std::size_t size);
bool WriteBytes(FileHandle& file, const void* buffer, std::size_t size);
// Makes what was written durable.
bool SyncFile(FileHandle& file);
// Lets the disk start on what was written so far, without waiting for it, so
// that a later SyncFile has less left to wait for.
void StartWriteBack(FileHandle& file);
bool CloseFile(FileHandle& file);
// Gives the new file the permission bits of the old one, where the host has them.
bool CopyFileMode(std::string_view from, FileHandle& to);
bool IsReadOnly(std::string_view name);
// Overwrites the file's bytes, makes that durable, then removes it, so that
// what it held is not left on the disk; false when any step failed.
bool WipeFile(std::string_view name);
bool FileExists(std::string_view name);
// True when both names lead to one file (the same inode, on this host).
bool IsSameFile(std::string_view a, std::string_view b);

// The host path a DOS path names: separators turned, drive dropped, and each
// part that does not exist as given looked up without regard to case.
bool ToHostPath(std::string_view path, Text<kTextMax>& host);

}  // namespace mw
