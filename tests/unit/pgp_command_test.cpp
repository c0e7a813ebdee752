// The words mailwax hands pgp.exe, split at blanks, taken apart by form.
#include "pgp/pgp_command.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using mw::pgp::ParseCommand;
using mw::pgp::ParseError;
using mw::pgp::PgpCommand;
using mw::pgp::PgpForm;

// Splits a tail as the shell's process runner does: runs of blanks make no
// empty words.
std::vector<std::string> SplitTail(const std::string& tail) {
  // Extraction skips blanks before, between and after words, so the " -u " that ends some tails
  // gives just the word "-u", and an empty or all-blank tail gives no words. The parser therefore
  // has to tell an empty piece from which words are next to each other.
  std::istringstream words(tail);
  std::vector<std::string> split;
  for (std::string word; words >> word;) split.push_back(word);
  return split;
}

// Bridges a tail to the argc/argv shape ParseCommand takes. The pointers lead into `words`, which
// has to stay unchanged until the call returns. No null pointer ends the array, so the count is
// the one bound the parser has.
ParseError ParseTail(const std::string& tail, PgpCommand& command) {
  const std::vector<std::string> words = SplitTail(tail);
  std::vector<const char*> pointers;
  for (const std::string& word : words) pointers.push_back(word.c_str());
  return ParseCommand(pointers.size(), pointers.data(), command);
}

// An empty string stands both for a piece the form does not have and for one left empty in the
// tail. In kExtractKey the ID is expected in user_id, not in recipient.
struct FormCase {
  const char* tail;
  PgpForm form;
  const char* file;
  const char* recipient;
  const char* user_id;
};

class FormsTest : public testing::TestWithParam<FormCase> {};

TEST_P(FormsTest, TakesThePiecesOfEachForm) {
  const FormCase& c = GetParam();
  PgpCommand command;
  // A failed parse ends the case here, so the pieces are not compared after an error.
  ASSERT_EQ(ParseTail(c.tail, command), ParseError::kNone) << c.tail;
  EXPECT_EQ(command.form, c.form) << c.tail;
  EXPECT_EQ(View(command.file), c.file) << c.tail;
  EXPECT_EQ(View(command.recipient), c.recipient) << c.tail;
  EXPECT_EQ(View(command.user_id), c.user_id) << c.tail;
}

// Words of an ID are joined again with one blank, whatever stood between them: "Alice  Q.
// Example" comes back as "Alice Q. Example". The first -u ends the recipient and the rest of the
// tail is the user ID, so "-u A -u B" yields "A -u B". In -kxa the last word is the file and the
// words before it are the ID, which is empty when just one word follows.
INSTANTIATE_TEST_SUITE_P(
    Tails, FormsTest,
    testing::Values(
        FormCase{" -sta D:\\MAIL\\REPLY\\ABCD.001 -u SENDER", PgpForm::kClearSign,
                 "D:\\MAIL\\REPLY\\ABCD.001", "", "SENDER"},
        FormCase{" -sta ABCD.001 -u Alice  Q.   Example", PgpForm::kClearSign, "ABCD.001", "",
                 "Alice Q. Example"},
        FormCase{" -sta ABCD.001 -u ", PgpForm::kClearSign, "ABCD.001", "", ""},
        FormCase{" -sta ABCD.001 -u J\x84rg -u x", PgpForm::kClearSign, "ABCD.001", "",
                 "J\x84rg -u x"},
        FormCase{" -seaw D:\\MAIL\\REPLY\\ABCD.001 FRIEND -u SENDER", PgpForm::kSignEncrypt,
                 "D:\\MAIL\\REPLY\\ABCD.001", "FRIEND", "SENDER"},
        FormCase{" -seaw ABCD.001 Bob  M\x81ller -u Alice Example", PgpForm::kSignEncrypt,
                 "ABCD.001", "Bob M\x81ller", "Alice Example"},
        FormCase{" -seaw ABCD.001 FRIEND -u ", PgpForm::kSignEncrypt, "ABCD.001", "FRIEND", ""},
        FormCase{" -seaw ABCD.001 FRIEND -u A -u B", PgpForm::kSignEncrypt, "ABCD.001", "FRIEND",
                 "A -u B"},
        FormCase{" -kxa SENDER D:\\MAIL\\REPLY\\ABCD.001", PgpForm::kExtractKey,
                 "D:\\MAIL\\REPLY\\ABCD.001", "", "SENDER"},
        FormCase{" -kxa Alice   Example ABCD.001", PgpForm::kExtractKey, "ABCD.001", "",
                 "Alice Example"},
        FormCase{" -kxa  ABCD.001", PgpForm::kExtractKey, "ABCD.001", "", ""},
        FormCase{" work.tmp", PgpForm::kDecrypt, "work.tmp", "", ""},
        FormCase{" -ka D:\\MAIL\\reply\\work.tmp", PgpForm::kAddKey, "D:\\MAIL\\reply\\work.tmp",
                 "", ""}));

