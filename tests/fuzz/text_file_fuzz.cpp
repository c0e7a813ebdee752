// The text-file reader against the plain rules, by each of its ways of
// reading: line copies (the fast whole-line path, prefixes cut, the whole
// lines beside), lines into short and full texts, pieces, and bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text_file.h"
#include "tests/support/fuzz.h"

namespace {

using fuzz_support::Expect;

constexpr char kInName[] = "in.txt";
constexpr char kOutName[] = "out.txt";
constexpr char kWholeName[] = "whole.txt";

// Far too big for the stack.
mw::TextFile g_in;
mw::TextFile g_out;
mw::TextFile g_whole;

// The checks share g_in and start here at the file's first byte, so each one closes it before the
// next opens it.
void Open() {
  Expect(mw::OpenTextForReading(g_in, kInName), "the input opens");
}

// Here skip is the number of leading bytes dropped from each line of out.txt; whole.txt, filled in
// the same pass, drops none. With skip 2, the line "> hi" goes out as "hi" and stays "> hi" in
// whole.txt.
void CheckCopy(const std::vector<std::string>& lines, std::size_t skip, bool with_whole) {
  Open();
  Expect(mw::CreateTextForWriting(g_out, kOutName), "the output is made");
  if (with_whole) Expect(mw::CreateTextForWriting(g_whole, kWholeName), "the copy is made");
  Expect(mw::CopyTextLines(g_in, g_out, skip, with_whole ? &g_whole : nullptr), "the copy works");
  Expect(mw::CloseTextFile(g_in), "the input closes");
  // Closed before it is read back: bytes still held by the writer would be missing from the
  // comparison.
  Expect(mw::CloseTextFile(g_out), "the output closes");
  Expect(fuzz_support::ReadFile(kOutName) == fuzz_support::ModelWritten(lines, skip),
         "the copy is the lines less their prefixes, CR LF ended");
  if (with_whole) {
    Expect(mw::CloseTextFile(g_whole), "the copy closes");
    Expect(fuzz_support::ReadFile(kWholeName) == fuzz_support::ModelWritten(lines, 0),
           "the whole copy is the lines, CR LF ended");
  }
}

// Each read must use up its whole line, even the part that does not fit: with N of 16, a 20-byte
// line gives its first 16 bytes, and the next read gives the following line, not the 4 left over.
template <std::size_t N>
void CheckTextLines(const std::vector<std::string>& lines) {
  Open();
  mw::Text<N> line;
  std::size_t index = 0;
  while (!mw::AtEndOfFile(g_in)) {
    Expect(index < lines.size(), "no more lines are read than there are");
    mw::ReadTextLine(g_in, line);
    Expect(line.bytes[line.length] == '\0', "a line read is ended by a zero");
    Expect(std::string(mw::View(line)) == lines[index].substr(0, N),
           "a line read is its line, cut to the text");
    ++index;
  }
  Expect(index == lines.size(), "every line is read");
  mw::ReadTextLine(g_in, line);
  Expect(line.length == 0, "past the end, lines are empty");
  Expect(mw::CloseTextFile(g_in), "the input closes");
}

void CheckPieces(const std::vector<std::string>& lines) {
  Open();
  std::size_t index = 0;
  while (!mw::AtEndOfFile(g_in)) {
    Expect(index < lines.size(), "no more lines are pieced than there are");
    // Asked before a byte of the line is taken, so it must hold just when the line is empty.
    Expect(mw::AtEndOfLine(g_in) == lines[index].empty(), "a line's end is seen where it is");
    std::string line;
    // ReadLinePiece sets this with the line's last piece; until then the pieces are joined,
    // however many the line takes.
    bool ended = false;
    while (!ended) line += mw::ReadLinePiece(g_in, ended);
    Expect(line == lines[index], "the pieces of a line make the line");
    ++index;
  }
  Expect(index == lines.size(), "every line is pieced");
  Expect(mw::CloseTextFile(g_in), "the input closes");
}

void CheckCharacters(const std::string& text) {
  Open();
  // Without a Ctrl-Z, find gives npos and substr keeps the whole text; ab, Ctrl-Z, cd leaves the
  // two bytes ab.
  const std::string_view expected = std::string_view(text).substr(0, text.find('\x1a'));
  std::size_t count = 0;
  for (;;) {
    const unsigned char c = mw::ReadCharacter(g_in);
    if (c == mw::kCtrlZ) break;
    Expect(count < expected.size(), "no byte is read past the end");
    Expect(c == static_cast<unsigned char>(expected[count]), "a byte read is the file's");
    ++count;
  }
  Expect(count == expected.size(), "every byte up to a Ctrl-Z is read");
  Expect(mw::ReadCharacter(g_in) == mw::kCtrlZ, "the end stays the end");
  Expect(mw::CloseTextFile(g_in), "the input closes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::EnterPrivateFolder();
  const std::string text = fuzz_support::ShapeText(data, size);
  fuzz_support::WriteFile(kInName, text);
  const std::vector<std::string> lines = fuzz_support::ModelLines(text);

  CheckCopy(lines, 0, false);
  // The cut runs from 0 to 9, taken from the second input byte: 23 gives 3. Inputs of one byte or
  // none use 5.
  CheckCopy(lines, size > 1 ? data[1] % 10 : 5, true);
  CheckTextLines<16>(lines);
  CheckTextLines<mw::kTextMax>(lines);
  CheckPieces(lines);
  // Byte by byte through a filler is slow, and refills are Fill's, which
  // every other way of reading goes through as well.
  if (!fuzz_support::Shaped(data, size)) CheckCharacters(text);
  return 0;
}
