// Quoted PGP blocks of every MultiMail quoting, given the five-character
// prefix that mailwax strips; everything else left as it is.
#include "mm/quote_reshaper.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/reshaped_letter.h"

namespace {

using Lines = std::vector<std::string>;

// Reshapes without a witness, so an ambiguous line takes the reading used when the quoted letter
// is not at hand.
Lines Reshape(const Lines& lines) {
  return testing_support::ReshapeLetter(lines).lines;
}

// What mailwax's staging makes of a line.
std::string Strip(const std::string& line) {
  // " AE> hF4D" gives "hF4D". A line of five characters or fewer, such as " AE>" or ">", gives an
  // empty line, which is why short quoted blanks need no padding; the size check also keeps substr
  // from throwing on them.
  return line.size() > 5 ? line.substr(5) : std::string();
}

// The text in what describes the case; in and out are whole letters with the same number of lines,
// since reshaping changes lines but adds and drops none.
struct Case {
  const char* what;
  Lines in;
  Lines out;
};

// GoogleTest finds this by the type of its argument and prints the description in place of the raw
// bytes, so it has to stay in the same namespace as Case.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.what;
}

// Each case serves two tests: in must become out, and out must come through unchanged.
class ReshapeTest : public testing::TestWithParam<Case> {};

TEST_P(ReshapeTest, GivesEachLineItsShape) {
  EXPECT_EQ(Reshape(GetParam().in), GetParam().out);
}

// A reply taken up again (MultiMail's E) comes with its blocks shaped: they
// stay as they are, however often it is.
TEST_P(ReshapeTest, LeavesAShapedLetterAsItIs) {
  // The expected letter is fed back in. "     typed" must not gain five more blanks, and "ABE> "
  // must still be known as a prefix without its leading blank.
  EXPECT_EQ(Reshape(GetParam().out), GetParam().out);
}

