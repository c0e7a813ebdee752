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
// The path as it names the file from any current folder: a relative one gets
// the current folder (FindCurrentFolder) in front, a whole one is kept as
// given. False when the folder cannot be found, the whole path does not fit,
// or it is relative to another drive's current folder.
[[nodiscard]] bool MakePathWhole(std::string_view path, Text<kTextMax>& whole);

// An empty path does nothing and succeeds.
[[nodiscard]] bool ChangeDirectory(std::string_view path);
[[nodiscard]] bool DeleteFile(std::string_view name);
// Puts `from` in the place of `to` in one step, and makes that durable; on
// DOS, whose rename cannot replace, in the steps of ReplaceInSteps.
[[nodiscard]] bool RenameFile(std::string_view from, std::string_view to);
[[nodiscard]] bool IsDirectory(std::string_view path);
// Hands each entry name of the folder to `visit`, in the folder's own order,
// until `visit` gives false; false when the folder cannot be read.
[[nodiscard]] bool VisitFolderEntries(std::string_view folder,
                                      bool (*visit)(void* context, std::string_view name),
                                      void* context);

// A file opened for plain byte I/O; the text-file rules sit above this.
struct FileHandle {
  long long native = -1;
};

enum class FileCreate : unsigned char {
  kShared,   // readable by others as the user's umask allows
  kPrivate,  // readable and writable by the owner only
};

// Opens only a plain file, never waiting on a FIFO or a device.
[[nodiscard]] bool OpenFileForReading(std::string_view name, FileHandle& file);
// As OpenFileForReading, and only a file of this user reached without a link:
// for names in a folder others may write into.
[[nodiscard]] bool OpenOwnFileForReading(std::string_view name, FileHandle& file);
enum class PlainOpen : unsigned char { kOpened, kMissing, kNotPlain, kFailed };
// As OpenFileForReading, a link refused too, and saying why nothing opened.
[[nodiscard]] PlainOpen OpenPlainFile(std::string_view name, FileHandle& file);
// Creates or empties the file. A name that differs only in case from an
// existing file replaces that file.
[[nodiscard]] bool CreateFileForWriting(std::string_view name, FileCreate mode, FileHandle& file);
// Creates a new file that must not exist yet, not even as a link.
[[nodiscard]] bool CreateNewFile(std::string_view name, FileCreate mode, FileHandle& file);
// Creates a new file, readable and writable by the owner only whatever the
// umask, in the folder of `beside`, under a name made from it that no other
// file has (so that a rename can put it in the place of `beside` in one
// step); `name` gets that name.
[[nodiscard]] bool CreateTemporaryBeside(std::string_view beside, FileHandle& file,
                                         Text<kTextMax>& name);
// Removes what a killed run left of such files: plain files of this user
// named as CreateTemporaryBeside names them; and whatever stands under
// `old_name` in that folder (a link itself, never what it leads to; a folder
// stays), the one name an earlier version gave them. Only while no other run
// can be making one.
void DeleteOldTempsBeside(std::string_view beside, std::string_view old_name);
// Bytes read, 0 at the end, -1 on error.
[[nodiscard]] long long ReadBytes(FileHandle& file, void* buffer, std::size_t size);
[[nodiscard]] bool WriteBytes(FileHandle& file, const void* buffer, std::size_t size);
// Writes over bytes the file already holds, from `offset` on; the next
// WriteBytes still goes at the file's end.
[[nodiscard]] bool OverwriteBytes(FileHandle& file, std::uint64_t offset, const void* buffer,
                                  std::size_t size);
