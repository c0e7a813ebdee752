#include "mm/letter_files.h"

#include "mm/quote_reshaper.h"
#include "platform/byte_file.h"
#include "platform/file_system.h"

namespace mw::mm {
namespace {

constexpr std::size_t kChunk = 64 * 1024;

// Files written and read through buffers of their own.
struct ByteOut {
  ByteFile io;
  unsigned char bytes[kChunk];
};

struct ByteIn {
  ByteFile io;
  long long taken = 0;  // bytes given out since the file was attached
  unsigned char bytes[kChunk];
};

// The letter is small; the buffers stay off the stack all the same.
ByteIn g_in;
ByteIn g_other;
ByteOut g_copy;
ByteOut g_given;
// A reading ahead that failed: the copy is not to be trusted then.
bool g_ahead_failed = false;
// What every byte copied in becomes, and what tells quoted lines apart.
const ByteMap* g_map = nullptr;
const LineWitness* g_witness = nullptr;

void Put(ByteOut& out, std::string_view bytes) {
  // A failed write stays in `io`, which Finish gives.
  (void)PutBytes(out.io, bytes.data(), bytes.size());
}

void Attach(ByteOut& out, FileHandle file) {
  TakeForWriting(out.io, file, out.bytes, kChunk);
}

bool Create(ByteOut& out, std::string_view name, FileCreate mode) {
  FileHandle file;
  bool made = CreateNewFile(name, mode, file);
  Attach(out, file);
  return made;
}

// Writes out and closes, making it durable first where asked; true when all
// of it got there. The private folder's copies live only for the run, so only
// what goes back into MultiMail's folder is synced.
bool Finish(ByteOut& out, bool durable = false) {
  bool written = !durable || SyncByteFile(out.io);
  return CloseByteFile(out.io) && written;
}

// Takes a file just opened, or none.
void Attach(ByteIn& in, FileHandle file) {
  TakeForReading(in.io, file, in.bytes, kChunk);
  in.taken = 0;
}

// Opens a plain file, never through a link, and takes it.
PlainOpen OpenIn(ByteIn& in, std::string_view name) {
  FileHandle file;
  PlainOpen opened = OpenPlainFile(name, file);
  Attach(in, file);
  return opened;
}

// The next byte, or false at the end or on a failed read.
bool Take(ByteIn& in, char& c) {
  if (!TakeByte(in.io, c)) return false;
  ++in.taken;
  return true;
}

void PutBoth(std::string_view bytes) {
  for (char c : bytes) {
    char mapped = static_cast<char>(g_map->to[static_cast<unsigned char>(c)]);
    Put(g_copy, std::string_view(&mapped, 1));
    Put(g_given, std::string_view(&mapped, 1));
  }
}

// A line as the reshaper sees it: its first bytes, without the CR of a CR LF
// end; what follows the head of a longer line is copied as it stands.
struct LineHead {
  char bytes[kLineHeadMax];
  std::size_t length = 0;
  bool cut = false;  // the line goes on past its head
  bool lf = false;   // the line ends here with a LF
  bool cr = false;   // ... before which a CR stood
};

std::string_view TextOf(const LineHead& head) {
  return std::string_view(head.bytes, head.length);
}

// The next line's head; false at the letter's end.
bool ReadLineHead(ByteIn& in, LineHead& head) {
  head.length = 0;
  head.cut = head.lf = head.cr = false;
  char c = 0;
  while (Take(in, c)) {
    if (c == '\n') {
      head.lf = true;
      head.cr = head.length > 0 && head.bytes[head.length - 1] == '\r';
      if (head.cr) --head.length;
      return true;
    }
    head.bytes[head.length++] = c;
    if (head.length == kLineHeadMax) {
      head.cut = true;
      return true;
    }
  }
  return head.length > 0;
}

// The rest of a cut line, its LF included, copied to both files or passed over.
void PassRest(ByteIn& in, bool copy) {
  char c = 0;
  while (Take(in, c)) {
    if (copy) PutBoth(std::string_view(&c, 1));
    if (c == '\n') return;
  }
}

// Reads the letter once more, from where the main reading stands, for the
// END line of the block `probe` opened. A block without one is not reshaped:
// its lines, and the user's own after them, stay as they are.
bool ClosesAhead(std::string_view letter, long long from, bool rest_of_line, QuoteShape& probe) {
  static LineHead ahead;
  if (OpenIn(g_other, letter) != PlainOpen::kOpened) {
    g_ahead_failed = true;
    return false;
  }
  char c = 0;
  while (g_other.taken < from && Take(g_other, c)) {
  }
  if (rest_of_line) PassRest(g_other, false);
  bool closes = false;
  while (!closes && ReadLineHead(g_other, ahead)) {
    closes = ClosesBlock(probe, TextOf(ahead));
    if (ahead.cut) PassRest(g_other, false);
  }
  g_ahead_failed = g_ahead_failed || g_other.io.failed || g_other.taken < from;
  CloseAfterReading(g_other.io.handle);
  return closes;
}

bool IsSameShape(const QuoteShape& a, const QuoteShape& b) {
  return a.in_block == b.in_block && a.style == b.style && View(a.prefix) == View(b.prefix);
}

// Whether the block `opened` starts at the line just read closes further on.
// Inside a block its shape no longer changes, so a block opened the way the
// last unclosed one was sees the same lines in the same state and does not
// close either: a letter of many such BEGIN lines is read ahead only once.
bool BlockCloses(std::string_view letter, const ByteIn& in, const LineHead& head,
                 const QuoteShape& opened, QuoteShape& unclosed) {
  static QuoteShape probe;
  if (IsSameShape(opened, unclosed)) return false;
  probe = opened;
  if (ClosesAhead(letter, in.taken, head.cut, probe)) return true;
  unclosed = opened;
  return false;
}

void CopyShaped(ByteIn& in, std::string_view letter) {
  static QuoteShape shape;
  static QuoteShape opened;
  static QuoteShape unclosed;  // the last block found to run to the letter's end
  static LineHead head;
  shape = {};
  shape.witness = g_witness;
  unclosed = {};
  while (ReadLineHead(in, head)) {
    std::string_view text = TextOf(head);
    ShapedLine shaped;
    if (!StartsBlock(shape, text, opened) || BlockCloses(letter, in, head, opened, unclosed)) {
      shaped = ReshapeLine(shape, text);
    }
    PutBoth(View(shaped.prefix));
    PutBoth(Slice(text, shaped.keep_from));
    if (head.cut) PassRest(in, true);
    if (head.lf) PutBoth(head.cr ? "\r\n" : "\n");
  }
}

// The length of the UTF-8 sequence a lead byte opens; 0 for no lead byte.
std::size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xc2 && lead <= 0xdf) return 2;
  if (lead >= 0xe0 && lead <= 0xef) return 3;
  if (lead >= 0xf0 && lead <= 0xf4) return 4;
  return 0;
}