// Inside a closed block the prefix becomes five characters: "> hF4D" gets three blanks in front, "
// ABE> mDME" loses one, and the sixteen of "AB> CD> EF> GH> " shrink to the last five, " GH> ". A
// line that does not carry the block's prefix is put behind five blanks, so "typed" strips to
// itself. In an internet quote, ">> you wrote" first loses the added ">" and then strips to "> you
// wrote". Lines outside a closed block, including those after an unclosed BEGIN, must stay byte
// for byte.
const Case kCases[] = {
    {"text and quotes outside any block stay",
     {"Hi Alice,", " AE> you wrote", "> -----END PGP MESSAGE-----", "",
      "-----BEGIN PGP MESSAGE-----", "bye"},
     {"Hi Alice,", " AE> you wrote", "> -----END PGP MESSAGE-----", "",
      "-----BEGIN PGP MESSAGE-----", "bye"}},
    {"two initials are five wide already",
     {" AE> -----BEGIN PGP MESSAGE-----", "", " AE> hF4D", " AE> =NAqf",
      " AE> -----END PGP MESSAGE-----"},
     {" AE> -----BEGIN PGP MESSAGE-----", "", " AE> hF4D", " AE> =NAqf",
      " AE> -----END PGP MESSAGE-----"}},
    {"three initials lose their leading blank",
     {" ABE> -----BEGIN PGP PUBLIC KEY BLOCK-----", "", " ABE> mDME",
      " ABE> -----END PGP PUBLIC KEY BLOCK-----", " ABE> after"},
     {"ABE> -----BEGIN PGP PUBLIC KEY BLOCK-----", "", "ABE> mDME",
      "ABE> -----END PGP PUBLIC KEY BLOCK-----", " ABE> after"}},
    {"a one-letter name and an empty one get blanks in front",
     {" A> -----BEGIN PGP MESSAGE-----", " A> hF4D", " A> -----END PGP MESSAGE-----",
      " > -----BEGIN PGP MESSAGE-----", " > hF4D", " > -----END PGP MESSAGE-----"},
     {"  A> -----BEGIN PGP MESSAGE-----", "  A> hF4D", "  A> -----END PGP MESSAGE-----",
      "   > -----BEGIN PGP MESSAGE-----", "   > hF4D", "   > -----END PGP MESSAGE-----"}},
    {"an internet area's quotes: \"> \", a bare \">\" on empty and quoted lines",
     {"> -----BEGIN PGP SIGNED MESSAGE-----", "> Hash: SHA512", ">", "> Bob,", ">> you wrote",
      "> > indented quote", "> -----BEGIN PGP SIGNATURE-----", ">", "> iHUE",
      "> -----END PGP SIGNATURE-----", "> after"},
     {"   > -----BEGIN PGP SIGNED MESSAGE-----", "   > Hash: SHA512", ">", "   > Bob,",
      "     > you wrote", "      > indented quote", "   > -----BEGIN PGP SIGNATURE-----", ">",
      "   > iHUE", "   > -----END PGP SIGNATURE-----", "> after"}},
    {"lines of signed text MultiMail saw as quoted: behind one blank or as they were",
     {" AE> -----BEGIN PGP SIGNED MESSAGE-----", " AE> Hash: SHA512", "", " > you wrote",
      " BO> Fidonet quote", " |piped", " :colon", " AE> :-) smiley", " AE> - -----dashed",
      " AE> -----BEGIN PGP SIGNATURE-----", " AE> -----END PGP SIGNATURE-----"},
     {" AE> -----BEGIN PGP SIGNED MESSAGE-----", " AE> Hash: SHA512", "", "     > you wrote",
      "      BO> Fidonet quote", "     |piped", "     :colon", " AE> :-) smiley",
      " AE> - -----dashed", " AE> -----BEGIN PGP SIGNATURE-----",
      " AE> -----END PGP SIGNATURE-----"}},
    {"an empty line whose trailing blank an editor stripped stays empty",
     {" AE> -----BEGIN PGP MESSAGE-----", " AE>", " AE> hF4D", " AE> -----END PGP MESSAGE-----",
      " ABE> -----BEGIN PGP SIGNATURE-----", " ABE>", " ABE> iHUE",
      " ABE> -----END PGP SIGNATURE-----"},
     {" AE> -----BEGIN PGP MESSAGE-----", " AE>", " AE> hF4D", " AE> -----END PGP MESSAGE-----",
      "ABE> -----BEGIN PGP SIGNATURE-----", " ABE>", "ABE> iHUE",
      "ABE> -----END PGP SIGNATURE-----"}},
    {"a quote of a quote keeps its prefix as the one to strip",
     {" BO> CA> -----BEGIN PGP MESSAGE-----", " BO> CA> hF4D", " BO> CA>",
      " BO> CA> -----END PGP MESSAGE-----", ">> -----BEGIN PGP MESSAGE-----", ">> hF4D", ">>",
      ">> -----END PGP MESSAGE-----"},
     {" CA> -----BEGIN PGP MESSAGE-----", " CA> hF4D", " CA>", " CA> -----END PGP MESSAGE-----",
      "  >> -----BEGIN PGP MESSAGE-----", "  >> hF4D", ">>", "  >> -----END PGP MESSAGE-----"}},
    {"a block without an END is no block",
     {"> -----BEGIN PGP MESSAGE-----", "> hF4D", "> more"},
     {"> -----BEGIN PGP MESSAGE-----", "> hF4D", "> more"}},
    {"an unclosed block followed by unquoted lines leaves those lines unchanged",
     {" AB> -----BEGIN PGP SIGNED MESSAGE-----", " AB> Hash: SHA256", "", "My own reply text",
      "Regards"},
     {" AB> -----BEGIN PGP SIGNED MESSAGE-----", " AB> Hash: SHA256", "", "My own reply text",
      "Regards"}},
    {"dash-escaped armor lines in the text of a cut signed block open no block",
     {"> -----BEGIN PGP SIGNED MESSAGE-----", "> - -----BEGIN PGP MESSAGE-----", ">>",
      "> - -----END PGP MESSAGE-----", "", "My own reply text"},
     {"> -----BEGIN PGP SIGNED MESSAGE-----", "> - -----BEGIN PGP MESSAGE-----", ">>",
      "> - -----END PGP MESSAGE-----", "", "My own reply text"}},
    {"a closed block after an unclosed one is reshaped",
     {" ABE> -----BEGIN PGP SIGNED MESSAGE-----", " ABE> cut off", "mine",
      "> -----BEGIN PGP MESSAGE-----", "> hF4D", "> -----END PGP MESSAGE-----",
      " ABE> -----BEGIN PGP MESSAGE-----", "mine too"},
     {" ABE> -----BEGIN PGP SIGNED MESSAGE-----", " ABE> cut off", "mine",
      "   > -----BEGIN PGP MESSAGE-----", "   > hF4D", "   > -----END PGP MESSAGE-----",
      " ABE> -----BEGIN PGP MESSAGE-----", "mine too"}},
    {"a prefix of sixteen is a quote",
     {"AB> CD> EF> GH> -----BEGIN PGP MESSAGE-----", "AB> CD> EF> GH> hF4D",
      "AB> CD> EF> GH> -----END PGP MESSAGE-----"},
     {" GH> -----BEGIN PGP MESSAGE-----", " GH> hF4D", " GH> -----END PGP MESSAGE-----"}},
    {"a prefix of seventeen is not",
     {"AB> CD> EF> GHI> -----BEGIN PGP MESSAGE-----", "AB> CD> EF> GHI> hF4D",
      "AB> CD> EF> GHI> -----END PGP MESSAGE-----"},
     {"AB> CD> EF> GHI> -----BEGIN PGP MESSAGE-----", "AB> CD> EF> GHI> hF4D",
      "AB> CD> EF> GHI> -----END PGP MESSAGE-----"}},
    {"a prefix longer than sixteen is not a quote",
     {"this is no quote> -----BEGIN PGP MESSAGE-----", "> hF4D"},
     {"this is no quote> -----BEGIN PGP MESSAGE-----", "> hF4D"}},
    {"a line typed into a block gets blanks, so it strips to itself",
     {" AE> -----BEGIN PGP MESSAGE-----", "typed", " AE> -----END PGP MESSAGE-----"},
     {" AE> -----BEGIN PGP MESSAGE-----", "     typed", " AE> -----END PGP MESSAGE-----"}},
};

