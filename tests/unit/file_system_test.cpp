/*
 * Checks the file calls of the platform layer against a real folder made fresh for each scenario.
 * A test lays out files with the standard library, makes the call under test with a path in DOS
 * form or in another case, and then reads names, bytes and permissions back with the support
 * helpers, so that the layer never vouches for itself. Tables hold the path, no-replace and wipe
 * cases; TreeOf and LayTree are each other's inverse, so a case can state a whole folder as lines
 * of text. The names that differ only in case need a host file system that keeps them apart.
 */
#include "platform/file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace mw {
namespace {

using testing_support::CurrentFolder;
using testing_support::Entries;
using testing_support::PermissionsOf;
using testing_support::ReadFile;
using testing_support::TempFolder;
using testing_support::WriteFile;

// Copies the result out of the fixed Text buffer so it compares with a std::string. When the path
// is refused the returned string is just what the buffer holds, so the refusal tests drop it and
// look at fits alone.
std::string HostPath(const std::string& path, bool* fits = nullptr) {
  Text<kTextMax> host;
  bool ok = ToHostPath(path, host);
  if (fits != nullptr) *fits = ok;
  return std::string(View(host));
}

// Turns an absolute host path into the form a DOS caller gives: "/tmp/x" becomes "C:\tmp\x".
// Letters keep their case; the tests add the parts in another case themselves.
std::string Dos(const std::string& host) {
  std::string dos = "C:" + host;
  std::replace(dos.begin(), dos.end(), '/', '\\');
  return dos;
}

// The mask can only be read by setting it, so it is cleared for a moment and put back. A file made
// by another thread between the two calls would get wider permissions.
mode_t CurrentUmask() {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// One path as a DOS caller writes it and the host path it must become.
struct HostPathCase {
  std::string dos;
  std::string host;
};

// Names that exist nowhere, so only the turning of separators and drives shows.
const HostPathCase kHostPathCases[] = {
    {"C:\\NO-SUCH-MW\\PART", "/NO-SUCH-MW/PART"},
    {"d:no-such-mw\\x.txt", "no-such-mw/x.txt"},
    {"no-such-mw/a\\b", "no-such-mw/a/b"},
    {"no-such-mw\\\\a//b", "no-such-mw/a/b"},
    {"no-such-mw\\dir\\", "no-such-mw/dir/"},
    {"\\", "/"},
    {"C:\\", "/"},
    {"C:", ""},
    {"", ""},
    {"1:no-such-mw", "1:no-such-mw"},
    {"no-such-mw\\C:x", "no-such-mw/C:x"},
};

// The table fixes the small rules: a drive is one letter and a colon at the very start, so "1:"
// and a later "C:" stay. Dropping it leaves a relative path relative, a run of separators becomes
// one slash, and a slash at the end is kept.
TEST(ToHostPath, TurnsSeparatorsAndDropsTheDrive) {
  for (const HostPathCase& c : kHostPathCases) {
    bool fits = false;
    EXPECT_EQ(HostPath(c.dos, &fits), c.host) << c.dos;
    EXPECT_TRUE(fits) << c.dos;
  }
}

TEST(ToHostPath, FindsPartsWithoutRegardToCase) {
  TempFolder folder;
  std::filesystem::create_directory(folder / "Reply");
  WriteFile(folder / "Reply/mailwax.cfg", "x");
  WriteFile(folder / "Reply/Exact.TXT", "x");

  // Both parts are matched one after the other: REPLY finds Reply, and only inside that is
  // MAILWAX.CFG looked for.
  EXPECT_EQ(HostPath(Dos(folder.path()) + "\\REPLY\\MAILWAX.CFG"), folder / "Reply/mailwax.cfg");
  EXPECT_EQ(HostPath(Dos(folder.path()) + "\\reply\\exact.txt"), folder / "Reply/Exact.TXT");
  // A part that is missing is kept as given, and so is everything below it.
  EXPECT_EQ(HostPath(Dos(folder.path()) + "\\REPLY\\NEW.MSG"), folder / "Reply/NEW.MSG");
  // Reply does exist beside the missing NONE, but it is not what the path names, so REPLY keeps
  // its capitals.
  EXPECT_EQ(HostPath(Dos(folder.path()) + "\\NONE\\REPLY"), folder / "NONE/REPLY");
  // Relative paths are looked up in the current folder.
  CurrentFolder inside(folder.path());
  // The lookup must not turn a relative path into an absolute one.
  EXPECT_EQ(HostPath("REPLY\\MAILWAX.CFG"), "Reply/mailwax.cfg");
  // The dots pass through as parts of their own and are not folded away, while both spellings of
  // the folder are corrected, the one before ".." too.
  EXPECT_EQ(HostPath(".\\reply\\..\\REPLY\\mailwax.CFG"), "./Reply/../Reply/mailwax.cfg");
}

// No entry is spelled "wORK", so the smallest in byte order wins: capitals sort before small
// letters, which puts WORK before Work and Work before work. A fixed choice keeps the result free
// of the order in which the folder is read.
TEST(ToHostPath, PrefersTheNameAsGivenAndThenTheSmallestMatch) {
  TempFolder folder;
  for (const char* name : {"work", "WORK", "Work"}) WriteFile(folder / name, name);
  EXPECT_EQ(HostPath(folder / "Work"), folder / "Work");
  EXPECT_EQ(HostPath(folder / "wORK"), folder / "WORK");
}

TEST(ToHostPath, RefusesWhatDoesNotFit) {
  // A slash and 254 letters make 255 characters, the longest path that is taken.
  std::string longest = "/" + std::string(254, 'n');
  bool fits = false;
  EXPECT_EQ(HostPath(longest, &fits), longest);
  EXPECT_TRUE(fits);
  // The drive is dropped before the length counts.
  EXPECT_EQ(HostPath("C:" + longest, &fits), longest);
  EXPECT_TRUE(fits);
  // One character more, 256 in all, is refused rather than cut short, since a shortened path would
  // name another file.
  HostPath(longest + "x", &fits);
  EXPECT_FALSE(fits);
  // The separator at the end is kept as a slash, so it counts towards the length as well.
  HostPath(longest + "\\", &fits);
  EXPECT_FALSE(fits);
  // The length is given so that the string keeps its zero byte: 10 characters, the zero and 11
  // more make 22. A host call would stop at the zero and act on a shorter name than the caller
  // gave, so the whole path is refused.
  HostPath(std::string("no-such-mw\0/etc/passwd", 22), &fits);
  EXPECT_FALSE(fits);
}

TEST(FileSystem, OpensFilesByAnyCaseButNoDirectory) {
  TempFolder folder;
  WriteFile(folder / "bwave200.cfg", "abc");
  std::filesystem::create_directory(folder / "sub");

  FileHandle file;
  ASSERT_TRUE(OpenFileForReading(Dos(folder.path()) + "\\BWAVE200.CFG", file));
  char buffer[8] = {};
  EXPECT_EQ(ReadBytes(file, buffer, sizeof buffer), 3);
  EXPECT_EQ(std::string(buffer, 3), "abc");
  // A read at the end of the file gives 0, which is how a reading loop knows to stop.
  EXPECT_EQ(ReadBytes(file, buffer, sizeof buffer), 0);
  EXPECT_TRUE(CloseFile(file));
  // A closed handle holds -1, so a stale descriptor number cannot reach a file opened later under
  // the same number.
  EXPECT_EQ(file.native, -1);

  // The host's own open accepts a folder for reading, so this refusal has to come from the layer.
  EXPECT_FALSE(OpenFileForReading(folder / "sub", file));
  EXPECT_EQ(file.native, -1);
  EXPECT_FALSE(OpenFileForReading(folder / "missing", file));
  EXPECT_TRUE(IsDirectory(folder / "SUB"));
  EXPECT_FALSE(IsDirectory(folder / "bwave200.cfg"));
  EXPECT_FALSE(IsDirectory(folder / "missing"));
}

// Each of the three ways to get a handle must set the close-on-exec flag, or a program started
// while the file is open would hold it too.
TEST(FileSystem, DescriptorsAreNotInheritedByChildren) {
  TempFolder folder;
  WriteFile(folder / "in", "");
  FileHandle reading;
  FileHandle writing;
  FileHandle temporary;
  Text<kTextMax> temporary_name;
  // These have to stop the test on failure: asking the flags of a bad descriptor gives -1, in
  // which every bit is set, and the check below would pass.
  ASSERT_TRUE(OpenFileForReading(folder / "in", reading));
  ASSERT_TRUE(CreateFileForWriting(folder / "out", FileCreate::kShared, writing));
  ASSERT_TRUE(CreateTemporaryBeside(folder / "out", temporary, temporary_name));
  for (const FileHandle* file : {&reading, &writing, &temporary}) {
    int flags = fcntl(static_cast<int>(file->native), F_GETFD);
    EXPECT_NE(flags & FD_CLOEXEC, 0);
  }
  EXPECT_TRUE(CloseFile(reading));
  EXPECT_TRUE(CloseFile(writing));
  EXPECT_TRUE(CloseFile(temporary));
}

TEST(FileSystem, CreateReplacesAFileNamedInAnotherCase) {
  TempFolder folder;
  // Longer than the new content, so that a file opened without being emptied would show a leftover
  // tail.
  WriteFile(folder / "work.tmp", "old content that is longer");

  FileHandle file;
  ASSERT_TRUE(CreateFileForWriting(folder / "WORK.TMP", FileCreate::kShared, file));
  ASSERT_TRUE(WriteBytes(file, "new", 3));
  ASSERT_TRUE(SyncFile(file));
  ASSERT_TRUE(CloseFile(file));

  // The existing file is reused under its own name; a second entry WORK.TMP beside it would mean
  // the lookup was skipped.
  EXPECT_EQ(Entries(folder.path()), std::vector<std::string>{"work.tmp"});
  EXPECT_EQ(ReadFile(folder / "work.tmp"), "new");
}

TEST(FileSystem, CreateNewFileRefusesAnExistingName) {
  TempFolder folder;
  WriteFile(folder / "tmp.fil", "keep");
  FileHandle file;
  // A name in another case counts as taken, as it would on DOS. An exclusive create on the host
  // alone would see TMP.FIL as free.
  EXPECT_FALSE(CreateNewFile(folder / "TMP.FIL", FileCreate::kPrivate, file));
  EXPECT_EQ(ReadFile(folder / "tmp.fil"), "keep");

  ASSERT_TRUE(CreateNewFile(folder / "fresh", FileCreate::kPrivate, file));
  EXPECT_TRUE(CloseFile(file));
  EXPECT_EQ(PermissionsOf(folder / "fresh"), 0600u);
}

// The working files are made afresh whatever an earlier run, a DOS program
// or another user left under their names in any case; and where something
// cannot be removed, nothing is made.
TEST(FileSystem, CreateAfreshLeavesOnlyANewPrivateFileUnderTheNameAsGiven) {
  // In left, a name ending in "@" is laid as a link to the outside file, one ending in "/" as a
  // folder, and the rest as plain files.
  struct Case {
    const char* what;
    const char* folder_as_named;    // the folder in the case the caller names it
    std::vector<std::string> left;  // what stands beside the folder's own entries
    bool made;
  };
  const Case cases[] = {
      {"nothing there", "Reply", {}, true},
      {"leftovers in every case", "Reply", {"work.tmp", "WORK.TMP", "Work.Tmp"}, true},
      {"a link to an outside file", "Reply", {"WORK.TMP@"}, true},
      {"the folder named in another case", "REPLY", {"WORK.TMP"}, true},
      {"a folder under the name", "Reply", {"Work.Tmp/"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder root;
    std::string folder = root / "Reply";
    std::filesystem::create_directory(folder);
    WriteFile(root / "outside", "outside");
    // Taken by value because the mark at the end is stripped before the name is used.
    for (std::string name : c.left) {
      if (name.back() == '@') {
        name.pop_back();
        std::filesystem::create_symlink(root / "outside", folder + "/" + name);
      } else if (name.back() == '/') {
        name.pop_back();
        std::filesystem::create_directory(folder + "/" + name);
      } else {
        WriteFile(folder + "/" + name, "left by another run");
      }
    }

    FileHandle file;
    // The folder part may be in another case and is looked up, but the last part must come out
    // exactly as spelled here.
    std::string name = root / (std::string(c.folder_as_named) + "/work.tmp");
    ASSERT_EQ(CreateAfresh(name, FileCreate::kPrivate, file), c.made);
    // Checked in every case: a leftover link has to be removed itself, for writing through it
    // would change this file.
    EXPECT_EQ(ReadFile(root / "outside"), "outside");
    // Nothing was opened in the refused case, so there is no handle to write to or close.
    if (!c.made) continue;
    ASSERT_TRUE(WriteBytes(file, "new", 3));
    ASSERT_TRUE(CloseFile(file));
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"work.tmp"});
    EXPECT_EQ(ReadFile(folder + "/work.tmp"), "new");
    EXPECT_EQ(PermissionsOf(folder + "/work.tmp"), 0600u);
  }
}

TEST(FileSystem, PrivateFilesAreTheOwnersAlone) {
  TempFolder folder;
  WriteFile(folder / "work", "message text");
  // The mode given to the host's open counts only for a file it creates. An existing one with 0644
  // keeps it unless the permissions are set as a separate step, which is what this case checks.
  std::filesystem::permissions(folder / "work", std::filesystem::perms(0644));

  FileHandle file;
  ASSERT_TRUE(CreateFileForWriting(folder / "work", FileCreate::kPrivate, file));
  EXPECT_TRUE(CloseFile(file));
  EXPECT_EQ(PermissionsOf(folder / "work"), 0600u);
  EXPECT_EQ(ReadFile(folder / "work"), "");

  ASSERT_TRUE(CreateFileForWriting(folder / "new", FileCreate::kPrivate, file));
  EXPECT_TRUE(CloseFile(file));
  EXPECT_EQ(PermissionsOf(folder / "new"), 0600u);

  ASSERT_TRUE(CreateFileForWriting(folder / "shared", FileCreate::kShared, file));
  EXPECT_TRUE(CloseFile(file));
  // Shared files follow the user's mask: with a mask of 022, 0666 becomes 0644.
  EXPECT_EQ(PermissionsOf(folder / "shared"), 0666u & ~CurrentUmask());
}

TEST(FileSystem, RenameReplacesAndDeleteRemoves) {
  TempFolder folder;
  WriteFile(folder / "fido.asc", "armored");
  WriteFile(folder / "fido.001", "plain");

  // Both names are looked up, so the target keeps its existing spelling fido.001 and no FIDO.001
  // appears beside it.
  EXPECT_TRUE(RenameFile(folder / "FIDO.ASC", folder / "FIDO.001"));
  EXPECT_EQ(Entries(folder.path()), std::vector<std::string>{"fido.001"});
  EXPECT_EQ(ReadFile(folder / "fido.001"), "armored");
  EXPECT_FALSE(RenameFile(folder / "gone", folder / "other"));

  EXPECT_TRUE(DeleteFile(folder / "Fido.001"));
  EXPECT_TRUE(Entries(folder.path()).empty());
  EXPECT_FALSE(DeleteFile(folder / "fido.001"));
}

// What stands below a folder, sorted: each entry's path with a file's bytes,
// a link's target, or a slash for a folder.
std::vector<std::string> TreeOf(const std::filesystem::path& root) {
  std::vector<std::string> tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string name = entry.path().lexically_relative(root).string();
    // Links are asked about first, because is_directory follows a link and would report one to a
    // folder as the folder.
    if (entry.is_symlink()) {
      tree.push_back(name + " -> " + std::filesystem::read_symlink(entry.path()).string());
    } else if (entry.is_directory()) {
      tree.push_back(name + "/");
    } else {
      tree.push_back(name + " " + ReadFile(entry.path()));
    }
  }
  // The iterator gives no fixed order. Sorted by bytes, a folder comes before what it holds: "b/"
  // before "b/x X".
  std::sort(tree.begin(), tree.end());
  return tree;
}

// Both lists must be written in the sorted order of TreeOf, since they are compared with it line
// by line.
struct NoReplaceCase {
  const char* what;
  std::vector<std::string> before;  // as TreeOf gives it
  const char* from;
  const char* to;
  bool renamed;
  std::vector<std::string> after;
};

// Where the system has no rename that refuses to replace, the name is
// claimed first: what stands there must stay, and a failed rename must take
// the claim back.
const NoReplaceCase kNoReplaceCases[] = {
    {"a file to a free name", {"a A"}, "a", "b", true, {"b A"}},
    {"a file onto a file", {"a A", "b B"}, "a", "b", false, {"a A", "b B"}},
    {"a file onto a folder", {"a A", "b/", "b/x X"}, "a", "b", false, {"a A", "b/", "b/x X"}},
    {"a folder, with what it holds", {"a/", "a/x X"}, "a", "b", true, {"b/", "b/x X"}},
    {"a folder onto an empty folder",
     {"a/", "a/x X", "b/"},
     "a",
     "b",
     false,
     {"a/", "a/x X", "b/"}},
    {"a link itself, not what it leads to", {"a -> t", "t T"}, "a", "b", true, {"b -> t", "t T"}},
    {"a file onto a link that leads nowhere",
     {"a A", "b -> nowhere"},
     "a",
     "b",
     false,
     {"a A", "b -> nowhere"}},
    {"a name that is missing", {"a A"}, "gone", "b", false, {"a A"}},
    {"a folder into itself", {"a/"}, "a", "a/inside", false, {"a/"}},
};

// Builds the entries that the lines of TreeOf describe. A folder's line has to come before those
// of its contents, which the sorted order gives, and a name must hold no blank, as the first one
// ends it.
void LayTree(const std::filesystem::path& root, const std::vector<std::string>& tree) {
  for (const std::string& line : tree) {
    const std::size_t arrow = line.find(" -> ");
    const std::size_t blank = line.find(' ');
    // The arrow is tested first because a link's line holds blanks too. In "a -> t" it stands at
    // 1, so the target starts at 5, past its four characters.
    if (arrow != std::string::npos) {
      std::filesystem::create_symlink(line.substr(arrow + 4), root / line.substr(0, arrow));
    } else if (line.back() == '/') {
      std::filesystem::create_directory(root / line);
    } else {
      WriteFile(root / line.substr(0, blank), line.substr(blank + 1));
    }
  }
}

TEST(FileSystem, RenameNoReplaceMovesWhatStandsAndReplacesNothing) {
  for (const NoReplaceCase& c : kNoReplaceCases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    LayTree(folder.path(), c.before);
    // Proves the starting layout, so that a slip in the table is not taken for a fault of the
    // rename.
    ASSERT_EQ(TreeOf(folder.path()), c.before);
    EXPECT_EQ(RenameNoReplace(folder / c.from, folder / c.to), c.renamed);
    // Compared after refusals as well: a claim left under the new name would show as an extra
    // entry.
    EXPECT_EQ(TreeOf(folder.path()), c.after);
  }
}

// The replace of a host whose rename never replaces (DOS), run on this one.
TEST(ReplaceInSteps, PutsTheNewFileInPlaceOrLeavesBothAsTheyWere) {
  TempFolder folder;
  WriteFile(folder / "msg.001", "old");
  WriteFile(folder / "new", "new");
  EXPECT_TRUE(ReplaceInSteps(folder / "new", folder / "msg.001"));
  // The old file may be moved aside on the way, but no such helper name may remain at the end.
  EXPECT_EQ(Entries(folder.path()), std::vector<std::string>{"msg.001"});
  EXPECT_EQ(ReadFile(folder / "msg.001"), "new");

  WriteFile(folder / "first", "first");
  // With no old file there is nothing to set aside, and the new one simply takes the name.
  EXPECT_TRUE(ReplaceInSteps(folder / "first", folder / "none.yet"));
  EXPECT_EQ(ReadFile(folder / "none.yet"), "first");
  std::filesystem::remove(folder / "none.yet");

  // A missing new file must not cost the old one: it is back under its name with its bytes.
  EXPECT_FALSE(ReplaceInSteps(folder / "gone", folder / "msg.001"));
  EXPECT_EQ(Entries(folder.path()), std::vector<std::string>{"msg.001"});
  EXPECT_EQ(ReadFile(folder / "msg.001"), "new");
}

// A new file that cannot be renamed into place at all (it lies on another
// file system) leaves the old one under its name, and nothing beside it.
TEST(ReplaceInSteps, AFailedRenameIntoPlaceBringsTheOldFileBack) {
  TempFolder folder;
  const std::string other = "/dev/shm";
  struct stat here {};
  struct stat there {};
  // The failure relies on the host refusing a rename between two file systems. With the same
  // device number on both sides the rename would succeed and prove nothing.
  if (stat(other.c_str(), &there) != 0 || stat(folder.path().c_str(), &here) != 0 ||
      here.st_dev == there.st_dev) {
    GTEST_SKIP() << "no second file system at " << other;
  }
  char pattern[] = "/dev/shm/mwXXXXXX";
  // Used for a unique name only; the descriptor is closed at once and the content written by path.
  int descriptor = mkstemp(pattern);
  ASSERT_GE(descriptor, 0);
  close(descriptor);
  const std::string from = pattern;
  WriteFile(from, "new");
  WriteFile(folder / "msg.001", "old");
  EXPECT_FALSE(ReplaceInSteps(from, folder / "msg.001"));
  EXPECT_EQ(Entries(folder.path()), std::vector<std::string>{"msg.001"});
  EXPECT_EQ(ReadFile(folder / "msg.001"), "old");
  EXPECT_EQ(ReadFile(from), "new");
  // Lies outside the test's own folder, so it has to be removed by hand.
  std::filesystem::remove(from);
}

TEST(FileSystem, GivesTheModeOfAFileToAnotherAfterItIsGone) {
  TempFolder folder;
  WriteFile(folder / "message", "");
  std::filesystem::permissions(folder / "message", std::filesystem::perms(0640));
  FileMode mode;
  // The mode is held by value, so it can still be applied once the file it came from is gone.
  ASSERT_TRUE(ReadFileMode(folder / "MESSAGE", mode));
  std::filesystem::remove(folder / "message");
  FileHandle file;
  // Made private first and widened to 0640 only through the open handle, so the file is at no time
  // more open than it should be.
  ASSERT_TRUE(CreateFileForWriting(folder / "replacement", FileCreate::kPrivate, file));
  EXPECT_TRUE(ApplyFileMode(mode, file));
  EXPECT_TRUE(CloseFile(file));
  EXPECT_EQ(PermissionsOf(folder / "replacement"), 0640u);
}

TEST(FileSystem, CopiesTheModeOfAnotherFile) {
  TempFolder folder;
  WriteFile(folder / "message", "");
  std::filesystem::permissions(folder / "message", std::filesystem::perms(0640));
  FileHandle file;
  ASSERT_TRUE(CreateFileForWriting(folder / "replacement", FileCreate::kPrivate, file));
  EXPECT_TRUE(CopyFileMode(folder / "MESSAGE", file));
  EXPECT_TRUE(CloseFile(file));
  EXPECT_EQ(PermissionsOf(folder / "replacement"), 0640u);

  // Capped: a world-writable message gives no world-writable output.
  std::filesystem::permissions(folder / "message", std::filesystem::perms(0777));
  ASSERT_TRUE(CreateFileForWriting(folder / "capped", FileCreate::kPrivate, file));
  // 0777 under a cap of 0644 comes out as 0644; the call above, without a cap, copied 0640 whole.
  EXPECT_TRUE(CopyFileMode(folder / "message", file, 0644));
  EXPECT_TRUE(CloseFile(file));
  EXPECT_EQ(PermissionsOf(folder / "capped"), 0644u);
}

TEST(FileSystem, TellsWhetherFilesExistAndAreTheSame) {
  TempFolder folder;
  std::filesystem::create_directory(folder / "Reply");
  WriteFile(folder / "Reply/fido.001", "");
  WriteFile(folder / "Reply/fido.asc", "");
  std::filesystem::create_hard_link(folder / "Reply/fido.001", folder / "linked");

  EXPECT_TRUE(FileExists(Dos(folder.path()) + "\\REPLY\\FIDO.001"));
  EXPECT_FALSE(FileExists(folder / "Reply/fido.002"));

  const std::string message = folder / "Reply/fido.001";
  EXPECT_TRUE(IsSameFile(Dos(folder.path()) + "\\reply\\FIDO.001", message));
  // Two names of one file count as the same, so the answer cannot come from comparing paths.
  EXPECT_TRUE(IsSameFile(folder / "linked", message));
  EXPECT_FALSE(IsSameFile(folder / "Reply/fido.asc", message));
  // Equal names are not enough: with no file behind them there is nothing to be the same.
  EXPECT_FALSE(IsSameFile(folder / "missing", folder / "missing"));
}

// Calls on a name that exists try it as given before any lookup; each still
// takes the name as given over its other cases, and the smallest match when
// the name as given is missing.
TEST(FileSystem, CallsOnANameTakeItAsGivenAndThenTheSmallestMatch) {
  struct Case {
    const char* given;
    const char* taken;
  };
  const Case cases[] = {{"Work", "Work"}, {"wORK", "WORK"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    TempFolder folder;
    // Each file holds its own name, so the bytes read back tell which one a call took.
    for (const char* name : {"work", "WORK", "Work"}) WriteFile(folder / name, name);
    FileHandle file;
    ASSERT_TRUE(OpenOwnFileForReading(folder / c.given, file));
    char buffer[8] = {};
    EXPECT_EQ(ReadBytes(file, buffer, sizeof buffer), 4);
    EXPECT_EQ(std::string(buffer, 4), c.taken);
    EXPECT_TRUE(CloseFile(file));
    EXPECT_TRUE(IsSameFile(folder / c.given, folder / c.taken));
    ASSERT_TRUE(RenameFile(folder / c.given, folder / "moved"));
    EXPECT_EQ(ReadFile(folder / "moved"), c.taken);
    // The rename used this file up. It is laid again so that the delete chooses among the same
    // three names.
    WriteFile(folder / c.taken, c.taken);
    ASSERT_TRUE(DeleteFile(folder / c.given));
    EXPECT_FALSE(std::filesystem::exists(folder / c.taken));
    // Three entries remain: "moved" and the two spellings that were not taken.
    EXPECT_EQ(Entries(folder.path()).size(), 3u);
  }
}

// What a killed run left beside the message goes, in one pass over its
// folder; nothing else does, and no link is followed.
TEST(FileSystem, OldTemporariesBesideAFileAreRemovedAndNothingElse) {
  TempFolder folder;
  std::filesystem::create_directory(folder / "Reply");
  const std::string reply = folder / "Reply";
  WriteFile(folder / "outside", "outside");
  WriteFile(reply + "/ABCD.001", "message");
  struct Planted {
    const char* name;
    const char* what;  // "file", "read-only", "link", "folder", "other's"
    bool removed;
  };
  // A temporary is the message's name in any case, a dash and exactly six characters: five, seven,
  // an underscore or another number stay. The folder, link and other user's file also have six, so
  // there only the kind or the owner decides. The fixed second name matches in any case too, and
  // there a link goes as well, but itself and not its target.
  const Planted planted[] = {
      {"ABCD.001-a1B2c3", "file", true},
      {"abcd.001-zzzzzz", "file", true},
      {"ABCD.001-abcde", "file", false},
      {"ABCD.001-abcdefg", "file", false},
      {"ABCD.001_abcdef", "file", false},
      {"ABCD.002-abcdef", "file", false},
      {"ABCD.001-folder", "folder", false},
      {"ABCD.001-linked", "link", false},
      {"mailwax.$$$", "read-only", true},
      {"MAILWAX.$$$", "link", true},
      {"Mailwax.$$$", "folder", false},
      {"mailwax.$$", "file", false},
      {"ABCD.001-others", "other's", geteuid() != 0},
  };
  for (const Planted& p : planted) {
    const std::string path = reply + "/" + p.name;
    const std::string what = p.what;
    if (what == "folder") {
      std::filesystem::create_directory(path);
    } else if (what == "link") {
      std::filesystem::create_symlink(folder / "outside", path);
    } else {
      WriteFile(path, "left");
      // Removing a name needs write permission on the folder, not on the file, so a read-only
      // leftover must go too.
      if (what == "read-only") chmod(path.c_str(), 0444);
      // Only a superuser can give a file away; otherwise it stays the user's.
      if (what == "other's" && chown(path.c_str(), 65534, 65534) != 0) continue;
    }
  }
  // The folder is named in another case than it has, and the message too.
  DeleteOldTempsBeside(Dos(folder.path()) + "\\REPLY\\abcd.001", "mailwax.$$$");
  std::vector<std::string> expected = {"ABCD.001"};
  for (const Planted& p : planted) {
    if (!p.removed) expected.push_back(p.name);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Entries(reply), expected);
  EXPECT_EQ(ReadFile(folder / "outside"), "outside");

  // A folder that is not there is no error.
  DeleteOldTempsBeside(folder / "missing/ABCD.001", "mailwax.$$$");
}

TEST(FileSystem, TellsReadOnlyFiles) {
  TempFolder folder;
  WriteFile(folder / "writable", "");
  WriteFile(folder / "locked", "");
  std::filesystem::permissions(folder / "locked", std::filesystem::perms(0444));
  EXPECT_FALSE(IsReadOnly(folder / "writable"));
  EXPECT_TRUE(IsReadOnly(folder / "LOCKED"));
  // A missing file is not read-only, so a caller must ask about existence separately.
  EXPECT_FALSE(IsReadOnly(folder / "missing"));
}

// A temporary is made where a rename can put it in place of the file it is
// beside, never over an existing file, and the owner's alone whatever the
// umask: it may hold plain text.
TEST(FileSystem, TemporariesAreNewPrivateFilesBesideTheirFile) {
  TempFolder folder;
  std::filesystem::create_directory(folder / "Reply");
  WriteFile(folder / "Reply/ABCD.asc", "old");
  std::vector<std::string> made;
  // A mask of 0 takes no bits away, so a file made with wide permissions would show here though
  // 022 might hide part of it.
  for (mode_t mask : {mode_t{022}, mode_t{0}}) {
    const mode_t before = umask(mask);
    for (int i = 0; i < 2; ++i) {
      FileHandle file;
      Text<kTextMax> name;
      ASSERT_TRUE(CreateTemporaryBeside(Dos(folder.path()) + "\\reply\\ABCD.asc", file, name));
      EXPECT_TRUE(WriteBytes(file, "new", 3));
      EXPECT_TRUE(CloseFile(file));
      const std::string path(View(name));
      // Searching backwards from position 0 can match only at the start, so 0 means the path
      // begins with this prefix. The folder has its real spelling, Reply.
      EXPECT_EQ(path.rfind(folder / "Reply/ABCD.asc-", 0), 0u) << path;
      EXPECT_EQ(PermissionsOf(path), 0600u) << path;
      made.push_back(path);
    }
    umask(before);
  }
  std::sort(made.begin(), made.end());
  // Four files were made; after sorting, equal names would stand side by side and unique would
  // find them.
  EXPECT_EQ(std::unique(made.begin(), made.end()), made.end());
  EXPECT_EQ(ReadFile(folder / "Reply/ABCD.asc"), "old");

  FileHandle file;
  Text<kTextMax> name;
  EXPECT_FALSE(CreateTemporaryBeside(folder / "missing/ABCD.asc", file, name));
  // The path itself has 251 characters and would fit in 255, but a dash and six more characters
  // make 258.
  EXPECT_FALSE(CreateTemporaryBeside("/" + std::string(250, 'n'), file, name));
}

// What the file held is overwritten on the disk before its name goes: a
// reader that had it open sees zeros of the same length.
TEST(FileSystem, WipeOverwritesThenRemoves) {
  TempFolder folder;
  const std::string secret(10000, 's');
  WriteFile(folder / "plain.txt", secret);
  // An open descriptor keeps the file's data readable after its name is removed, which is the only
  // way to see what the wipe wrote.
  int reader = open((folder / "plain.txt").c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);

  EXPECT_TRUE(WipeFile(Dos(folder.path()) + "\\PLAIN.TXT"));
  EXPECT_TRUE(Entries(folder.path()).empty());
  // One byte longer than the file, so that a wipe that made it grow would be read as 10001 bytes
  // instead of 10000.
  std::string left(secret.size() + 1, 'x');
  EXPECT_EQ(pread(reader, left.data(), left.size(), 0), static_cast<ssize_t>(secret.size()));
  left.resize(secret.size());
  EXPECT_EQ(left, std::string(secret.size(), '\0'));
  close(reader);

  EXPECT_FALSE(WipeFile(folder / "plain.txt"));
}

// A cut leaves what lies before it, and the next write lands at the cut.
TEST(FileSystem, CutKeepsWhatIsBeforeItAndWritesOnFromThere) {
  TempFolder folder;
  FileHandle file;
  ASSERT_TRUE(CreateFileForWriting(folder / "joined", FileCreate::kPrivate, file));
  const std::string kept = "block one\r\n";
  ASSERT_TRUE(WriteBytes(file, kept.data(), kept.size()));
  const std::string dropped(20000, 'p');
  ASSERT_TRUE(WriteBytes(file, dropped.data(), dropped.size()));
  // The cut is at byte 11. If the write position stayed at 20011, the next write would leave a gap
  // of zeros before it.
  EXPECT_TRUE(CutFile(file, kept.size()));
  ASSERT_TRUE(WriteBytes(file, "block three\r\n", 13));
  EXPECT_TRUE(CloseFile(file));
  EXPECT_EQ(ReadFile(folder / "joined"), kept + "block three\r\n");
}

// A head reserved at the start of an output is written over once known; what
// follows is neither moved nor cut, and writing goes on at the end.
TEST(FileSystem, OverwriteBytesLeavesTheRestAndTheEnd) {
  TempFolder folder;
  FileHandle file;
  ASSERT_TRUE(CreateFileForWriting(folder / "joined", FileCreate::kPrivate, file));
  const std::string first = "head ------\r\ntext\r\n";
  ASSERT_TRUE(WriteBytes(file, first.data(), first.size()));
  // Four bytes at offset 0 turn "head" into "good". The write position must then be back at byte
  // 19, or "more" would land on the text that follows.
  EXPECT_TRUE(OverwriteBytes(file, 0, "good", 4));
  ASSERT_TRUE(WriteBytes(file, "more\r\n", 6));
  EXPECT_TRUE(CloseFile(file));
  EXPECT_EQ(ReadFile(folder / "joined"), "good ------\r\ntext\r\nmore\r\n");
}

// A wipe overwrites only the one file its name alone stands for: through a
// link, or into a file that has other names, the zeros would land on a file
// elsewhere; a FIFO would hold the open.
TEST(FileSystem, WipeOnlyRemovesLinksOtherNamesAndFifos) {
  TempFolder folder;
  std::filesystem::create_directory(folder / "reply");
  std::filesystem::create_directory(folder / "elsewhere");
  const std::string draft = folder / "elsewhere/draft";
  struct Case {
    const char* what;
    // Lays one kind of entry under the name to be wiped; the draft is the file that must not be
    // touched.
    void (*make)(const std::string& name, const std::string& draft);
  };
  const Case cases[] = {
      {"a link", [](const std::string& name,
                    const std::string& target) { std::filesystem::create_symlink(target, name); }},
      {"a hard link",
       [](const std::string& name, const std::string& target) {
         std::filesystem::create_hard_link(target, name);
       }},
      {"a dangling link",
       [](const std::string& name, const std::string&) {
         std::filesystem::create_symlink("/nonexistent/mw", name);
       }},
      {"a FIFO", [](const std::string& name,
                    const std::string&) { ASSERT_EQ(mkfifo(name.c_str(), 0600), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Laid afresh each round, so that each case starts from an intact draft.
    WriteFile(draft, "the draft\n");
    const std::string name = folder / "reply/ABCD.001";
    c.make(name, draft);
    // Success here means the name is gone, even for a link to nothing. Opening the FIFO for
    // writing would wait for a reader that never comes, so the kind has to be known before any
    // open.
    EXPECT_TRUE(WipeFile(name));
    EXPECT_TRUE(Entries(folder / "reply").empty());
    EXPECT_EQ(ReadFile(draft), "the draft\n");
  }
}

TEST(FileSystem, ChangesDirectoryByDosPath) {
  TempFolder folder;
  std::filesystem::create_directory(folder / "Reply");
  std::filesystem::path start = std::filesystem::current_path();
  CurrentFolder restore(start.string());

  // An empty path, and a bare drive that becomes one, mean staying where we are. The host's own
  // call fails on an empty path, so this case is handled apart.
  EXPECT_TRUE(ChangeDirectory(""));
  EXPECT_EQ(std::filesystem::current_path(), start);
  EXPECT_TRUE(ChangeDirectory("C:"));
  EXPECT_EQ(std::filesystem::current_path(), start);

  // The separator at the end is accepted, and the folder is still found in another case.
  EXPECT_TRUE(ChangeDirectory(Dos(folder.path()) + "\\REPLY\\"));
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(folder / "Reply"));
  // A failed change leaves the current folder as the last successful one set it.
  EXPECT_FALSE(ChangeDirectory("no-such-folder"));
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(folder / "Reply"));
}

}  // namespace
}  // namespace mw
