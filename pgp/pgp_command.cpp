/*
 * Sorts the argument words into a form, a file and up to two IDs. ParseCommand picks a table entry
 * by the first word and lets that entry's parser check the word count and fill the command. An ID
 * may span several words, so each parser finds its ends by position or by the -u word and joins
 * what lies between.
 */
#include "pgp/pgp_command.h"

#include <iterator>

namespace mw::pgp {
namespace {

struct Words {
  std::size_t count;
  const char* const* words;
};

// Does no range check: each parser compares the count first.
std::string_view WordAt(const Words& words, std::size_t index) {
  return words.words[index];
}

// Joins words [from, to) with single blanks; false when the result was cut.
bool JoinWords(const Words& words, std::size_t from, std::size_t to, Text<kTextMax>& joined) {
  Clear(joined);
  bool whole = true;
  for (std::size_t i = from; i < to; ++i) {
    // The append stands left of && so that it still runs after an earlier piece was cut. An empty
    // range gives an empty text and true.
    if (i > from) whole = AppendChar(joined, ' ') && whole;
    whole = Append(joined, WordAt(words, i)) && whole;
  }
  return whole;
}

bool TakeFile(const Words& words, std::size_t index, PgpCommand& command) {
  return Assign(command.file, WordAt(words, index));
}

// -sta FILE -u ID...
ParseError ParseClearSign(const Words& words, PgpCommand& command) {
  if (words.count < 3 || WordAt(words, 2) != "-u") return ParseError::kUsage;
  if (!TakeFile(words, 1, command)) return ParseError::kTooLong;
  // "-sta a.txt -u Ann Lee" gives the user ID "Ann Lee"; with nothing after -u it stays empty.
  if (!JoinWords(words, 3, words.count, command.user_id)) return ParseError::kTooLong;
  return ParseError::kNone;
}

// -seaw FILE RCPT... -u ID...; the first -u after FILE ends the recipient.
ParseError ParseSignEncrypt(const Words& words, PgpCommand& command) {
  if (words.count < 3) return ParseError::kUsage;
  // In "-seaw a.txt Ann Lee -u Bob" the marker stops at 4, so words 2 and 3 are the recipient and
  // word 5 the user ID. A later -u would belong to the user ID.
  std::size_t marker = 2;
  while (marker < words.count && WordAt(words, marker) != "-u") ++marker;
  if (marker == words.count) return ParseError::kUsage;
  if (!TakeFile(words, 1, command)) return ParseError::kTooLong;
  if (!JoinWords(words, 2, marker, command.recipient)) return ParseError::kTooLong;
  if (!JoinWords(words, marker + 1, words.count, command.user_id)) return ParseError::kTooLong;
  if (command.recipient.length == 0) return ParseError::kNoRecipient;
  return ParseError::kNone;
}

// -kxa ID... FILE
ParseError ParseExtractKey(const Words& words, PgpCommand& command) {
  if (words.count < 2) return ParseError::kUsage;
  // FILE is the last word, because the ID before it has no fixed length.
  if (!TakeFile(words, words.count - 1, command)) return ParseError::kTooLong;
  if (!JoinWords(words, 1, words.count - 1, command.user_id)) return ParseError::kTooLong;
  return ParseError::kNone;
}

// -ka FILE
ParseError ParseAddKey(const Words& words, PgpCommand& command) {
  if (words.count != 2) return ParseError::kUsage;
  return TakeFile(words, 1, command) ? ParseError::kNone : ParseError::kTooLong;
}

// FILE
ParseError ParseDecrypt(const Words& words, PgpCommand& command) {
  if (words.count != 1 || WordAt(words, 0).starts_with('-')) return ParseError::kUsage;
  return TakeFile(words, 0, command) ? ParseError::kNone : ParseError::kTooLong;
}

struct FormEntry {
  std::string_view option;  // empty: the form without an option
  PgpForm form;
  ParseError (*parse)(const Words&, PgpCommand&);
};

constexpr FormEntry kForms[] = {
    {"-sta", PgpForm::kClearSign, ParseClearSign},
    {"-seaw", PgpForm::kSignEncrypt, ParseSignEncrypt},
    {"-kxa", PgpForm::kExtractKey, ParseExtractKey},
    {"-ka", PgpForm::kAddKey, ParseAddKey},
    {"", PgpForm::kDecrypt, ParseDecrypt},
};

const FormEntry& FindForm(std::string_view first) {
  for (const FormEntry& entry : kForms) {
    if (entry.option == first) return entry;
  }
  // A first word that matches no option is taken for a file name, so the decrypt entry must stay
  // last in kForms. ParseDecrypt then refuses a word that starts with a dash, such as a mistyped
  // option.
  return kForms[std::size(kForms) - 1];
}

}  // namespace

ParseError ParseCommand(std::size_t count, const char* const* words, PgpCommand& command) {
  // Clears what an earlier parse left. After an error the command may be partly filled, so its
  // pieces count only with kNone.
  command = PgpCommand{};
  if (count == 0) return ParseError::kUsage;
  const Words all{count, words};
  const FormEntry& entry = FindForm(WordAt(all, 0));
  command.form = entry.form;
  return entry.parse(all, command);
}

std::string_view UsageLine() {
  return "usage: pgp -sta FILE -u ID | -seaw FILE RCPT -u ID | -kxa ID FILE | -ka FILE | FILE";
}

}  // namespace mw::pgp