// `from` opened into g_in, `to` (open already) taken as g_copy; false, with
// `to` closed, when `from` cannot be opened.
bool OpenConversion(std::string_view from, FileHandle to) {
  Attach(g_copy, to);
  if (OpenIn(g_in, from) == PlainOpen::kOpened) return true;
  CloseDiscarded(g_copy.io.handle);
  return false;
}

bool FinishConversion() {
  bool read_whole = !g_in.io.failed;
  CloseAfterReading(g_in.io.handle);
  return Finish(g_copy) && read_whole;
}

}  // namespace

bool ConvertToUtf8(std::string_view from, FileHandle to, TextSet set) {
  if (!OpenConversion(from, to)) return false;
  char c = 0;
  while (Take(g_in, c)) {
    char utf8[kUtf8PerByte];
    Put(g_copy, std::string_view(utf8, EncodeAsUtf8(set, static_cast<unsigned char>(c), utf8)));
  }
  return FinishConversion();
}

bool ConvertFromUtf8(std::string_view from, FileHandle to, TextSet set, unsigned& unmatched) {
  if (!OpenConversion(from, to)) return false;
  char pending[4];
  std::size_t have = 0;
  std::size_t want = 0;
  char c = 0;
  while (Take(g_in, c)) {
    auto byte = static_cast<unsigned char>(c);
    if (want > 0 && (byte & 0xc0) != 0x80) {
      // Not UTF-8: the bytes as they were.
      Put(g_copy, std::string_view(pending, have));
      have = want = 0;
    }
    if (want == 0) want = SequenceLength(byte);
    if (want == 0) {
      Put(g_copy, std::string_view(&c, 1));
      continue;
    }
    pending[have++] = c;
    if (have < want) continue;
    char32_t character = static_cast<unsigned char>(pending[0]) & (0x7f >> want);
    for (std::size_t i = 1; i < have; ++i) {
      character = character << 6 | (static_cast<unsigned char>(pending[i]) & 0x3f);
    }
    unsigned char out = '?';
    if (!ByteOfCharacter(set, character, out)) {
      out = '?';
      ++unmatched;
    }
    Put(g_copy, std::string_view(reinterpret_cast<const char*>(&out), 1));
    have = want = 0;
  }
  Put(g_copy, std::string_view(pending, have));
  return FinishConversion();
}

