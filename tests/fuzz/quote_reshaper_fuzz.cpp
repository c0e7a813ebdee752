// The quote reshaper on an armored block as MultiMail quotes it: for any
// block and any of MultiMail's quotings (initials of any name, or an internet
// area's "> "), mailwax's five-character strip of the reshaped lines gives
// back the block byte for byte, and nothing outside it changes; a block cut
// off before its END is no block, so no line of the letter changes. Where
// MultiMail's quoting of two different lines is the same text, the letter it
// quoted (the packet's) tells which it was; only where that letter holds both
// readings can no program tell, and there the reshaper's reading must be one
// that MultiMail quotes the same way. Elsewhere the reshaped letter,
// reshaped again (a reply taken up again), stays as it is.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "mm/quote_reshaper.h"
#include "tests/support/fuzz.h"
#include "tests/support/reshaped_letter.h"

namespace {

using fuzz_support::Expect;
using Lines = std::vector<std::string>;

// MultiMail's test, from its letter window: a ">" in the first five columns,
// a "|" first, or a ":" first but not of ":-", ":)" or ":(".
bool QuotedByMultiMail(const std::string& text) {
  for (std::size_t i = 0; i < text.size() && i < 5; ++i) {
    if (text[i] == '>') return true;
  }
  if (text.empty()) return false;
  if (text[0] == '|') return true;
  return text[0] == ':' &&
         !(text.size() > 1 && (text[1] == '-' || text[1] == ')' || text[1] == '('));
}

// MultiMail's initials: the name's first two bytes, then the first letter of
// its second word, then of each later word (the last one stays).
std::string InitialsPrefix(const std::string& name) {
  char initials[4] = {};
  for (std::size_t i = 0; i < 2 && i < name.size(); ++i) initials[i] = name[i];
  std::size_t i = 1;
  for (int j = 1; j < 3; ++j) {
    bool end = false;
    while (i < name.size() && !end) {
      if (name[i - 1] == ' ' && name[i] != ' ') {
        initials[j] = name[i];
        if (j == 1) end = true;
      }
      ++i;
    }
  }
  return std::string(" ") + initials + "> ";
}

struct Quoting {
  bool internet;
  std::string prefix;
};

std::string QuoteLine(const Quoting& quoting, std::string line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
  if (line.empty()) return quoting.internet ? ">" : "";
  if (QuotedByMultiMail(line)) return (quoting.internet ? ">" : line[0] == ' ' ? "" : " ") + line;
  return quoting.prefix + line;
}

// MultiMail's quoting of `line`, or, for an empty line, the prefix whose
// trailing blank an editor stripped.
bool QuotesAs(const Quoting& quoting, const std::string& line, const std::string& quoted) {
  if (QuoteLine(quoting, line) == quoted) return true;
  std::string trimmed = quoting.prefix;
  while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
  return line.empty() && quoted == trimmed;
}

// The lines that MultiMail quotes as `quoted`.
std::set<std::string> Readings(const Quoting& quoting, const std::string& quoted) {
  std::set<std::string> readings;
  std::vector<std::string> candidates = {"", quoted};
  for (std::size_t cut : {std::size_t{1}, std::size_t{2}, quoting.prefix.size()}) {
    if (cut <= quoted.size()) candidates.push_back(quoted.substr(cut));
  }
  for (const std::string& candidate : candidates) {
    bool trimmed = candidate.empty() || (candidate.back() != ' ' && candidate.back() != '\t');
    if (trimmed && QuotesAs(quoting, candidate, quoted)) readings.insert(candidate);
  }
  return readings;
}

// Two different lines that MultiMail quotes as `quoted`: then it is ambiguous.
bool IsAmbiguous(const Quoting& quoting, const std::string& quoted) {
  return Readings(quoting, quoted).size() > 1;
}

// Another reading of `quoted` than `line` that the letter holds as well:
// then not even the letter tells which it was.
bool OtherReadingHeld(const Quoting& quoting, const std::string& quoted, const std::string& line,
                      const std::set<std::string>& held) {
  for (const std::string& reading : Readings(quoting, quoted)) {
    if (reading != line && held.count(reading) > 0) return true;
  }
  return false;
}

// A line of signed text as gpg signs it and MultiMail keeps it unwrapped:
// no tab (MultiMail widens it when it wraps), no control byte it drops or
// ends a line at, short enough not to be wrapped, no trailing blanks,
// dash-escaped.
std::string SignedTextLine(std::string line) {
  for (char& c : line) {
    if (c == '\t') c = ' ';
    if (c == '\0' || c == '\x01' || c == '\r') c = '.';
  }
  if (line.size() > 70) line.resize(70);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  if (line.rfind("SEEN-BY:", 0) == 0) line.insert(0, "x");
  // An armor line quoted in the signed text (a reply that quoted a block,
  // signed) would be a block of its own inside this one, which the reshaper
  // rightly lifts: the letter is to hold one block.
  for (const std::string marker : {"-----BEGIN PGP ", "-----END PGP "}) {
    for (std::size_t at = line.find(marker); at != std::string::npos; at = line.find(marker, at)) {
      line[at + marker.size() - 1] = '_';
    }
  }
  if (!line.empty() && line[0] == '-') line.insert(0, "- ");
  return line;
}

std::string Base64(const std::string& bytes) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (char c : bytes) out += kAlphabet[static_cast<unsigned char>(c) % 64];
  return out;
}

