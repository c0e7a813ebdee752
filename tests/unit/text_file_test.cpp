/*
 * Checks reading and writing of text files through one buffered TextFile, with real files in a
 * temporary folder. Reading tests write exact bytes, open them and compare lines, characters or
 * copies; writing tests close or sync first and then read the bytes back from disk. Many inputs
 * are sized around kTextFileBuffer, because a line end, a Ctrl-Z or a long line may fall across
 * two fills of the buffer.
 */
#include "platform/text_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace mw {
namespace {

using testing_support::PermissionsOf;
using testing_support::ReadFile;
using testing_support::TempFolder;
using testing_support::WriteFile;

using Lines = std::vector<std::string>;

// TextFile holds its 64 KiB buffer inside; keep it off the test's stack.
std::unique_ptr<TextFile> NewTextFile() {
  return std::make_unique<TextFile>();
}

// Every line whole, through ReadLinePiece.
Lines ReadWholeLines(TextFile& file) {
  Lines lines;
  while (!AtEndOfFile(file)) {
    std::string line;
    // A line longer than the buffer comes in several pieces, so they are joined until the reader
    // reports the line's end.
    bool line_ended = false;
    while (!line_ended) line += ReadLinePiece(file, line_ended);
    lines.push_back(line);
  }
  return lines;
}

// Lines as ReadTextLine gives them, at most kTextMax bytes each. The rest of a longer line must be
// dropped, or it would turn up here as a line of its own.
Lines ReadCutLines(TextFile& file) {
  Lines lines;
  while (!AtEndOfFile(file)) {
    Text<kTextMax> line;
    ReadTextLine(file, line);
    lines.push_back(std::string(View(line)));
  }
  return lines;
}

class TextFileTest : public ::testing::Test {
 protected:
  std::string Make(const std::string& bytes) {
    std::string name = folder_ / "text";
    WriteFile(name, bytes);
    return name;
  }
  TextFile& OpenWith(const std::string& bytes) {
    // EXPECT, since ASSERT returns without a value and can't stand in a function that returns one;
    // after a failed open the test still goes on.
    EXPECT_TRUE(OpenTextForReading(*file_, Make(bytes)));
    return *file_;
  }
  TempFolder folder_;
  std::unique_ptr<TextFile> file_ = NewTextFile();
};

struct LinesCase {
  const char* what;
  std::string bytes;
  Lines lines;
};

// One byte short of the buffer: in kFill + "\r\n" the CR is the last byte of the first fill and
// the LF the first byte of the second.
const std::string kFill(kTextFileBuffer - 1, 'f');
const std::string kLong(kTextFileBuffer + 1000, 'L');

// Some literals are split after \x1a because a hex escape takes in every hex digit that follows,
// and the "a" of "after" is one. The text with NUL bytes gives its length, or it would end at the
// first NUL.
const LinesCase kLinesCases[] = {
    {"empty file", "", {}},
    {"CR LF", "one\r\ntwo\r\n", {"one", "two"}},
    {"lone CR", "one\rtwo\r", {"one", "two"}},
    {"lone LF", "one\ntwo\n", {"one", "two"}},
    {"LF CR is two line ends", "one\n\rtwo", {"one", "", "two"}},
    {"CR CR LF", "one\r\r\ntwo", {"one", "", "two"}},
    {"empty lines", "\r\n\r\n\n", {"", "", ""}},
    {"last line without end", "one\r\nlast", {"one", "last"}},
    {"Ctrl-Z mid-line", "one\r\ntw\x1ao\r\nthree\r\n", {"one", "tw"}},
    {"Ctrl-Z at line start", "one\r\n\x1atwo\r\n", {"one"}},
    {"Ctrl-Z alone", "\x1a", {}},
    {"NUL bytes kept",
     std::string("a\0b\r\n\0", 6),
     {std::string("a\0b", 3), std::string(1, '\0')}},
    {"300 bytes", std::string(300, 'x') + "\r\nnext", {std::string(300, 'x'), "next"}},
    {"longer than the buffer", kLong + "\r\nafter\r\n", {kLong, "after"}},
    {"CR ends the first fill, LF starts the next", kFill + "\r\nnext", {kFill, "next"}},
    {"LF ends the first fill, CR starts the next", kFill + "\n\rnext", {kFill, "", "next"}},
    {"Ctrl-Z starts the next fill",
     kFill + "\r\x1a"
             "after",
     {kFill}},
    {"Ctrl-Z in a long line",
     kLong + "\x1a"
             "after",
     {kLong}},
};

TEST_F(TextFileTest, ReadsLinesByTheTextFileRules) {
  for (const LinesCase& c : kLinesCases) {
    EXPECT_EQ(ReadWholeLines(OpenWith(c.bytes)), c.lines) << c.what;
    EXPECT_TRUE(CloseTextFile(*file_)) << c.what;

    Lines cut = c.lines;
    // The min keeps resize from padding shorter lines with NUL bytes.
    for (std::string& line : cut) line.resize(std::min(line.size(), kTextMax));
    EXPECT_EQ(ReadCutLines(OpenWith(c.bytes)), cut) << c.what;
    EXPECT_TRUE(CloseTextFile(*file_)) << c.what;
  }
}

TEST_F(TextFileTest, LongLinesStreamInPiecesThatEndOnlyOnce) {
  std::string line;
  // Running numbers make each stretch of the line different, so a piece lost, repeated or out of
  // order would show in the joined text.
  for (std::size_t i = 0; line.size() < 3 * kTextFileBuffer; ++i) line += std::to_string(i) + " ";
  TextFile& file = OpenWith(line + "\r\nnext\r\n");
  std::string joined;
  int endings = 0;
  while (endings == 0) {
    bool line_ended = false;
    std::string_view piece = ReadLinePiece(file, line_ended);
    EXPECT_LE(piece.size(), kTextFileBuffer);
    joined += piece;
    if (line_ended) ++endings;
  }
  EXPECT_EQ(joined, line);
  Text<kTextMax> next;
  ReadTextLine(file, next);
  EXPECT_EQ(View(next), "next");
  EXPECT_TRUE(AtEndOfFile(file));
}

TEST_F(TextFileTest, SkipsLines) {
  // The first skip has to pass two buffers of text, the second ends at a lone CR, and "third"
  // counts as a line without any line end.
  TextFile& file = OpenWith(std::string(kTextFileBuffer * 2, 's') + "\r\nsecond\rthird");
  SkipLine(file);
  SkipLine(file);
  Text<kTextMax> line;
  ReadTextLine(file, line);
  EXPECT_EQ(View(line), "third");
  EXPECT_TRUE(AtEndOfFile(file));
}

TEST_F(TextFileTest, ReadsCharactersAsTheyStand) {
  TextFile& file = OpenWith(
      "a\r\nb\nc\x1a"
      "d");
  struct Step {
    bool end_of_line;
    bool end_of_file;
    unsigned char character;
  };
  const Step steps[] = {
      {false, false, 'a'}, {true, false, '\r'}, {true, false, '\n'},
      {false, false, 'b'}, {true, false, '\n'}, {false, false, 'c'},
      {true, true, 26},    {true, true, 26},  // the Ctrl-Z stays: the file has ended
  };
  // Both questions come before the read because they look at the character still to be read and
  // must not take it. The int in the messages prints CR, LF and Ctrl-Z as numbers.
  for (const Step& step : steps) {
    EXPECT_EQ(AtEndOfLine(file), step.end_of_line) << int{step.character};
    EXPECT_EQ(AtEndOfFile(file), step.end_of_file) << int{step.character};
    EXPECT_EQ(ReadCharacter(file), step.character);
  }
}

TEST_F(TextFileTest, GivesCtrlZAtThePhysicalEnd) {
  TextFile& file = OpenWith("x");
  EXPECT_FALSE(AtEndOfFile(file));
  EXPECT_EQ(ReadCharacter(file), 'x');
  EXPECT_TRUE(AtEndOfLine(file));
  EXPECT_TRUE(AtEndOfFile(file));
  // The file holds no Ctrl-Z byte; reading past its end gives one, as often as asked.
  EXPECT_EQ(ReadCharacter(file), kCtrlZ);
  EXPECT_EQ(ReadCharacter(file), kCtrlZ);
}

TEST_F(TextFileTest, CharacterAfterALineTakesTheWholeLineEnd) {
  // The CR and LF fall in different fills. Were only the CR taken with the line, the next
  // character would be the LF, not "b".
  TextFile& file = OpenWith(kFill + "\r\nb");
  SkipLine(file);
  EXPECT_EQ(ReadCharacter(file), 'b');
}

TEST_F(TextFileTest, CopiesLinesWithoutTheirFirstBytes) {
  struct CopyCase {
    std::string in;
    std::size_t skip;
    std::string out;
  };
  // Skipping 5 bytes of " > abcdef" leaves "cdef"; lines of 5 bytes or fewer become empty but keep
  // their line end. Each line end is written as CR LF, and a last line without one gains it.
  const CopyCase cases[] = {
      {"", 5, ""},
      {"one\r\ntwo\nthree\rfour", 0, "one\r\ntwo\r\nthree\r\nfour\r\n"},
      {" > abcdef\r\n > \r\n\r\nxy\r\n\x1a"
       "after",
       5, "cdef\r\n\r\n\r\n\r\n"},
      {kLong + "\r\n", 3, kLong.substr(3) + "\r\n"},
  };
  std::string out_name = folder_ / "copy";
  auto out = NewTextFile();
  for (const CopyCase& c : cases) {
    TextFile& in = OpenWith(c.in);
    ASSERT_TRUE(CreateTextForWriting(*out, out_name));
    EXPECT_TRUE(CopyTextLines(in, *out, c.skip));
    EXPECT_TRUE(CloseTextFile(*out));
    EXPECT_TRUE(CloseTextFile(in));
    EXPECT_EQ(ReadFile(out_name), c.out) << c.in.substr(0, 40);
  }
}

TEST_F(TextFileTest, OpenFailsForMissingFilesAndFolders) {
  EXPECT_FALSE(OpenTextForReading(*file_, folder_ / "missing"));
  // POSIX lets a folder be opened read-only and fails only at the read, so this is a different
  // case from a missing name.
  EXPECT_FALSE(OpenTextForReading(*file_, folder_.path()));
}

TEST_F(TextFileTest, WritesLinesEndingInCrLf) {
  std::string name = folder_ / "out";
  ASSERT_TRUE(CreateTextForWriting(*file_, name));
  // Too big for the buffer even when empty, and written while "c" may still wait there, so the
  // order of the two is tested as well.
  std::string big(kTextFileBuffer + 10, 'B');
  EXPECT_TRUE(WriteTextTo(*file_, "first"));
  EXPECT_TRUE(WriteLineEnd(*file_));
  EXPECT_TRUE(WriteCharacterTo(*file_, 'c'));
  EXPECT_TRUE(WriteTextTo(*file_, big));
  EXPECT_TRUE(WriteLineEnd(*file_));
  // These 100000 bytes are more than the 64 KiB buffer holds, so it has to be written out during
  // the run.
  for (int i = 0; i < 10000; ++i) EXPECT_TRUE(WriteTextTo(*file_, "0123456789"));
  EXPECT_TRUE(WriteLineEnd(*file_));
  EXPECT_TRUE(CloseTextFile(*file_));
  EXPECT_EQ(
      ReadFile(name), "first\r\nc" + big + "\r\n" + [] {
        std::string tens;
        for (int i = 0; i < 10000; ++i) tens += "0123456789";
        return tens;
      }() + "\r\n");
}

TEST_F(TextFileTest, SyncWritesOutWhatIsBuffered) {
  std::string name = folder_ / "out";
  ASSERT_TRUE(CreateTextForWriting(*file_, name));
  EXPECT_TRUE(WriteTextTo(*file_, "kept"));
  EXPECT_TRUE(SyncTextFile(*file_));
  // Read while the file is still open, so the bytes must have left the buffer; the read after
  // closing shows they weren't written twice.
  EXPECT_EQ(ReadFile(name), "kept");
  EXPECT_TRUE(CloseTextFile(*file_));
  EXPECT_EQ(ReadFile(name), "kept");
}

TEST_F(TextFileTest, CreateEmptiesAndCanBePrivate) {
  // The file exists beforehand, and the mode passed to open counts only for new files, so 0600 has
  // to be reached another way. The old text is longer than the new, so any remains would show.
  std::string name = Make("old old old");
  ASSERT_TRUE(CreateTextForWriting(*file_, name, FileCreate::kPrivate));
  EXPECT_TRUE(WriteTextTo(*file_, "new"));
  EXPECT_TRUE(CloseTextFile(*file_));
  EXPECT_EQ(ReadFile(name), "new");
  EXPECT_EQ(PermissionsOf(name), 0600u);
}

TEST_F(TextFileTest, CloseReportsAFailedWrite) {
  // On Linux each write to /dev/full fails for lack of space. A short text only goes into the
  // buffer, so its failure comes out at closing.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  ASSERT_TRUE(CreateTextForWriting(*file_, "/dev/full"));
  EXPECT_TRUE(WriteTextTo(*file_, "held in the buffer"));
  EXPECT_FALSE(CloseTextFile(*file_));

  ASSERT_TRUE(CreateTextForWriting(*file_, "/dev/full"));
  // A full buffer's worth fails at once, and the failure stays: the short write after it and the
  // close report it too.
  EXPECT_FALSE(WriteTextTo(*file_, std::string(kTextFileBuffer, 'x')));
  EXPECT_FALSE(WriteTextTo(*file_, "later writes fail too"));
  EXPECT_FALSE(CloseTextFile(*file_));
}

}  // namespace
}  // namespace mw
