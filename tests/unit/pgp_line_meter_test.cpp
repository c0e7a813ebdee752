// The line lengths of a text to be clear-signed, as gpg will write them and
// as the reply must hold them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "pgp/pgp_line_ends.h"

namespace {

// Returns the number of the first line that is too long, counted from 1, or 0 when all fit.
// FinishLines must come after the last piece, since a line without a line end is still open until
// then.
std::uint64_t FirstTooLong(const std::string& text, std::size_t chunk) {
  mw::pgp::LineMeter meter;
  for (std::size_t done = 0; done < text.size(); done += chunk) {
    mw::pgp::MeasureLines(meter, text.data() + done, std::min(chunk, text.size() - done));
  }
  mw::pgp::FinishLines(meter);
  return meter.too_long;
}

TEST(LineMeterTest, FindsTheFirstLineLongerThanAReplyLine) {
  const std::string x254(254, 'x');
  struct Case {
    const char* what;
    std::string text;
    std::uint64_t too_long;
  };
  // The limit is 255 after escaping, which puts "- " before a dash or From line. So "-" and 252
  // more make 253 + 2 = 255 and fit, while "From " and 249 more make 254 + 2 = 256 and do not.
  const Case cases[] = {
      {"255 characters fit", x254 + "x\r\n", 0},
      {"256 do not", x254 + "xx\r\n", 1},
      {"the CR LF is no part of the line", "a\r\n" + x254 + "x\r\n\r\n", 0},
      {"nor is a LF alone", x254 + "x\n" + x254 + "x", 0},
      {"a CR inside a line is", x254 + "\rx\r\n", 1},
      {"a last line without line end counts", "a\r\n" + x254 + "xx", 2},
      {"a dash line gets two more", "-" + x254 + "\r\n", 1},
      {"a dash line of 253 fits", "-" + std::string(252, 'x') + "\r\n", 0},
      {"as does a From line of 253", "From " + std::string(248, 'x') + "\r\n", 0},
      {"a From line of 254 does not", "From " + std::string(249, 'x') + "\r\n", 1},
      {"From inside a line is not escaped", "x From " + std::string(248, 'x') + "\r\n", 0},
      {"the first of several", "a\r\n\r\n" + x254 + "xx\r\n" + x254 + "xxx\r\n", 3},
      {"an empty text", "", 0},
  };
  for (const Case& c : cases) {
    // Chunks of 1 and 3 split CR from LF and "From " in its middle, so the meter must carry its
    // state between calls.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{4096}}) {
      EXPECT_EQ(FirstTooLong(c.text, chunk), c.too_long) << c.what << ", chunks of " << chunk;
    }
  }
}

}  // namespace