// Makes what was written durable.
[[nodiscard]] bool SyncFile(FileHandle& file);
// Writes zeros over every byte the file holds, from its start, and makes
// that durable; the file keeps its size.
[[nodiscard]] bool OverwriteWithZeros(FileHandle& file);
// Overwrites what the file holds from `size` on with zeros, makes that
// durable, and cuts the file there; the next write goes at `size`.
[[nodiscard]] bool CutFile(FileHandle& file, std::uint64_t size);
// Lets the disk start on what was written so far, without waiting for it, so
// that a later SyncFile has less left to wait for.
void StartWriteBack(FileHandle& file);
[[nodiscard]] bool CloseFile(FileHandle& file);
// Closes a file that was only read: a failed close loses nothing.
inline void CloseAfterReading(FileHandle& file) {
  (void)CloseFile(file);
}
// Closes a file whose bytes are not kept (its writing failed already, or it
// is about to go): a failed close has nothing left to lose.
inline void CloseDiscarded(FileHandle& file) {
  (void)CloseFile(file);
}
// Gives the new file the permission bits of the old one, where the host has
// them, but none that `widest` lacks.
[[nodiscard]] bool CopyFileMode(std::string_view from, FileHandle& to, unsigned widest = 0777);
// A file's permission bits, where the host has them, taken from one file to
// be given to another later (the first may be gone by then).
struct FileMode {
  unsigned bits = 0;
  bool known = false;
};
[[nodiscard]] bool ReadFileMode(std::string_view name, FileMode& mode);
[[nodiscard]] bool ApplyFileMode(const FileMode& mode, FileHandle& to);
[[nodiscard]] bool IsReadOnly(std::string_view name);
// Overwrites the file's bytes, makes that durable, then removes it, so that
// what it held is not left on the disk; false when any step failed. Only a
// plain file with this one name is overwritten: a link (never followed), a
// file with other names, a FIFO or a device is only removed.
[[nodiscard]] bool WipeFile(std::string_view name);
// True for a host path that names the same file from any current folder.
[[nodiscard]] bool IsAbsoluteHostPath(std::string_view host);
[[nodiscard]] bool FileExists(std::string_view name);
// Whether the name leads to a plain file: no folder, FIFO or device.
[[nodiscard]] bool IsPlainFile(std::string_view name);
// Whether the folder holds the name as anything at all, a dangling link too.
[[nodiscard]] bool EntryExists(std::string_view name);
// The size of a plain file of this user reached without a link; -1 for
// anything else and for nothing.
long long OwnFileSize(std::string_view name);
// Removes the name and every other entry of its folder that differs from it
// only in case (a link is removed itself, never what it leads to), then
// creates the name as CreateNewFile does, as given, in the folder that was
// cleared. False, and nothing made, when one of them stays (a folder, say,
// or another user's file in a sticky folder).
[[nodiscard]] bool CreateAfresh(std::string_view name, FileCreate mode, FileHandle& file);
// Renames `from` to `to` only while nothing stands under `to`; a link is
// renamed itself.
[[nodiscard]] bool RenameNoReplace(std::string_view from, std::string_view to);
// RenameFile for a host whose rename never replaces: `to` is renamed aside,
// `from` put in its place, and only then is the old file removed; when `from`
// cannot be put there, `to` goes back, and both stay as they were. Should
// even that fail, `to` is missing and its old file stays beside it under
// another name, never removed.
[[nodiscard]] bool ReplaceInSteps(std::string_view from, std::string_view to);
// True when both names lead to one file (the same inode, on this host).
[[nodiscard]] bool IsSameFile(std::string_view a, std::string_view b);

// A folder of a run's own, readable by the owner only: `stem` and a unique
// ending, in `parent`. `made` is its path, closed by a separator.
[[nodiscard]] bool CreatePrivateFolder(std::string_view parent, std::string_view stem,
                                       Text<kTextMax>& made);
// Makes the folder readable by the owner only, or keeps the one there.
[[nodiscard]] bool CreateOwnFolder(std::string_view path);
// Makes a new folder, readable by the owner only; false when anything stands
// under the name already, so that a folder someone else made is never taken.
[[nodiscard]] bool CreateNewFolder(std::string_view path);
// What a removal or a replacement that overwrites the old bytes came to.
enum class Wipe : unsigned char {
  kWiped,     // done, and every old byte that was this file's alone overwritten on the disk
  kNotWiped,  // done, but some old bytes could not be overwritten: they may stay on the disk
  kFailed,    // not done: what was there stays
};
// Results put together, as of a folder's entries: the worst of them (the
// later in the list above) stands.
[[nodiscard]] constexpr Wipe Worse(Wipe a, Wipe b) {
  return a > b ? a : b;
}
// Removes a folder and everything in it, no link followed; a file with no
// other name is overwritten and made durable before it goes.
[[nodiscard]] Wipe RemovePrivateFolder(std::string_view folder);

// A folder held by this run, to tell whether its path still leads to it,
// and to reach what it holds wherever it has been moved since. On POSIX an
// open descriptor; on Windows a handle that keeps it from being moved or
// removed while held.
struct HeldFolder {
  long long native = -1;
};
// Holds the folder this run has just made under `path` (CreatePrivateFolder):
// one of this user, reached without a link, and, where the host has modes,
// private and empty; so that another folder of the user's put under the
// name in between is never taken, nor emptied at the end.
[[nodiscard]] bool HoldFolder(std::string_view path, HeldFolder& folder);
// Holds the folder that `path` leads to now, through links, whoever owns it
// (whether others could change it is judged by its caller); on DOS, which
// runs one program at a time, only notes that it is a folder.
[[nodiscard]] bool HoldFolderThere(std::string_view path, HeldFolder& folder);
// Whether `path` still leads to the held folder.
[[nodiscard]] bool IsStillAt(std::string_view path, const HeldFolder& folder);
// Makes the held folder, which `path` named when it was held, the current
// one, wherever it stands now: relative names then reach what it holds, and
// a program started in it or below it stays there, whatever is put under
// `path` later.
[[nodiscard]] bool EnterHeldFolder(const HeldFolder& folder, std::string_view path);
// Removes everything the held folder holds, wherever it stands now, as
// RemovePrivateFolder does, then the folder itself where `path` still leads
// to it, and lets it go; one moved away stays where it was moved, empty,
// since its name there is not known.
[[nodiscard]] Wipe RemoveHeldFolder(HeldFolder& folder, std::string_view path);
void ReleaseFolder(HeldFolder& folder);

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
[[nodiscard]] bool MarkModifiedAfter(std::string_view name, const FileStamp& before);
// Puts `from` in the place of `to`, as RenameFile does, and only then
// overwrites what `to` held, so that no copy of its old bytes is left
// behind; kNotWiped when they could not be overwritten. kFailed leaves both
// as they were.
[[nodiscard]] Wipe ReplaceWipingOld(std::string_view from, std::string_view to);

