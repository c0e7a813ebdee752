/*
 * Checks how SplitPath cuts a path into directory, name and extension, by running a table of paths
 * and comparing all three parts with the expected text. The parts joined need not give the path
 * back: the table expects at most 67, 8 and 4 characters, the dot counted in the extension.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/file_system.h"

namespace mw {
namespace {

struct SplitCase {
  std::string path;
  std::string directory;
  std::string name;
  // Starts at the first dot after the directory, so MSG.TXT.BAK gives .TXT.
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
  // Fills all three fields, so one left unwritten by the second split would show.
  SplitPath("C:\\LONGDIR\\LONGNAME.EXT", parts);
  SplitPath("X", parts);
  EXPECT_EQ(View(parts.directory), "");
  EXPECT_EQ(View(parts.name), "X");
  EXPECT_EQ(View(parts.extension), "");
}

}  // namespace
}  // namespace mw
