// mailwax.cfg and bwave200.cfg as the programs read and write them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "config/shell_config.h"
#include "tests/support/case_name.h"
#include "tests/support/files.h"

namespace {

using testing_support::CurrentTempFolder;
using testing_support::ReadFile;
using testing_support::WriteFile;

// One row of the mailwax.cfg table: `file` is the raw content and the four strings are what the
// reader must give for it. They stand in the order of the file's lines, so the aggregate
// initialisers below must keep editor, Blue Wave, user ID, PGP.
struct ConfigCase {
  const char* what;
  std::string file;
  std::string editor, blue_wave, user_id, pgp;
};

// Longer than the 255 characters the editor value keeps: the first 255 must come back, and the
// other 45 must be dropped rather than run on into the Blue Wave value.
const std::string k300(300, 'x');

class ShellConfigRead : public testing::TestWithParam<ConfigCase> {};

// ReadShellConfig takes no path, so the file is written into the folder that is current for the
// test. Values the file has no line for must come back empty, and the read still succeeds, even on
// an empty file.
TEST_P(ShellConfigRead, GivesTheFourValues) {
  CurrentTempFolder folder;
  const ConfigCase& c = GetParam();
  WriteFile(folder / "mailwax.cfg", c.file);
  mw::ShellConfig config;
  ASSERT_TRUE(mw::ReadShellConfig(config));
  EXPECT_EQ(mw::View(config.editor_path), c.editor);
  EXPECT_EQ(mw::View(config.blue_wave_directory), c.blue_wave);
  EXPECT_EQ(mw::View(config.user_id), c.user_id);
  EXPECT_EQ(mw::View(config.pgp_directory), c.pgp);
}

// A Ctrl-Z ends the text but keeps what stands before it: "a\r\nb\x1a..." gives "a" and "b", then
// two empty values. The NUL row passes its length of 5 because a string built from the bare
// literal would stop after "a".
INSTANTIATE_TEST_SUITE_P(
    Cases, ShellConfigRead,
    testing::Values(
        ConfigCase{"four lines", "vi\r\nC:\\BW\\\r\nAlice\r\nC:\\PGP\\\r\n", "vi", "C:\\BW\\",
                   "Alice", "C:\\PGP\\"},
        ConfigCase{"two lines", "vi\r\nC:\\BW\\\r\n", "vi", "C:\\BW\\", "", ""},
        ConfigCase{"empty file", "", "", "", "", ""},
        ConfigCase{"blanks kept", "  vi \r\n\r\n Al ice \r\n\r\n", "  vi ", "", " Al ice ", ""},
        ConfigCase{"long line cut, next value from the next line", k300 + "\r\nb\r\nu\r\np\r\n",
                   k300.substr(0, 255), "b", "u", "p"},
        ConfigCase{"lines after the fourth", "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\n", "a", "b", "c", "d"},
        ConfigCase{"lone LF ends a line on this host", "a\nb\nc\nd\n", "a", "b", "c", "d"},
        ConfigCase{"lone CR ends a line", "a\rb\rc\rd", "a", "b", "c", "d"},
        ConfigCase{"Ctrl-Z ends the file", "a\r\nb\x1a\r\nc\r\nd\r\n", "a", "b", "", ""},
        ConfigCase{"last line without line end", "a\r\nb\r\nc\r\nd", "a", "b", "c", "d"},
        ConfigCase{"NUL bytes are characters", std::string("a\0b\r\n", 5), std::string("a\0b", 3),
                   "", "", ""}),
    testing_support::NameFromWhat());

TEST(ShellConfig, MissingFileIsAFailure) {
  CurrentTempFolder folder;
  mw::ShellConfig config;
  EXPECT_FALSE(mw::ReadShellConfig(config));
}

// Mode 0444 refuses an ordinary user an open for writing, so a reader that asked for more than
// read access would fail here.
TEST(ShellConfig, ReadOnlyFileIsRead) {
  CurrentTempFolder folder;
  WriteFile(folder / "mailwax.cfg", "e\r\nb\r\nu\r\np\r\n");
  chmod((folder / "mailwax.cfg").c_str(), 0444);
  mw::ShellConfig config;
  ASSERT_TRUE(mw::ReadShellConfig(config));
  EXPECT_EQ(mw::View(config.pgp_directory), "p");
}

TEST(ShellConfig, FoundWhateverTheCaseOfItsName) {
  CurrentTempFolder folder;
  WriteFile(folder / "MAILWAX.CFG", "e\r\nb\r\nu\r\np\r\n");
  mw::ShellConfig config;
  ASSERT_TRUE(mw::ReadShellConfig(config));
  EXPECT_EQ(mw::View(config.user_id), "u");
}

TEST(ShellConfig, WrittenFileReadsBackAndHoldsExactlyFourLines) {
  CurrentTempFolder folder;
  WriteFile(folder / "mailwax.cfg", "old content that must go\r\n1\r\n2\r\n3\r\n4\r\n5\r\n");
  mw::ShellConfig written;
  ASSERT_TRUE(mw::Assign(written.editor_path, "/usr/bin/vi"));
  ASSERT_TRUE(mw::Assign(written.blue_wave_directory, " C:\\BW\\"));
  ASSERT_TRUE(mw::Assign(written.user_id, "Alice Example <alice@example.org> "));
  ASSERT_TRUE(mw::Assign(written.pgp_directory, "\\"));
  ASSERT_EQ(mw::WriteShellConfig(written), mw::ConfigWrite::kWritten);
  EXPECT_EQ(ReadFile(folder / "mailwax.cfg"),
            "/usr/bin/vi\r\n C:\\BW\\\r\nAlice Example <alice@example.org> \r\n\\\r\n");
  // A second, fresh config, so that the values compared can only have come from the file.
  mw::ShellConfig read;
  ASSERT_TRUE(mw::ReadShellConfig(read));
  EXPECT_EQ(mw::View(read.editor_path), mw::View(written.editor_path));
  EXPECT_EQ(mw::View(read.blue_wave_directory), mw::View(written.blue_wave_directory));
  EXPECT_EQ(mw::View(read.user_id), mw::View(written.user_id));
  EXPECT_EQ(mw::View(read.pgp_directory), mw::View(written.pgp_directory));
}

// A directory already bears the file's name, so the file cannot be created there.
TEST(ShellConfig, WriteIntoAFolderThatCannotHoldItFails) {
  CurrentTempFolder folder;
  std::filesystem::create_directory(folder / "mailwax.cfg");
  mw::ShellConfig config;
  EXPECT_EQ(mw::WriteShellConfig(config), mw::ConfigWrite::kNotCreated);
}

// `base` is the text expected after the call whatever `result` says; it is empty in the rows that
// find no field.
struct BlueWaveCase {
  const char* what;
  std::string file;
  mw::BlueWaveRead result;
  std::string base;
};

class BlueWaveRead : public testing::TestWithParam<BlueWaveCase> {};

TEST_P(BlueWaveRead, GivesTheFirstField) {
  CurrentTempFolder folder;
  WriteFile(folder / "bwave200.cfg", GetParam().file);
  mw::Text<mw::kBlueWaveBaseMax> base;
  EXPECT_EQ(mw::ReadBlueWaveBaseDirectory(base), GetParam().result);
  EXPECT_EQ(mw::View(base), GetParam().base);
}

// The longest field that is accepted: 30 characters and their zero fill 31 bytes. With 31
// characters the zero is the 32nd byte, too late to count, and the result is kNoField.
const std::string k30(30, 'd');

// Literals with zeros inside carry their length, such as 13 for six path characters, a zero,
// "junk" and two more zeros. "\x1a" and "b" are separate literals because a hex escape would
// otherwise take the b as another digit. A leading zero still counts as a field, an empty one,
// hence kRead.
INSTANTIATE_TEST_SUITE_P(
    Cases, BlueWaveRead,
    testing::Values(
        BlueWaveCase{"field then other bytes", std::string("D:\\BW\\\0junk\0\0", 13),
                     mw::BlueWaveRead::kRead, "D:\\BW\\"},
        BlueWaveCase{"seven byte file", std::string("D:\\BW\\\0", 7), mw::BlueWaveRead::kRead,
                     "D:\\BW\\"},
        BlueWaveCase{"thirty characters then zero", k30 + std::string(1, '\0') + "after",
                     mw::BlueWaveRead::kRead, k30},
        BlueWaveCase{"zero first", std::string(40, '\0'), mw::BlueWaveRead::kRead, ""},
        BlueWaveCase{"line ends and Ctrl-Z are bytes",
                     std::string("a\r\n\x1a"
                                 "b\0",
                                 6),
                     mw::BlueWaveRead::kRead,
                     "a\r\n\x1a"
                     "b"},
        BlueWaveCase{"no zero in 31 bytes", std::string(31, 'x') + std::string(1, '\0'),
                     mw::BlueWaveRead::kNoField, ""},
        BlueWaveCase{"short file without zero", "C:\\BW\\", mw::BlueWaveRead::kNoField, ""},
        BlueWaveCase{"empty file", "", mw::BlueWaveRead::kNoField, ""}),
    testing_support::NameFromWhat());

// A missing file has a result of its own, apart from the kNoField that an empty file gives.
TEST(BlueWaveConfig, MissingFileIsReported) {
  CurrentTempFolder folder;
  mw::Text<mw::kBlueWaveBaseMax> base;
  EXPECT_EQ(mw::ReadBlueWaveBaseDirectory(base), mw::BlueWaveRead::kMissing);
}

}  // namespace
