// The pgp front's word parser on any command tail, split at blanks and tabs
// as the shell's process runner splits it. It agrees with a plain reading of
// the five forms, and never claims a form whose FILE is missing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pgp/pgp_command.h"
#include "tests/support/fuzz.h"

namespace {

using fuzz_support::Expect;
using mw::pgp::ParseError;
using mw::pgp::PgpForm;

std::vector<std::string> SplitAtBlanks(std::string_view tail) {
  std::vector<std::string> words;
  std::string word;
  for (char c : tail) {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

struct Reading {
  ParseError error = ParseError::kUsage;
  PgpForm form = PgpForm::kDecrypt;
  std::string file, recipient, user_id;
};

std::string Join(const std::vector<std::string>& words, std::size_t from, std::size_t to) {
  std::string joined;
  for (std::size_t i = from; i < to; ++i) {
    if (i > from) joined += ' ';
    joined += words[i];
  }
  return joined;
}

// The forms as the usage line gives them: -sta FILE -u ID | -seaw FILE RCPT
// -u ID | -kxa ID FILE | -ka FILE | FILE. Anything over 255 bytes is too long.
Reading Read(const std::vector<std::string>& w) {
  Reading r;
  const std::size_t n = w.size();
  if (n == 0) return r;
  if (w[0] == "-sta") {
    r.form = PgpForm::kClearSign;
    if (n < 3 || w[2] != "-u") return r;
    r.file = w[1];
    r.user_id = Join(w, 3, n);
  } else if (w[0] == "-seaw") {
    r.form = PgpForm::kSignEncrypt;
    std::size_t marker = 2;
    while (marker < n && w[marker] != "-u") ++marker;
    if (n < 3 || marker == n) return r;
    r.file = w[1];
    r.recipient = Join(w, 2, marker);
    r.user_id = Join(w, marker + 1, n);
  } else if (w[0] == "-kxa") {
    r.form = PgpForm::kExtractKey;
    if (n < 2) return r;
    r.file = w[n - 1];
    r.user_id = Join(w, 1, n - 1);
  } else if (w[0] == "-ka") {
    r.form = PgpForm::kAddKey;
    if (n != 2) return r;
    r.file = w[1];
  } else {
    if (n != 1 || w[0][0] == '-') return r;
    r.file = w[0];
  }
  if (r.file.size() > mw::kTextMax || r.recipient.size() > mw::kTextMax ||
      r.user_id.size() > mw::kTextMax) {
    r.error = ParseError::kTooLong;
  } else if (r.form == PgpForm::kSignEncrypt && r.recipient.empty()) {
    r.error = ParseError::kNoRecipient;
  } else {
    r.error = ParseError::kNone;
  }
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Arguments are C strings: a zero cannot be in one.
  const std::string_view tail(reinterpret_cast<const char*>(data), size);
  if (tail.find('\0') != std::string_view::npos) return -1;
  const std::vector<std::string> words = SplitAtBlanks(tail);
  std::vector<const char*> pointers;
  for (const std::string& word : words) pointers.push_back(word.c_str());

  mw::pgp::PgpCommand command;
  mw::AssignLiteral(command.user_id, "stale");
  const ParseError error = mw::pgp::ParseCommand(pointers.size(), pointers.data(), command);
  const Reading expected = Read(words);

  Expect(error == expected.error, "the parser and the plain reading agree on the outcome");
  if (error != ParseError::kNone) return 0;
  Expect(command.file.length > 0, "a form taken has its FILE");
  Expect(command.form == expected.form, "the form is the one its option names");
  Expect(mw::View(command.file) == expected.file, "FILE is the word in FILE's place");
  Expect(mw::View(command.recipient) == expected.recipient, "the recipient is its words");
  Expect(mw::View(command.user_id) == expected.user_id, "the user ID is its words");
  Expect(command.file.bytes[command.file.length] == '\0' &&
             command.recipient.bytes[command.recipient.length] == '\0' &&
             command.user_id.bytes[command.user_id.length] == '\0',
         "each text is ended by a zero");
  return 0;
}
