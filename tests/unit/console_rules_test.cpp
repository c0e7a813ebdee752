// The console's rules that both hosts share: the bytes of written text, and
// what each key does to a read line.
#include "platform/console_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mw {
namespace {

// Pieces as "g:run", "nothing", "back", "lf", "cr".
std::vector<std::string> Pieces(std::string_view text) {
  // In the order of TextStep.
  static const char* const kStepNames[] = {"g:", "nothing", "back", "lf", "cr"};
  std::vector<std::string> pieces;
  while (!text.empty()) {
    TextPiece piece = TakeTextPiece(text);
    pieces.push_back(kStepNames[static_cast<int>(piece.step)] + std::string(piece.glyphs));
  }
  return pieces;
}

TEST(TextRuleTest, OnlyBelBsLfAndCrAct) {
  const struct {
    std::string text;
    std::vector<std::string> pieces;
  } cases[] = {
      {"plain", {"g:plain"}},
      {"ab\r\ncd", {"g:ab", "cr", "lf", "g:cd"}},
      {"\b\a", {"back", "nothing"}},
      // Every other control byte is drawn: Esc, Tab, form feed, Ctrl-Z, DEL.
      {std::string("\x1b\t\f\x1a\x7f\x01", 6), {std::string("g:\x1b\t\f\x1a\x7f\x01", 8)}},
      {std::string("a\0b", 3), {std::string("g:a\0b", 5)}},
      {"\xc4\xb3\r", {"g:\xc4\xb3", "cr"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Pieces(c.text), c.pieces) << c.text;
}

// What the echo does for each key, as one string: the echoed character
// itself, "-N" for N characters taken back, "|" for the end of the line.
std::string TypeKeys(Text<kConsoleLineMax>& line, const std::string& keys) {
  std::string transcript;
  for (char key : keys) {
    LineEcho echo = EditLine(line, static_cast<unsigned char>(key));
    // Appended piece by piece: g++ 12 at -O2 warns falsely (-Wrestrict) on
    // a string literal joined to a temporary string.
    if (echo.erase > 0) {
      transcript += '-';
      transcript += std::to_string(echo.erase);
    }
    if (echo.echo != 0) transcript += static_cast<char>(echo.echo);
    if (echo.ended) transcript += "|";
  }
  return transcript;
}

TEST(LineRuleTest, EchoesAndEditsAsTyped) {
  const struct {
    const char* name;
    std::string keys;
    std::string line;
    std::string echo;
  } cases[] = {
      {"typed", "abc", "abc", "abc"},
      {"enter ends the line", "id\r", "id", "id|"},
      {"backspace takes back the last", "abc\b", "ab", "abc-1"},
      {"backspace on nothing", "\b\ba", "a", "a"},
      {"esc takes back all",
       "abc\x1b"
       "d",
       "d", "abc-3d"},
      {"esc on nothing", "\x1b\x1b", "", ""},
      {"control keys ignored",
       "a\t\x01\x07\n"
       "b",
       "ab", "ab"},
      {"code page 437 bytes kept", "\x82\xc4\xff", "\x82\xc4\xff", "\x82\xc4\xff"},
      {"126 characters, no more", std::string(130, 'x') + "\b", std::string(125, 'x'),
       std::string(126, 'x') + "-1"},
      {"room again after a backspace", std::string(126, 'x') + "\byz", std::string(125, 'x') + "y",
       std::string(126, 'x') + "-1y"},
  };
  for (const auto& c : cases) {
    Text<kConsoleLineMax> line;
    EXPECT_EQ(TypeKeys(line, c.keys), c.echo) << c.name;
    EXPECT_EQ(std::string(View(line)), c.line) << c.name;
    EXPECT_EQ(line.bytes[line.length], '\0') << c.name;
  }
}

// The longest form that leaves the cursor on its row; a narrower terminal
// gets what fits of the shortest.
TEST(TooSmallRuleTest, SaysItInALineThatFits) {
  const struct {
    int columns, rows;
    std::string line;
  } cases[] = {
      {79, 30, "The terminal is 79 x 30; at least 80 x 24 is needed."},
      {53, 20, "The terminal is 53 x 20; at least 80 x 24 is needed."},
      {52, 20, "Too small: 52 x 20, needs 80 x 24."},
      {35, 5, "Too small: 35 x 5, needs 80 x 24."},
      {34, 5, "Too small: 34 x 5, needs 80 x 24."},
      {33, 5, "Too small."},
      {11, 5, "Too small."},
      {8, 3, "Too sma"},
      {1, 1, ""},
  };
  for (const auto& c : cases) {
    Text<kTextMax> line;
    SayTooSmall(c.columns, c.rows, 80, 24, line);
    EXPECT_EQ(std::string(View(line)), c.line) << c.columns << "x" << c.rows;
  }
  Text<kTextMax> wide;
  SayTooSmall(200, 10, 80, 24, wide);
  EXPECT_EQ(
      std::string(View(wide)),
      "The terminal has 200 columns and 10 rows; at least 80 columns and 24 rows are needed.");
}

}  // namespace
}  // namespace mw
