// Control codes in outside text become visible escapes, as the terminal's
// character set spells them; every other byte stays.
#include "platform/visible_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using mw::ControlSpelling;

// Joins the pieces SplitVisible hands out, in call order, so a test can compare one whole string
// however the text was split.
std::string Shown(const std::string& text, ControlSpelling spelling) {
  std::string shown;
  // The lambda captures nothing; it reaches the result through the context pointer, which must be
  // the address of a std::string for the cast to hold.
  mw::SplitVisible(text, spelling, &shown, [](void* context, std::string_view piece) {
    static_cast<std::string*>(context)->append(piece);
  });
  return shown;
}

TEST(VisibleText, EscapesTheControlCodesOfEachSpelling) {
  struct Case {
    const char* what;
    // A std::string rather than a char pointer, so that a row can hold a NUL; such a row must pass
    // its length, as the 4 below does.
    std::string text;
    ControlSpelling spelling;
    std::string shown;
  };
  // Literals break before "2J" because a hex escape would take the 2 as another digit. In UTF-8
  // the pair C2 9B is one code, so both bytes become a single \x9b.
  const Case cases[] = {
      {"plain text", "C:\\BW\\ Alice <a@b>", ControlSpelling::kUtf8, "C:\\BW\\ Alice <a@b>"},
      {"a title set and a BEL", "a\x1b]2;x\x07z", ControlSpelling::kSevenBit, "a\\x1b]2;x\\x07z"},
      {"line ends, a NUL and DEL", std::string("\r\n\0\x7f", 4), ControlSpelling::kSevenBit,
       "\\x0d\\x0a\\x00\\x7f"},
      {"C1 CSI in UTF-8",
       "a\xc2\x9b"
       "2J",
       ControlSpelling::kUtf8, "a\\x9b2J"},
      {"UTF-8 letters whose bytes pass 80h", "\xc3\xa9\xe2\x82\xac\xc2\xa0", ControlSpelling::kUtf8,
       "\xc3\xa9\xe2\x82\xac\xc2\xa0"},
      {"a lone C2 at the end", "a\xc2", ControlSpelling::kUtf8, "a\xc2"},
      {"C1 as an 8-bit byte",
       "a\x9b"
       "2J\x80",
       ControlSpelling::kEightBit, "a\\x9b2J\\x80"},
      {"the same bytes as UTF-8, no C1 there", "a\x9b", ControlSpelling::kUtf8, "a\x9b"},
      {"code page 437 letters", "\x80\x9b\xc2\x9b", ControlSpelling::kSevenBit, "\x80\x9b\xc2\x9b"},
      {"the edge of C1 in UTF-8", "\xc2\x7f\xc2\xa0\xc2\x80", ControlSpelling::kUtf8,
       "\xc2\\x7f\xc2\xa0\\x80"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Shown(c.text, c.spelling), c.shown) << c.what;
  }
}

TEST(VisibleText, AppendsIntoATextAndSaysWhenItWasCut) {
  mw::Text<8> text;
  EXPECT_TRUE(mw::AppendVisible(text, "a\x1b", ControlSpelling::kSevenBit));
  EXPECT_EQ(mw::View(text), "a\\x1b");
  // The text already holds 5 characters; the escape for 07 needs 4 more, and 9 exceed 8.
  EXPECT_FALSE(mw::AppendVisible(text, "\x07z", ControlSpelling::kSevenBit));
}

}  // namespace
