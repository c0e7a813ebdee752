#include "platform/byte_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/files.h"

namespace mw {
namespace {

using testing_support::ReadFile;
using testing_support::TempFolder;
using testing_support::WriteFile;

TEST(ByteFile, ReadsToTheEndAndSaysSo) {
  TempFolder folder;
  WriteFile(folder / "in", "abc");
  FileHandle handle;
  ASSERT_TRUE(OpenFileForReading(folder / "in", handle));
  ByteFile file;
  TakeForReading(file, handle);
  char bytes[8];
  EXPECT_EQ(ReadInto(file, bytes, sizeof bytes), 3u);
  EXPECT_FALSE(file.ended);
  EXPECT_EQ(ReadInto(file, bytes, sizeof bytes), 0u);
  EXPECT_TRUE(file.ended);
  EXPECT_FALSE(file.failed);
  EXPECT_TRUE(CloseByteFile(file));
}

// Through a buffer of four: every byte in its order across the refills, a
// fill never more than it is allowed, and the end.
TEST(ByteFile, TakesByteAfterByteThroughItsBuffer) {
  TempFolder folder;
  WriteFile(folder / "in", "abcdefghij");
  FileHandle handle;
  ASSERT_TRUE(OpenFileForReading(folder / "in", handle));
  unsigned char buffer[4];
  ByteFile file;
  TakeForReading(file, handle, buffer, sizeof buffer);
  EXPECT_EQ(FillBuffer(file, 3), 3u);
  std::string taken;
  char c = 0;
  while (TakeByte(file, c)) taken += c;
  EXPECT_EQ(taken, "abcdefghij");
  EXPECT_TRUE(file.ended);
  EXPECT_FALSE(file.failed);
  EXPECT_TRUE(CloseByteFile(file));
}

// What reaches the file after each put, through a buffer of eight: only whole
// buffers until the close, so that every write but the last starts and ends
// on the buffer's edges; without a buffer, each piece as it comes.
TEST(ByteFile, WritesOnlyWholeBuffersUntilTheEnd) {
  const struct {
    const char* name;
    std::size_t buffer;
    std::vector<std::string> puts;
    std::vector<std::size_t> on_disk;  // after each put
  } cases[] = {
      {"small pieces gather", 8, {"abc", "def", "ghi"}, {0, 0, 8}},
      {"a piece that fills it to the edge", 8, {"abcdefgh", "i"}, {8, 8}},
      {"a piece of two buffers and more", 8, {"a", std::string(20, 'x')}, {0, 16}},
      {"no buffer", 0, {"abc", "", "defgh"}, {3, 3, 8}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    FileHandle handle;
    ASSERT_TRUE(CreateFileForWriting(folder / "out", FileCreate::kPrivate, handle));
    unsigned char buffer[8];
    ByteFile file;
    TakeForWriting(file, handle, c.buffer > 0 ? buffer : nullptr, c.buffer);
    std::string all;
    for (std::size_t i = 0; i < c.puts.size(); ++i) {
      ASSERT_TRUE(PutBytes(file, c.puts[i].data(), c.puts[i].size()));
      all += c.puts[i];
      EXPECT_EQ(ReadFile(folder / "out").size(), c.on_disk[i]) << "after put " << i;
    }
    EXPECT_TRUE(CloseByteFile(file));
    EXPECT_EQ(ReadFile(folder / "out"), all) << "the close writes out what waits";
  }
}

TEST(ByteFile, ASyncWritesOutWhatWaits) {
  TempFolder folder;
  FileHandle handle;
  ASSERT_TRUE(CreateFileForWriting(folder / "out", FileCreate::kPrivate, handle));
  unsigned char buffer[8];
  ByteFile file;
  TakeForWriting(file, handle, buffer, sizeof buffer, 4);
  ASSERT_TRUE(PutBytes(file, "abc", 3));
  EXPECT_TRUE(SyncByteFile(file));
  EXPECT_EQ(ReadFile(folder / "out"), "abc");
  EXPECT_TRUE(CloseByteFile(file));
}

// A failed read ends the file; a failed write stops every later one; both
// reach the close.
TEST(ByteFile, AFailureIsKeptToTheClose) {
  TempFolder folder;
  FileHandle handle;
  ASSERT_TRUE(CreateFileForWriting(folder / "out", FileCreate::kPrivate, handle));
  ByteFile reading;
  TakeForReading(reading, handle);
  char bytes[8];
  EXPECT_EQ(ReadInto(reading, bytes, sizeof bytes), 0u) << "read from a file open for writing";
  EXPECT_TRUE(reading.failed);
  EXPECT_TRUE(reading.ended);
  EXPECT_FALSE(CloseByteFile(reading));

  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  for (std::size_t size : {0u, 4u}) {
    SCOPED_TRACE(size);
    ASSERT_TRUE(CreateFileForWriting("/dev/full", FileCreate::kShared, handle));
    unsigned char buffer[4];
    ByteFile writing;
    TakeForWriting(writing, handle, size > 0 ? buffer : nullptr, size, 1);
    EXPECT_FALSE(PutBytes(writing, "abcde", 5));
    EXPECT_FALSE(PutBytes(writing, "", 0));
    EXPECT_FALSE(WriteFrom(writing, "", 0));
    EXPECT_FALSE(SyncByteFile(writing));
    EXPECT_FALSE(CloseByteFile(writing));
  }
}

// A write that waits in the buffer fails at the close, and the close says so.
TEST(ByteFile, AWriteThatFailsAtTheCloseIsSaid) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  FileHandle handle;
  ASSERT_TRUE(CreateFileForWriting("/dev/full", FileCreate::kShared, handle));
  unsigned char buffer[8];
  ByteFile file;
  TakeForWriting(file, handle, buffer, sizeof buffer);
  ASSERT_TRUE(PutBytes(file, "abc", 3)) << "it waits in the buffer";
  EXPECT_FALSE(CloseByteFile(file));
}

}  // namespace
}  // namespace mw
