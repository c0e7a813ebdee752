// Files and directories on DOS through INT 21h; DOS paths are native here.
// DOS takes file names of 79 bytes and directories of 127; a longer one
// would reach DOS cut and could name another file, so it is refused.
#include <cstdint>
#include <string_view>

#include "platform/dos_machine.h"
#include "platform/file_system.h"

namespace mw {
namespace {

constexpr std::size_t kNameMax = 79;
constexpr std::size_t kDirectoryMax = 127;
constexpr std::size_t kChunkMax = 0xFE00;
constexpr std::uint16_t kAttributeReadOnly = 0x01;
constexpr std::uint16_t kAttributeDirectory = 0x10;
constexpr std::uint16_t kDeviceBit = 0x80;
constexpr std::uint16_t kInvalidFunction = 1;
constexpr std::uint16_t kNoDrive = 0xFFFF;
// What INT 21h 60h writes: a full path of up to 128 bytes.
constexpr std::size_t kTrueNameBytes = 128;

// The error code of the last call that failed, for DescribeLastFileError.
std::uint16_t g_last_error = 0;

bool Call(DosRegisters& registers) {
  dos_int21(&registers);
  bool done = (registers.flags & kCarryFlag) == 0;
  if (!done) g_last_error = registers.ax;
  return done;
}

// The name as DOS wants it, with its closing zero.
bool DosName(std::string_view name, std::size_t most, Text<kTextMax>& dos) {
  if (name.empty() || name.size() > most) {
    Clear(dos);
    return false;
  }
  return ToHostPath(name, dos);
}

bool Attributes(std::string_view name, std::size_t most, std::uint16_t& attributes) {
  Text<kTextMax> dos;
  if (!DosName(name, most, dos)) return false;
  DosRegisters registers;
  registers.ax = 0x4300;
  registers.dx = DataOffset(dos.bytes);
  if (!Call(registers)) return false;
  attributes = registers.cx;
  return true;
}

bool HasDrive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

std::uint8_t DriveNumber(char letter) {
  return static_cast<std::uint8_t>((letter | 0x20) - 'a');
}

bool DriveExists(std::uint8_t drive) {
  DosRegisters registers;
  registers.ax = 0x3600;
  registers.dx = static_cast<std::uint16_t>(drive + 1);
  dos_int21(&registers);
  return registers.ax != kNoDrive;
}

bool SelectDrive(std::uint8_t drive) {
  DosRegisters registers;
  registers.ax = 0x0E00;
  registers.dx = drive;
  dos_int21(&registers);
  registers = DosRegisters{};
  registers.ax = 0x1900;
  dos_int21(&registers);
  return (registers.ax & 0xFF) == drive;
}

// A character device (CON, AUX, PRN, NUL...) opens as a file on DOS under
// any name; it is no file, and reading one could wait for ever.
bool IsDevice(std::uint16_t handle) {
  DosRegisters registers;
  registers.ax = 0x4400;
  registers.bx = handle;
  return Call(registers) && (registers.dx & kDeviceBit) != 0;
}

void CloseHandle(std::uint16_t handle) {
  DosRegisters registers;
  registers.ax = 0x3E00;
  registers.bx = handle;
  dos_int21(&registers);
}

bool KeepFile(DosRegisters& registers, FileHandle& file) {
  file.native = -1;
  if (!Call(registers)) return false;
  if (IsDevice(registers.ax)) {
    CloseHandle(registers.ax);
    return false;
  }
  file.native = registers.ax;
  return true;
}

bool CreateWith(std::uint16_t function, std::string_view name, FileHandle& file) {
  Text<kTextMax> dos;
  file.native = -1;
  if (!DosName(name, kNameMax, dos)) return false;
  DosRegisters registers;
  registers.ax = function;
  registers.cx = 0;
  registers.dx = DataOffset(dos.bytes);
  return KeepFile(registers, file);
}

std::uint16_t HandleOf(const FileHandle& file) {
  return static_cast<std::uint16_t>(file.native);
}

bool TrueName(std::string_view name, char (&full)[kTrueNameBytes]) {
  Text<kTextMax> dos;
  if (!DosName(name, kNameMax, dos)) return false;
  DosRegisters registers;
  registers.ax = 0x6000;
  registers.si = DataOffset(dos.bytes);
  registers.di = DataOffset(full);
  return Call(registers);
}

// "C:\", "C:" and "\" name a root, which has no attributes of its own.
bool IsRoot(std::string_view path) {
  if (HasDrive(path)) path.remove_prefix(2);
  return path.empty() || path == "\\" || path == "/";
}

// A folder as DOS's attribute call takes it: no trailing "\." or separator.
std::string_view BareFolder(std::string_view path) {
  if (path.size() >= 2 && Slice(path, path.size() - 2) == "\\.") path.remove_suffix(2);
  while (path.size() > 1 && (path.back() == '\\' || path.back() == '/') &&
         !(path.size() == 3 && HasDrive(path)))
    path.remove_suffix(1);
  return path;
}

}  // namespace

bool ToHostPath(std::string_view path, Text<kTextMax>& host) {
  Clear(host);
  if (path.find('\0') != std::string_view::npos) return false;
  return Assign(host, path);
}

namespace {

// DOS shares the current drive, and each drive's current folder, with the
// program that started this one: what a run changes is put back at its end,
// or the next program of a batch file (or the next mailwax) starts in the
// reply folder. Only the start drive and the one a reply folder lies on
// are ever entered.
constexpr std::size_t kKeptFoldersMax = 3;
// INT 21h 47h's folder below the root, up to 64 bytes with its zero.
constexpr std::size_t kBelowRootBytes = 64;
static_assert(sizeof "A:\\" + kBelowRootBytes <= kTextMax, "a kept folder's path fits");

struct KeptFolder {
  std::uint8_t drive;
  char below_root[kBelowRootBytes];
};

struct StartPlace {
  std::uint8_t drive = 0;
  std::size_t count = 0;
  KeptFolder folders[kKeptFoldersMax];
};

StartPlace g_start;

std::uint8_t CurrentDrive() {
  DosRegisters registers;
  registers.ax = 0x1900;
  dos_int21(&registers);
  return static_cast<std::uint8_t>(registers.ax & 0xFF);
}

bool ReadBelowRoot(std::uint8_t drive, char (&below_root)[kBelowRootBytes]) {
  below_root[0] = '\0';
  DosRegisters registers;
  registers.ax = 0x4700;
  registers.dx = static_cast<std::uint16_t>(drive + 1);
  registers.si = DataOffset(below_root);
  return Call(registers);
}

// Notes the drive's folder before this run first changes it; false when it
// cannot be noted, so that nothing is changed that could not be put back.
bool KeepFolderOf(std::uint8_t drive) {
  for (std::size_t i = 0; i < g_start.count; ++i) {
    if (g_start.folders[i].drive == drive) return true;
  }
  if (g_start.count == kKeptFoldersMax) return false;
  KeptFolder& kept = g_start.folders[g_start.count];
  kept.drive = drive;
  if (!ReadBelowRoot(drive, kept.below_root)) return false;
  ++g_start.count;
  return true;
}

}  // namespace

void KeepStartPlace() {
  g_start.drive = CurrentDrive();
  (void)KeepFolderOf(g_start.drive);
}

void RestoreStartPlace() {
  for (std::size_t i = 0; i < g_start.count; ++i) {
    const KeptFolder& kept = g_start.folders[i];
    // A drive, ":\" and what DOS gives below the root: it fits, as asserted.
    Text<kTextMax> path;
    AppendHead(path, static_cast<char>('A' + kept.drive));
    AppendHead(path, ":\\");
    AppendHead(path, kept.below_root);
    DosRegisters registers;
    registers.ax = 0x3B00;
    registers.dx = DataOffset(path.bytes);
    // Nothing is left to tell of a folder that has gone meanwhile.
    (void)Call(registers);
  }
  (void)SelectDrive(g_start.drive);
}

// The drive, then INT 21h 47h's folder of up to 64 bytes without its root.
bool FindCurrentFolder(Text<kTextMax>& folder) {
  Clear(folder);
  DosRegisters registers;
  registers.ax = 0x1900;
  dos_int21(&registers);
  char drive = static_cast<char>('A' + (registers.ax & 0xFF));
  char below_root[64] = {};
  registers = DosRegisters{};
  registers.ax = 0x4700;
  registers.dx = 0;
  registers.si = DataOffset(below_root);
  if (!Call(registers)) return false;
  if (!AppendChar(folder, drive) || !Append(folder, ":\\")) return false;
  std::string_view rest(below_root);
  if (rest.empty()) return true;
  return Append(folder, rest) && AppendChar(folder, '\\');
}

bool ChangeDirectory(std::string_view path) {
  if (path.empty()) return true;
  if (path.size() > kDirectoryMax) return false;
  if (!KeepFolderOf(HasDrive(path) ? DriveNumber(path[0]) : CurrentDrive())) return false;
  if (HasDrive(path)) {
    if (!SelectDrive(DriveNumber(path[0]))) return false;
    if (path.size() == 2) return true;
  }
  Text<kTextMax> dos;
  if (!DosName(BareFolder(path), kDirectoryMax, dos)) return false;
  DosRegisters registers;
  registers.ax = 0x3B00;
  registers.dx = DataOffset(dos.bytes);
  return Call(registers);
}

bool DeleteFile(std::string_view name) {
  Text<kTextMax> dos;
  if (!DosName(name, kNameMax, dos)) return false;
  DosRegisters registers;
  registers.ax = 0x4100;
  registers.dx = DataOffset(dos.bytes);
  return Call(registers);
}

// DOS's rename will not replace a file: the old one is moved aside until the
// new one stands in its place, so a failed step never loses it.
bool RenameFile(std::string_view from, std::string_view to) {
  return ReplaceInSteps(from, to);
}

bool IsDirectory(std::string_view path) {
  std::string_view folder = BareFolder(path);
  if (IsRoot(folder)) {
    if (!HasDrive(folder)) return true;
    return DriveExists(DriveNumber(folder[0]));
  }
  std::uint16_t attributes = 0;
  return Attributes(folder, kDirectoryMax, attributes) && (attributes & kAttributeDirectory) != 0;
}

bool OpenFileForReading(std::string_view name, FileHandle& file) {
  Text<kTextMax> dos;
  file.native = -1;
  if (!DosName(name, kNameMax, dos)) return false;
  DosRegisters registers;
  registers.ax = 0x3D00;
  registers.dx = DataOffset(dos.bytes);
  return KeepFile(registers, file);
}

bool CreateFileForWriting(std::string_view name, FileCreate, FileHandle& file) {
  return CreateWith(0x3C00, name, file);
}

// DOS has no owners: a working file is as private as the user's machine.
bool CreateNewFile(std::string_view name, FileCreate, FileHandle& file) {
  return CreateWith(0x5B00, name, file);
}

long long ReadBytes(FileHandle& file, void* buffer, std::size_t size) {
  DosRegisters registers;
  registers.ax = 0x3F00;
  registers.bx = HandleOf(file);
  registers.cx = static_cast<std::uint16_t>(size < kChunkMax ? size : kChunkMax);
  registers.dx = DataOffset(buffer);
  if (!Call(registers)) return -1;
  return registers.ax;
}

bool WriteBytes(FileHandle& file, const void* buffer, std::size_t size) {
  const char* at = static_cast<const char*>(buffer);
  // A write of no bytes would cut the file at the current position.
  while (size > 0) {
    DosRegisters registers;
    registers.ax = 0x4000;
    registers.bx = HandleOf(file);
    registers.cx = static_cast<std::uint16_t>(size < kChunkMax ? size : kChunkMax);
    registers.dx = DataOffset(at);
    // Fewer bytes than asked: the disk is full.
    if (!Call(registers) || registers.ax == 0) return false;
    at += registers.ax;
    size -= registers.ax;
    if (registers.ax < registers.cx) return false;
  }
  return true;
}

// DOS 3.3's commit; before it, closing a duplicate of the handle writes the
// buffers and the directory entry out as well.
bool SyncFile(FileHandle& file) {
  DosRegisters registers;
  registers.ax = 0x6800;
  registers.bx = HandleOf(file);
  if (Call(registers)) return true;
  if (registers.ax != kInvalidFunction) return false;
  registers = DosRegisters{};
  registers.ax = 0x4500;
  registers.bx = HandleOf(file);
  if (!Call(registers)) return false;
  std::uint16_t duplicate = registers.ax;
  registers = DosRegisters{};
  registers.ax = 0x3E00;
  registers.bx = duplicate;
  return Call(registers);
}

// DOS writes when it writes; there is nothing to start early.
void StartWriteBack(FileHandle&) {}

bool CloseFile(FileHandle& file) {
  if (file.native < 0) return false;
  DosRegisters registers;
  registers.ax = 0x3E00;
  registers.bx = HandleOf(file);
  file.native = -1;
  return Call(registers);
}

// DOS has no links and no owners: every file is the user's own.
bool OpenOwnFileForReading(std::string_view name, FileHandle& file) {
  return OpenFileForReading(name, file);
}

// INT 21h 5Ah makes a new file of a unique name in a folder; DOS runs one
// program at a time, so no other run makes one beside it meanwhile.
bool CreateTemporaryBeside(std::string_view beside, FileHandle& file, Text<kTextMax>& name) {
  file.native = -1;
  std::size_t cut = beside.find_last_of("\\:");
  std::string_view folder =
      cut == std::string_view::npos ? std::string_view() : Slice(beside, 0, cut + 1);
  // The folder, a closing backslash, and the 13 bytes DOS fills in.
  if (!Assign(name, folder) || (folder.empty() && !Assign(name, ".\\"))) return false;
  if (name.bytes[name.length - 1] == ':' && !AppendChar(name, '.')) return false;
  if (name.bytes[name.length - 1] != '\\' && !AppendChar(name, '\\')) return false;
  if (name.length + 13 > kNameMax) return false;
  DosRegisters registers;
  registers.ax = 0x5A00;
  registers.cx = 0;
  registers.dx = DataOffset(name.bytes);
  if (!KeepFile(registers, file)) return false;
  name.length = std::string_view(name.bytes).size();
  return true;
}

// Its names cannot be told from the user's own files, and a DOS run is
// never killed mid-write short of a reset: only the old name is looked for.
void DeleteOldTempsBeside(std::string_view beside, std::string_view old_name) {
  std::size_t cut = beside.find_last_of("\\:");
  Text<kTextMax> old_path;
  if (cut != std::string_view::npos && !Assign(old_path, Slice(beside, 0, cut + 1))) return;
  // Mostly there is none to delete.
  if (Append(old_path, old_name)) (void)DeleteFile(View(old_path));
}

// DOS files have no permission bits.
bool CopyFileMode(std::string_view from, FileHandle&, unsigned) {
  return FileExists(from);
}

bool ReadFileMode(std::string_view name, FileMode& mode) {
  mode = FileMode{};
  mode.known = FileExists(name);
  return mode.known;
}

bool ApplyFileMode(const FileMode& mode, FileHandle&) {
  return mode.known;
}

bool IsReadOnly(std::string_view name) {
  std::uint16_t attributes = 0;
  return Attributes(name, kNameMax, attributes) && (attributes & kAttributeReadOnly) != 0;
}

bool FileExists(std::string_view name) {
  std::uint16_t attributes = 0;
  return Attributes(name, kNameMax, attributes);
}

bool IsPlainFile(std::string_view name) {
  std::uint16_t attributes = 0;
  return Attributes(name, kNameMax, attributes) && (attributes & kAttributeDirectory) == 0;
}

bool EntryExists(std::string_view name) {
  return FileExists(name);
}

long long OwnFileSize(std::string_view name) {
  FileHandle file;
  if (!IsPlainFile(name) || !OpenFileForReading(name, file)) return -1;
  DosRegisters registers;
  registers.ax = 0x4202;
  registers.bx = HandleOf(file);
  bool known = Call(registers);
  long long size = (static_cast<long long>(registers.dx) << 16) | registers.ax;
  CloseAfterReading(file);
  return known ? size : -1;
}

// Moves the file's position; gives the new one, from the start.
bool SeekFile(FileHandle& file, std::uint8_t from, long long& position) {
  DosRegisters registers;
  registers.ax = static_cast<std::uint16_t>(0x4200 | from);
  registers.bx = HandleOf(file);
  registers.cx = static_cast<std::uint16_t>(position >> 16);
  registers.dx = static_cast<std::uint16_t>(position & 0xFFFF);
  if (!Call(registers)) return false;
  position = (static_cast<long long>(registers.dx) << 16) | registers.ax;
  return true;
}

bool OverwriteWithZeros(FileHandle& file) {
  static const char zeros[512] = {};
  long long size = 0;
  long long start = 0;
  if (!SeekFile(file, 2, size) || !SeekFile(file, 0, start)) return false;
  for (long long left = size; left > 0; left -= static_cast<long long>(sizeof zeros)) {
    const std::size_t chunk =
        left < static_cast<long long>(sizeof zeros) ? static_cast<std::size_t>(left) : sizeof zeros;
    if (!WriteBytes(file, zeros, chunk)) return false;
  }
  return SyncFile(file);
}

// DOS has no links and no second names: the file's own bytes are zeroed,
// committed, and the name then goes.
bool WipeFile(std::string_view name) {
  Text<kTextMax> dos;
  if (!IsPlainFile(name) || !DosName(name, kNameMax, dos)) return false;
  DosRegisters registers;
  registers.ax = 0x3D02;
  registers.dx = DataOffset(dos.bytes);
  FileHandle file;
  bool overwritten = KeepFile(registers, file) && OverwriteWithZeros(file);
  if (file.native >= 0) overwritten = CloseFile(file) && overwritten;
  return DeleteFile(name) && overwritten;
}

// Names are found without regard to case already: one name, one file.
bool CreateAfresh(std::string_view name, FileCreate mode, FileHandle& file) {
  // Whatever stays is found just below.
  (void)DeleteFile(name);
  return !EntryExists(name) && CreateNewFile(name, mode, file);
}

// DOS's rename never replaces what stands under the new name.
bool RenameNoReplace(std::string_view from, std::string_view to) {
  Text<kTextMax> dos_from;
  Text<kTextMax> dos_to;
  if (!DosName(from, kNameMax, dos_from) || !DosName(to, kNameMax, dos_to)) return false;
  DosRegisters registers;
  registers.ax = 0x5600;
  registers.dx = DataOffset(dos_from.bytes);
  registers.di = DataOffset(dos_to.bytes);
  return Call(registers);
}

// DOS runs one program at a time: no other run can be in the folder.
FolderLocking LockFolder(std::string_view, FolderLock& lock) {
  lock.native = -1;
  return FolderLocking::kLocked;
}

void UnlockFolder(FolderLock& lock) {
  lock.native = -1;
}

void DescribeLastFileError(Text<kTextMax>& reason) {
  struct Reason {
    std::uint16_t code;
    std::string_view text;
  };
  constexpr Reason kReasons[] = {
      {2, "file not found"},   {3, "path not found"}, {4, "too many open files"},
      {5, "access denied"},    {15, "invalid drive"}, {19, "disk write-protected"},
      {21, "drive not ready"}, {29, "write fault"},   {39, "disk full"},
  };
  for (const Reason& known : kReasons) {
    if (known.code == g_last_error) {
      AssignHead(reason, known.text);  // the table's words, which fit
      return;
    }
  }
  char digits[kDecimalMax];
  AssignLiteral(reason, "DOS error ");
  AppendHead(reason, FormatDecimal(g_last_error, digits));
}

// Both names as DOS resolves them: drive, folders and name in full.
bool IsSameFile(std::string_view a, std::string_view b) {
  char full_a[kTrueNameBytes] = {};
  char full_b[kTrueNameBytes] = {};
  if (!FileExists(a) || !FileExists(b)) return false;
  if (!TrueName(a, full_a) || !TrueName(b, full_b)) return false;
  return std::string_view(full_a) == std::string_view(full_b);
}

}  // namespace mw
