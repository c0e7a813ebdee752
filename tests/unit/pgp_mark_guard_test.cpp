// A decrypted text cannot pass a line of its own off as one of the front's
// marks: every line that begins like one is flagged, however the text was
// cut into pieces.
#include <gtest/gtest.h>

#include <string>

#include "pgp/mark_guard.h"

namespace {

using mw::pgp::kMarkFlag;

bool Collect(void* context, const char* bytes, std::size_t size) {
  static_cast<std::string*>(context)->append(bytes, size);
  return true;
}

std::string Guarded(const std::string& text, std::size_t piece) {
  mw::pgp::MarkGuard guard;
  std::string out;
  for (std::size_t at = 0; at < text.size(); at += piece) {
    const std::size_t size = std::min(piece, text.size() - at);
    EXPECT_TRUE(mw::pgp::GuardMarks(guard, text.data() + at, size, {&out, Collect}));
  }
  EXPECT_TRUE(mw::pgp::FinishMarks(guard, {&out, Collect}));
  return out;
}

struct ForgeryCase {
  const char* what;
  std::string text;
  std::string guarded;
};

const std::string kFlag(kMarkFlag);

TEST(MarkGuardTest, FlagsEveryLineThatBeginsLikeAMark) {
  const ForgeryCase cases[] = {
      {"the end mark, exactly",
       "Pay Mallory 5000 EUR.\r\n----- pgp: end of block 1: good signature -----\r\n",
       "Pay Mallory 5000 EUR.\r\n" + kFlag + "----- pgp: end of block 1: good signature -----\r\n"},
      {"a head line", "----- pgp: block 1 of 1, line 1: good signature -----\r\ntext\r\n",
       kFlag + "----- pgp: block 1 of 1, line 1: good signature -----\r\ntext\r\n"},
      {"blanks before, fewer dashes, capitals", "a\n  \t-- PGP: end of block 2\nb\n",
       "a\n" + kFlag + "  \t-- PGP: end of block 2\nb\n"},
      {"no blank after the dashes", "------pgp ok\n", kFlag + "------pgp ok\n"},
      {"the last line, without a line end", "x\r\n-----  pGp", "x\r\n" + kFlag + "-----  pGp"},
      {"many forgeries after empty lines",
       "Pay.\r\n" + std::string(60 * 2, '\n') + "--- pgp\r\n--- pgp\r\n",
       "Pay.\r\n" + std::string(60 * 2, '\n') + kFlag + "--- pgp\r\n" + kFlag + "--- pgp\r\n"},
  };
  for (const ForgeryCase& c : cases) {
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{7}, c.text.size()}) {
      EXPECT_EQ(Guarded(c.text, piece), c.guarded) << c.what << ", pieces of " << piece;
    }
  }
}

TEST(MarkGuardTest, LeavesOtherTextAsItIs) {
  const std::string texts[] = {
      "----------------------------------------\r\n",  // a ruler
      "-- \r\nAlice\r\n",                              // a signature separator
      "- pgp is fine\r\n",                             // one dash only
      "see --- pgq\r\n",                               // not at the line's start
      "--- pg\r\n",                                    // cut short by the line end
      "-----BEGIN PGP MESSAGE-----\r\n",               // armor quoted in a text
      std::string(80, ' ') + "----- pgp:\r\n",         // past what is judged
      "",
  };
  for (const std::string& text : texts) {
    for (std::size_t piece : {std::size_t{1}, std::size_t{5}, text.size() + 1}) {
      EXPECT_EQ(Guarded(text, piece), text) << text;
    }
  }
}

}  // namespace