// Runs both tests above for each case. GoogleTest accepts no two equal parameter names in a suite,
// so a new case needs a name that differs from the others.
INSTANTIATE_TEST_SUITE_P(Quotings, ReshapeTest, testing::ValuesIn(kCases),
                         testing_support::NameFromWhat());

// What mailwax lifts out of the reshaped block is the armor itself.
TEST(ReshapeStripTest, TheStripGivesBackTheArmor) {
  // Mixes armor with signed text that already looks quoted, with a dash-escaped line and with
  // empty lines, because each of these is quoted by a different rule below.
  const Lines armor = {"-----BEGIN PGP SIGNED MESSAGE-----",
                       "Hash: SHA512",
                       "",
                       "> quoted in the signed text",
                       " CA> a Fidonet quote in it",
                       "- -----dash-escaped",
                       "-----BEGIN PGP SIGNATURE-----",
                       "",
                       "iHUEARYKAB0WIQ",
                       "=NAqf",
                       "-----END PGP SIGNATURE-----"};
  // The prefix goes in front of ordinary lines; internet chooses how empty and already quoted
  // lines are treated.
  struct Quoting {
    const char* prefix;
    bool internet;
  };
  // The prefixes are five, six, four and two characters wide, so they cover one that fits, one to
  // shorten and two to widen.
  for (const Quoting& quoting : {Quoting{" AE> ", false}, Quoting{" ABE> ", false},
                                 Quoting{" A> ", false}, Quoting{"> ", true}}) {
    Lines quoted;
    for (const std::string& line : armor) {
      // An empty line gets no full prefix: it becomes a bare ">" in an internet area and stays
      // empty otherwise. Handling it first also means that line[0] below is a real character.
      if (line.empty()) {
        quoted.push_back(quoting.internet ? ">" : "");
      } else if (mw::mm::IsQuotedLine(line)) {
        // An already quoted line does not get the initials. An internet area adds ">", giving ">>
        // quoted in the signed text"; otherwise it gets one blank in front, unless it begins with
        // one, as " CA> a Fidonet quote in it" does.
        quoted.push_back((quoting.internet ? ">" : line[0] == ' ' ? "" : " ") + line);
      } else {
        quoted.push_back(quoting.prefix + line);
      }
    }
    Lines stripped;
    // Quoting, reshaping and stripping have to cancel out line by line, since one changed blank in
    // signed text would break the signature.
    for (const std::string& line : Reshape(quoted)) stripped.push_back(Strip(line));
    EXPECT_EQ(stripped, armor) << "quoted with \"" << quoting.prefix << "\"";
  }
}

