#include "platform/byte_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/files.h"

namespace mw {
namespace {

using testing_support::TempFolder;
using testing_support::WriteFile;

TEST(ByteFile, ReadsToTheEndAndSaysSo) {
  TempFolder folder;
  WriteFile(folder / "in", "abc");
  FileHandle handle;
  ASSERT_TRUE(OpenFileForReading(folder / "in", handle));
  ByteFile file;
  TakeByteFile(file, handle);
  char bytes[8];
  EXPECT_EQ(ReadInto(file, bytes, sizeof bytes), 3u);
  EXPECT_FALSE(file.ended);
  EXPECT_EQ(ReadInto(file, bytes, sizeof bytes), 0u);
  EXPECT_TRUE(file.ended);
  EXPECT_FALSE(file.failed);
  EXPECT_TRUE(CloseByteFile(file));
}

// A failed read ends the file; a failed write stops every later one; both
// reach the close.
TEST(ByteFile, AFailureIsKeptToTheClose) {
  TempFolder folder;
  FileHandle handle;
  ASSERT_TRUE(CreateFileForWriting(folder / "out", FileCreate::kPrivate, handle));
  ByteFile reading;
  TakeByteFile(reading, handle);
  char bytes[8];
  EXPECT_EQ(ReadInto(reading, bytes, sizeof bytes), 0u) << "read from a file open for writing";
  EXPECT_TRUE(reading.failed);
  EXPECT_TRUE(reading.ended);
  EXPECT_FALSE(CloseByteFile(reading));

  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  ASSERT_TRUE(CreateFileForWriting("/dev/full", FileCreate::kShared, handle));
  ByteFile writing;
  TakeByteFile(writing, handle, true);
  EXPECT_FALSE(WriteFrom(writing, "abc", 3));
  EXPECT_FALSE(WriteFrom(writing, "", 0));
  EXPECT_FALSE(SyncByteFile(writing));
  EXPECT_FALSE(CloseByteFile(writing));
}

}  // namespace
}  // namespace mw