// The folder of the user's own settings for mailwax, closed by a separator:
// ~/.mailwax/ on this host.
[[nodiscard]] bool FindUserSettingsFolder(Text<kTextMax>& folder);
// The settings file of the MultiMail mail reader, found as MultiMail finds
// it: .mmailrc in the folder MMAIL names, or else in HOME.
[[nodiscard]] bool FindMultiMailSettings(Text<kTextMax>& path);
// What MultiMail takes the console's character set for when its settings do
// not say: Latin-1 in its builds for this host, or code page 437.
[[nodiscard]] bool MultiMailConsoleIsLatin1ByDefault();
// Which file a name leads to, to tell later whether the name still leads
// there or to another file put in its place.
struct FileIdentity {
  unsigned long long device = 0;
  unsigned long long inode = 0;
  bool operator==(const FileIdentity&) const = default;
};
// The identity of a plain file of this user reached without a link; false
// for anything else (a link, a FIFO, another user's file) and for nothing.
// On hosts without links and owners (Windows as mailwax sees it, DOS) any
// plain file, all of one identity.
[[nodiscard]] bool IdentifyOwnFile(std::string_view name, FileIdentity& identity);
// The identity of an open file, as IdentifyOwnFile gives it for a name that
// leads to it.
[[nodiscard]] bool IdentifyOpenFile(FileHandle& file, FileIdentity& identity);
// A file of the current folder put, for a child program, where no one else
// can put another file under its name: on POSIX moved into a new folder of
// this run's own (mode 0700) beside it, which becomes the current one, so
// that a child started now and opening the name gets that very file, even
// if the folder is renamed later; on Windows and DOS, which have no other
// owners as mailwax sees them, left where it is.
struct ShieldedFile {
  HeldFolder folder;     // the run's own folder, where there is one
  HeldFolder beside;     // the folder the file was in, the current one again afterwards
  Text<32> folder_name;  // the run's folder's name in it; empty where none was made
};
enum class Shielding : unsigned char {
  kShielded,
  kSwapped,  // the name led to another file than `expected` (which nothing changed)
  kFailed,   // no folder could be made or held: the file stays where it was
};
[[nodiscard]] Shielding ShieldForChild(std::string_view name, const FileIdentity& expected,
                                       ShieldedFile& shield);
// Puts back under `name`, in the current folder, a file that a run ended
// while its child ran left shielded (in a folder of that user's own beside
// it), and removes that folder; false where there is none, or where `name`
// stands already. Never on hosts that shield in place.
[[nodiscard]] bool TakeBackShielded(std::string_view name);
// Makes the file's first folder the current one again, and removes the run's
// own folder with the file in it, overwriting it (see RemovePrivateFolder);
// where the file stayed in place, wipes it there (see WipeFile).
[[nodiscard]] Wipe EndShield(std::string_view name, ShieldedFile& shield);

// Whether another user could change what a name holds while this run uses
// it: a file or folder of another user, a file others may write, a folder
// others may write into without the sticky bit. A link is followed: a link
// to another user's folder is that folder.
enum class Exposure : unsigned char {
  kOwn,          // this user's, or the system's (root's), and no one else may write it
  kMissing,      // nothing is there
  kOtherOwner,   // another user's
  kOthersWrite,  // group or others may write it (a folder: without the sticky bit)
};
struct ExposureFacts {
  unsigned mode = 0;     // its permission bits, where the host has them
  long long owner = -1;  // its owner's number, where the host has owners
};
// Hosts without owners and modes (Windows as mailwax sees it, DOS) give
// kOwn for whatever is there.
[[nodiscard]] Exposure CheckExposure(std::string_view path, ExposureFacts& facts);
// A lock on a folder, held until unlocked or the run ends; children do not
// inherit it. Kept where only this user can write (on POSIX a file named by
// the folder's device and inode in $XDG_RUNTIME_DIR/mailwax or ~/.mailwax,
// the folder itself where there is neither), so that another user cannot
// hold it.
struct FolderLock {
  long long native = -1;
};
enum class FolderLocking : unsigned char {
  kLocked,
  kBusy,         // another run holds it
  kUnavailable,  // the folder cannot be locked at all (gone, say)
};
[[nodiscard]] FolderLocking LockFolder(std::string_view folder, FolderLock& lock);
void UnlockFolder(FolderLock& lock);

// Why the last file call failed, in a few words ("permission denied").
void DescribeLastFileError(Text<kTextMax>& reason);

// The current folder as the user names it, closed by a separator: on a POSIX
// host the shell's $PWD where that leads here (it may pass through a link),
// else the folder's own path. False when it cannot be found or does not fit.
[[nodiscard]] bool FindCurrentFolder(Text<kTextMax>& folder);

// The host path a DOS path names: separators turned, drive dropped, and each
// part that does not exist as given looked up without regard to case.
[[nodiscard]] bool ToHostPath(std::string_view path, Text<kTextMax>& host);

}  // namespace mw
