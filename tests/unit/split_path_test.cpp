/*
 * Checks how a path is cut into directory, name and extension, and how a relative path is made
 * whole. The split cases come from one table and include overlong fields, which are cut to 67, 8
 * and 4 characters without any failure being reported. The tests of whole paths depend on the
 * current folder, which the process shares, so the test enters a temporary folder and goes back at
 * its end.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/file_system.h"
#include "tests/support/files.h"

namespace mw {
namespace {

// The last three fields are the expected parts. They need not join up to path again, as overlong
// fields and a second extension are dropped.
struct SplitCase {
  std::string path;
  std::string directory;
  std::string name;
  std::string extension;
};

// Message files as Blue Wave names them, and the edges of each field.
const SplitCase kSplitCases[] = {
    {"D:\\BW\\REPLY\\FIDO.001", "D:\\BW\\REPLY\\", "FIDO", ".001"},
    {"D:\\BW\\REPLY\\ABCDEFGHIJ.MSG", "D:\\BW\\REPLY\\", "ABCDEFGH", ".MSG"},
    {"MSG.TXT.BAK", "", "MSG", ".TXT"},
    {"C:\\BW\\REPLY\\", "C:\\BW\\REPLY\\", "", ""},
    {"C:NAME.EXT", "C:", "NAME", ".EXT"},
    {"C:\\DIR.X\\NOEXT", "C:\\DIR.X\\", "NOEXT", ""},
    {"/tmp/reply/fido.001", "/tmp/reply/", "fido", ".001"},
    {"dir/sub\\mixed.txt", "dir/sub\\", "mixed", ".txt"},
    {".hidden", "", "", ".hid"},
    {"NAME.", "", "NAME", "."},
    {"", "", "", ""},
    {std::string(70, 'D') + "\\F.E", std::string(67, 'D'), "F", ".E"},
};

TEST(SplitPath, GivesDirectoryNameAndExtension) {
  for (const SplitCase& c : kSplitCases) {
    SplitPathParts parts;
    SplitPath(c.path, parts);
    EXPECT_EQ(View(parts.directory), c.directory) << c.path;
    EXPECT_EQ(View(parts.name), c.name) << c.path;
    EXPECT_EQ(View(parts.extension), c.extension) << c.path;
  }
}

TEST(SplitPath, LeavesNothingOfAnEarlierSplit) {
  SplitPathParts parts;
  SplitPath("C:\\LONGDIR\\LONGNAME.EXT", parts);
  // The same parts are used again: X has no directory or extension, so those two must be emptied,
  // not just left alone.
  SplitPath("X", parts);
  EXPECT_EQ(View(parts.directory), "");
  EXPECT_EQ(View(parts.name), "X");
  EXPECT_EQ(View(parts.extension), "");
}

// From a known current folder: which paths get it in front, and which are
// kept as given.
TEST(MakePathWhole, PutsTheCurrentFolderBeforeARelativePathOnly) {
  testing_support::TempFolder folder;
  char before[4096];
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  ASSERT_EQ(chdir(folder.path().c_str()), 0);
  // $PWD names another folder than this one: the folder's own path is taken.
  const std::string here = folder.path() + "/";
  struct Case {
    std::string path;
    std::string whole;
  };
  // A drive without a root, as in C:reply, counts as relative and loses its drive letter. A
  // leading slash or backslash keeps the path as given, and an empty path stays empty and still
  // succeeds.
  const Case cases[] = {
      {"reply/MSG.003", here + "reply/MSG.003"},
      {"reply\\MSG.003", here + "reply\\MSG.003"},
      {"MSG.003", here + "MSG.003"},
      {"C:reply\\MSG.003", here + "reply\\MSG.003"},
      {"/bw/reply/MSG.003", "/bw/reply/MSG.003"},
      {"\\bw\\reply\\MSG.003", "\\bw\\reply\\MSG.003"},
      {"C:\\BW\\REPLY\\MSG.003", "C:\\BW\\REPLY\\MSG.003"},
      {"", ""},
  };
  for (const Case& c : cases) {
    Text<kTextMax> whole;
    EXPECT_TRUE(MakePathWhole(c.path, whole)) << c.path;
    EXPECT_EQ(View(whole), c.whole) << c.path;
  }
  Text<kTextMax> whole;
  // Folder and name together make exactly 255 characters, the longest result accepted; one more n
  // must be refused. The subtraction needs a temporary folder path shorter than that.
  std::string fits(255 - here.size(), 'n');
  EXPECT_TRUE(MakePathWhole(fits, whole));
  EXPECT_EQ(View(whole), here + fits);
  EXPECT_FALSE(MakePathWhole(fits + "n", whole));
  ASSERT_EQ(chdir(before), 0);
}

}  // namespace
}  // namespace mw