LetterCopy CopyLetterIn(std::string_view letter, std::string_view copy, std::string_view given,
                        const ByteMap& map, const LineWitness* witness) {
  g_map = &map;
  g_witness = witness;
  PlainOpen opened = OpenIn(g_in, letter);
  if (opened == PlainOpen::kNotPlain) return LetterCopy::kNotPlain;
  if (opened == PlainOpen::kFailed) return LetterCopy::kFailed;
  bool made = Create(g_copy, copy, FileCreate::kPrivate);
  made = made && Create(g_given, given, FileCreate::kPrivate);
  g_ahead_failed = false;
  if (made && opened == PlainOpen::kOpened) CopyShaped(g_in, letter);
  bool read_whole = !g_in.io.failed && !g_ahead_failed;
  if (opened == PlainOpen::kOpened) CloseAfterReading(g_in.io.handle);
  if (!made) {
    if (g_copy.io.handle.native >= 0) CloseDiscarded(g_copy.io.handle);
    return LetterCopy::kFailed;
  }
  bool written = Finish(g_copy);
  written = Finish(g_given) && written;
  return written && read_whole ? LetterCopy::kCopied : LetterCopy::kFailed;
}

bool HoldSameBytes(std::string_view first, std::string_view second) {
  if (OpenIn(g_in, first) != PlainOpen::kOpened) return false;
  if (OpenIn(g_other, second) != PlainOpen::kOpened) {
    CloseAfterReading(g_in.io.handle);
    return false;
  }
  bool same = true;
  for (;;) {
    char a = 0;
    char b = 0;
    bool more_a = Take(g_in, a);
    bool more_b = Take(g_other, b);
    if (more_a != more_b || a != b) same = false;
    if (!same || !more_a) break;
  }
  same = same && !g_in.io.failed && !g_other.io.failed;
  CloseAfterReading(g_in.io.handle);
  CloseAfterReading(g_other.io.handle);
  return same;
}

LetterQuoting ReadQuoting(std::string_view letter) {
  static LineHead head;
  LetterQuoting quoting;
  if (OpenIn(g_in, letter) != PlainOpen::kOpened) return quoting;
  while (!quoting.quoted && ReadLineHead(g_in, head)) {
    std::string_view line = TextOf(head);
    quoting.internet = line == ">" || line.starts_with("> ") || line.starts_with(">>");
    quoting.quoted = quoting.internet || IsInitialsQuote(line);
    if (head.cut) PassRest(g_in, false);
  }
  CloseAfterReading(g_in.io.handle);
  return quoting;
}

bool WriteWithLfEnds(std::string_view from, std::string_view to, std::string_view mode_of,
                     const ByteMap& map) {
  if (OpenIn(g_in, from) != PlainOpen::kOpened) return false;
  if (!Create(g_copy, to, FileCreate::kPrivate)) {
    CloseAfterReading(g_in.io.handle);
    return false;
  }
  // A mode that cannot be given leaves the letter the owner's alone: narrower.
  if (FileExists(mode_of)) (void)CopyFileMode(mode_of, g_copy.io.handle);
  bool after_cr = false;
  char c = 0;
  while (Take(g_in, c)) {
    if (c == '\n' && after_cr) {
      after_cr = false;
      continue;
    }
    after_cr = c == '\r';
    char mapped = static_cast<char>(map.to[static_cast<unsigned char>(c)]);
    Put(g_copy, after_cr ? std::string_view("\n") : std::string_view(&mapped, 1));
  }
  bool read_whole = !g_in.io.failed;
  CloseAfterReading(g_in.io.handle);
  return Finish(g_copy, true) && read_whole;
}

bool CopyFileBytes(std::string_view from, std::string_view to, std::string_view first_line,
                   Text<kTextMax>* old_first) {
  // The user's own settings: a link to them is the user's choice.
  FileHandle file;
  bool opened = OpenFileForReading(from, file);
  Attach(g_in, file);
  if (!opened) return false;
  if (!Create(g_copy, to, FileCreate::kPrivate)) {
    CloseAfterReading(g_in.io.handle);
    return false;
  }
  char c = 0;
  // The first line names a program to run: never one cut short.
  bool first_whole = true;
  if (old_first != nullptr) {
    Clear(*old_first);
    while (Take(g_in, c) && c != '\n') {
      if (c != '\r') first_whole = AppendChar(*old_first, c) && first_whole;
    }
    Put(g_copy, first_line);
    Put(g_copy, "\r\n");
  }
  while (Take(g_in, c)) Put(g_copy, std::string_view(&c, 1));
  bool read_whole = !g_in.io.failed && first_whole;
  CloseAfterReading(g_in.io.handle);
  return Finish(g_copy) && read_whole;
}

}  // namespace mw::mm