Lines ArmoredBlock(unsigned kind, const Lines& text, const std::string& payload) {
  static const char* const kKinds[] = {"MESSAGE", "PUBLIC KEY BLOCK", "SIGNATURE"};
  Lines block;
  const std::string encoded = Base64(payload);
  Lines armor;
  for (std::size_t at = 0; at < encoded.size(); at += 64) armor.push_back(encoded.substr(at, 64));
  armor.push_back("=" + Base64(payload.substr(0, 4)));
  if (kind == 3) {
    block = {"-----BEGIN PGP SIGNED MESSAGE-----", "Hash: SHA512", ""};
    for (const std::string& line : text) block.push_back(SignedTextLine(line));
    block.push_back("-----BEGIN PGP SIGNATURE-----");
    block.push_back("");
    block.insert(block.end(), armor.begin(), armor.end());
    block.push_back("-----END PGP SIGNATURE-----");
    return block;
  }
  block = {std::string("-----BEGIN PGP ") + kKinds[kind] + "-----", ""};
  block.insert(block.end(), armor.begin(), armor.end());
  block.push_back(std::string("-----END PGP ") + kKinds[kind] + "-----");
  return block;
}

std::string Strip(const std::string& line) {
  return line.size() > 5 ? line.substr(5) : std::string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  // The sender's name up to the first newline, the block's text after it.
  const std::size_t name_end = std::min(input.find('\n'), std::size_t{24});
  const std::string name = input.substr(0, std::min(name_end, input.size()));
  const std::string rest = name_end < input.size() ? input.substr(name_end + 1) : std::string();
  Lines text;
  for (std::size_t at = 0; at <= rest.size();) {
    std::size_t stop = std::min(rest.find('\n', at), rest.size());
    text.push_back(rest.substr(at, stop - at));
    at = stop + 1;
  }
  Quoting quoting{(data[0] & 1) != 0, ""};
  quoting.prefix = quoting.internet ? "> " : InitialsPrefix(name);
  const Lines block = ArmoredBlock((data[0] >> 1) & 3, text, rest);
  // A block cut off before its END, and the user's own reply after it.
  const bool cut = (data[0] & 8) != 0;
  const std::size_t kept = cut ? 1 + (data[0] >> 4) % (block.size() - 1) : block.size();

  Lines letter = {"Alice wrote:", ""};
  for (std::size_t i = 0; i < kept; ++i) letter.push_back(QuoteLine(quoting, block[i]));
  const Lines tail = cut ? Lines{"", "My own reply text", "Regards"}
                         : Lines{"", "> -----END PGP MESSAGE-----", "Bye"};
  letter.insert(letter.end(), tail.begin(), tail.end());

  // The letter MultiMail quoted, as the packet holds it, tells readings apart.
  const testing_support::SetWitness witness(std::set<std::string>(block.begin(), block.end()));
  const testing_support::ReshapedLetter reshaped =
      testing_support::ReshapeLetter(letter, &witness.witness);
  Expect(reshaped.kept_within, "the kept part lies within the line");
  const Lines& shaped = reshaped.lines;
  if (cut) {
    for (std::size_t i = kept + 2; i < letter.size(); ++i) {
      Expect(shaped[i] == letter[i], "the user's own lines after a cut block stay");
    }
    // Unless a line of it reads as an END, the cut block is no block.
    for (std::size_t i = 2; i < kept + 2; ++i) {
      if (IsAmbiguous(quoting, letter[i])) return 0;
    }
    Expect(shaped == letter, "lines outside every closed block stay byte for byte");
    return 0;
  }
  Expect(shaped[0] == letter[0] && shaped[1] == letter[1], "lines before the block stay");
  for (std::size_t i = 0; i < block.size(); ++i) {
    const std::string& quoted = letter[i + 2];
    const std::string lifted = Strip(shaped[i + 2]);
    if (OtherReadingHeld(quoting, quoted, block[i], witness.lines)) {
      Expect(QuotesAs(quoting, lifted, quoted), "an ambiguous line is read as MultiMail quotes");
      // Where the block ends may then be read otherwise too.
      return 0;
    }
    Expect(lifted == block[i], "the strip gives back the signed line byte for byte");
  }
  for (std::size_t i = block.size() + 2; i < letter.size(); ++i) {
    Expect(shaped[i] == letter[i], "lines after the block stay");
  }
  // A reply taken up again (MultiMail's E) comes with its block shaped.
  Expect(testing_support::ReshapeLetter(shaped, &witness.witness).lines == shaped,
         "a shaped letter stays as it is");
  return 0;
}