struct ErrorCase {
  const char* tail;
  ParseError error;
};

class ErrorsTest : public testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorsTest, RefusesWhatIsNoForm) {
  // Just the returned error is compared; what a refused parse leaves in the command is not pinned
  // down here.
  PgpCommand command;
  EXPECT_EQ(ParseTail(GetParam().tail, command), GetParam().error) << GetParam().tail;
}

// A missing recipient is told from a wrong form by -u: " -seaw ABCD.001 -u SENDER" is
// kNoRecipient, while " -seaw ABCD.001 FRIEND" without -u is kUsage. Switches are matched in lower
// case, and " -h" is not taken for a file to decrypt although it is a single word.
INSTANTIATE_TEST_SUITE_P(
    Tails, ErrorsTest,
    testing::Values(ErrorCase{"", ParseError::kUsage}, ErrorCase{"   ", ParseError::kUsage},
                    ErrorCase{" -sta", ParseError::kUsage},
                    ErrorCase{" -sta ABCD.001", ParseError::kUsage},
                    ErrorCase{" -sta ABCD.001 SENDER", ParseError::kUsage},
                    ErrorCase{" -sta ABCD.001 -x SENDER", ParseError::kUsage},
                    ErrorCase{" -seaw ABCD.001 FRIEND", ParseError::kUsage},
                    ErrorCase{" -seaw ABCD.001", ParseError::kUsage},
                    ErrorCase{" -seaw ABCD.001 -u SENDER", ParseError::kNoRecipient},
                    ErrorCase{" -seaw ABCD.001  -u ", ParseError::kNoRecipient},
                    ErrorCase{" -kxa", ParseError::kUsage}, ErrorCase{" -ka", ParseError::kUsage},
                    ErrorCase{" -ka a.tmp b.tmp", ParseError::kUsage},
                    ErrorCase{" work.tmp more", ParseError::kUsage},
                    ErrorCase{" -h", ParseError::kUsage},
                    ErrorCase{" -STA a -u b", ParseError::kUsage},
                    ErrorCase{" -kv SENDER", ParseError::kUsage}));

TEST(ParseCommandTest, AnIdThatWouldBeCutIsRefused) {
  // Words from a hand-typed command line may join to more than a text holds;
  // a cut ID would name a different key.
  const std::string long_word(200, 'x');
  // The joined ID would take 200 + 1 + 200 = 401 characters, although each word fits by itself.
  const std::string tail = " -sta a.001 -u " + long_word + " " + long_word;
  PgpCommand command;
  EXPECT_EQ(ParseTail(tail, command), ParseError::kTooLong);
  // 127 + 1 + 127 = 255, the longest ID that fits; the joining blank counts.
  const std::string fits = " -sta a.001 -u " + std::string(127, 'x') + " " + std::string(127, 'y');
  EXPECT_EQ(ParseTail(fits, command), ParseError::kNone);
  EXPECT_EQ(command.user_id.length, 255u);
}

TEST(ParseCommandTest, ALongFileNameIsRefusedNotCut) {
  // One character past the 255 that fit. The single word still has the decrypt form, so the answer
  // is kTooLong and not kUsage.
  const std::string tail = " " + std::string(256, 'f');
  PgpCommand command;
  EXPECT_EQ(ParseTail(tail, command), ParseError::kTooLong);
}

}  // namespace