// MultiMail quotes "AB> x" and " AB> x" alike, as " AB> x" behind the
// block's initials; the letter it quoted, where a witness has it, tells which
// it was. Where the witness holds both or neither, the likelier reading of
// signed text (as it stood) wins.
TEST(ReshapeWitnessTest, TheQuotedLetterTellsWhichReadingItWas) {
  struct Witnessed {
    const char* what;
    // The lines of the letter that was quoted, as the witness knows them.
    std::set<std::string> held;
    std::string lifted;  // what the strip gives of " AB> x"
  };
  const Witnessed cases[] = {
      {"it held the line without its blank", {"AB> x"}, "AB> x"},
      {"it held the line with its blank", {" AB> x"}, " AB> x"},
      {"it held both", {"AB> x", " AB> x"}, " AB> x"},
      {"it held neither", {}, " AB> x"},
  };
  for (const Witnessed& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::SetWitness witness(c.held);
    // The fourth line is the ambiguous one. The second has a plain prefix and serves as a check
    // that the witness does not disturb ordinary lines.
    const Lines quoted = {" AE> -----BEGIN PGP SIGNED MESSAGE-----",
                          " AE> Hash: SHA512",
                          "",
                          " AB> x",
                          " AE> -----BEGIN PGP SIGNATURE-----",
                          " AE> -----END PGP SIGNATURE-----"};
    const Lines shaped = testing_support::ReshapeLetter(quoted, &witness.witness).lines;
    // Reading the line as it stood puts five blanks before it and the strip gives " AB> x";
    // reading its blank as added by the quoting gives "AB> x".
    EXPECT_EQ(Strip(shaped[3]), c.lifted);
    EXPECT_EQ(Strip(shaped[1]), "Hash: SHA512");
  }
  // A text line that reads as prefixed is not asked about unless it could be
  // another reading: " AE> Hash" is "Hash" behind the initials, or " AE> Hash"
  // quoted as it stood, or "AE> Hash".
  testing_support::SetWitness own({" AE> signed quote"});
  const Lines quoted = {" AE> -----BEGIN PGP SIGNED MESSAGE-----", " AE> signed quote",
                        " AE> -----END PGP SIGNATURE-----"};
  EXPECT_EQ(Strip(testing_support::ReshapeLetter(quoted, &own.witness).lines[1]),
            " AE> signed quote");
}

TEST(QuotedLineTest, FollowsMultiMail) {
  struct Check {
    const char* line;
    bool quoted;
  };
  // A ">" counts only among the first five characters: "abcd>" has it fifth and is quoted,
  // "abcde>" has it sixth and is not, and leading blanks count like other characters. A "|" or ":"
  // counts only at the very start, and ":" does not when "-", "(" or ")" follows, which leaves
  // smileys unquoted.
  const Check checks[] = {
      {"> x", true},      {"abcd>", true}, {"abcde>", false}, {"|x", true},      {"x|", false},
      {":x", true},       {":", true},     {":-)", false},    {":(", false},     {":)", false},
      {"Hash: x", false}, {"", false},     {"    >", true},   {"     >", false},
  };
  for (const Check& check : checks) {
    EXPECT_EQ(mw::mm::IsQuotedLine(check.line), check.quoted) << '"' << check.line << '"';
  }
}

}  // namespace
