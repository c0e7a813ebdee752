#include "mm/editor_handoff.h"

#include "mm/letter_files.h"
#include "mm/mm_report.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/process.h"

namespace mw::mm {
namespace {

constexpr std::string_view kCp437Name = "cp437";
constexpr std::string_view kLatin1Name = "latin1";

// A file read and another written, byte by byte through buffers.
struct Stream {
  FileHandle file;
  std::size_t used = 0;
  std::size_t at = 0;
  bool failed = false;
  char bytes[16 * 1024];
};
Stream g_from;
Stream g_to;

bool Next(Stream& in, unsigned char& byte) {
  if (in.at == in.used) {
    long long got = ReadBytes(in.file, in.bytes, sizeof in.bytes);
    in.failed = in.failed || got < 0;
    if (got <= 0) return false;
    in.used = static_cast<std::size_t>(got);
    in.at = 0;
  }
  byte = static_cast<unsigned char>(in.bytes[in.at++]);
  return true;
}

void Put(Stream& out, const char* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (out.used == sizeof out.bytes) {
      out.failed = out.failed || !WriteBytes(out.file, out.bytes, out.used);
      out.used = 0;
    }
    out.bytes[out.used++] = bytes[i];
  }
}

// `to` is open already, and is closed by Close either way.
bool Open(std::string_view from, FileHandle& to) {
  g_from.used = g_from.at = 0;
  g_to.used = 0;
  g_from.failed = g_to.failed = false;
  g_to.file = to;
  if (OpenPlainFile(from, g_from.file) == PlainOpen::kOpened) return true;
  CloseDiscarded(g_to.file);
  return false;
}

bool Close() {
  bool written = !g_to.failed && (g_to.used == 0 || WriteBytes(g_to.file, g_to.bytes, g_to.used));
  bool read = !g_from.failed;
  CloseAfterReading(g_from.file);
  return CloseFile(g_to.file) && written && read;
}

// The length of the UTF-8 sequence a lead byte opens; 0 for no lead byte.
std::size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xc2 && lead <= 0xdf) return 2;
  if (lead >= 0xe0 && lead <= 0xef) return 3;
  if (lead >= 0xf0 && lead <= 0xf4) return 4;
  return 0;
}

bool ReadSet(TextSet& set) {
  Text<kTextMax> name;
  if (!ReadEnvironment(kHandOffSet, name)) return false;
  set = View(name) == kLatin1Name ? TextSet::kLatin1 : TextSet::kCp437;
  return View(name) == kLatin1Name || View(name) == kCp437Name;
}

bool ConvertToUtf8(std::string_view from, FileHandle& to, TextSet set) {
  if (!Open(from, to)) return false;
  unsigned char byte = 0;
  while (Next(g_from, byte)) {
    char utf8[kUtf8PerByte];
    Put(g_to, utf8, EncodeAsUtf8(set, byte, utf8));
  }
  return Close();
}

bool ConvertFromUtf8(std::string_view from, FileHandle& to, TextSet set, unsigned& unmatched) {
  if (!Open(from, to)) return false;
  unsigned char pending[4];
  std::size_t have = 0;
  std::size_t want = 0;
  unsigned char byte = 0;
  auto flush_raw = [&] {
    // Not UTF-8: the bytes as they were.
    Put(g_to, reinterpret_cast<const char*>(pending), have);
    have = want = 0;
  };
  while (Next(g_from, byte)) {
    if (want > 0 && (byte & 0xc0) != 0x80) flush_raw();
    if (want == 0) {
      want = SequenceLength(byte);
      if (want == 0) {
        Put(g_to, reinterpret_cast<const char*>(&byte), 1);
        continue;
      }
    }
    pending[have++] = byte;
    if (have < want) continue;
    char32_t character = pending[0] & (0x7f >> want);
    for (std::size_t i = 1; i < have; ++i) character = character << 6 | (pending[i] & 0x3f);
    unsigned char out = '?';
    if (!ByteOfCharacter(set, character, out)) {
      out = '?';
      ++unmatched;
    }
    Put(g_to, reinterpret_cast<const char*>(&out), 1);
    have = want = 0;
  }
  flush_raw();
  return Close();
}

// A copy of the text goes once done with; one that cannot go is said (the
// private folder's removal takes it later).
void DropCopy(std::string_view name) {
  if (FileExists(name) && !WipeFile(name)) ReportToMailwax("could not remove the copy ", name);
}

bool IntoTemporary(std::string_view beside, Text<kTextMax>& name, std::string_view from,
                   bool to_utf8, TextSet set, unsigned& unmatched) {
  FileHandle made;
  if (!CreateTemporaryBeside(beside, made, name)) return false;
  if (from.empty()) return CloseFile(made);  // nothing yet: an empty copy
  return to_utf8 ? ConvertToUtf8(from, made, set) : ConvertFromUtf8(from, made, set, unmatched);
}

// The editor on the UTF-8 copy `shown`; then what it left, converted back,
// goes into `file` if it differs.
int EditThroughCopy(std::string_view editor, std::string_view file, TextSet set) {
  Text<kTextMax> shown;
  Text<kTextMax> back;
  unsigned unmatched = 0;
  // A new letter has no file yet: the editor starts from nothing.
  bool existed = FileExists(file);
  if (!IntoTemporary(file, shown, existed ? file : std::string_view(), true, set, unmatched)) {
    DropCopy(View(shown));
    return -1;
  }
  FileStamp file_before = StampFile(file);
  FileStamp shown_before = StampFile(View(shown));
  ChildEnd end = RunProgram(editor, View(shown));
  if (!end.started) {
    DropCopy(View(shown));
    ReportToMailwax("the editor cannot be started: ", editor);
    return 1;
  }
  bool saved = !(StampFile(View(shown)) == shown_before);
  bool converted = IntoTemporary(file, back, View(shown), false, set, unmatched);
  DropCopy(View(shown));
  if (!converted) {
    DropCopy(View(back));
    ReportToMailwax("what the editor wrote could not be taken back into ", file);
    return 1;
  }
  bool put = true;
  if ((!existed && !saved) || HoldSameBytes(View(back), file)) {
    DropCopy(View(back));
    // Saved as it was: mailwax-mm tells MultiMail so by the letter's time.
    put = !saved || MarkModifiedAfter(file, file_before);
  } else {
    put = ReplaceWipingOld(View(back), file);
    if (!put) DropCopy(View(back));
  }
  if (!put) {
    ReportToMailwax("what the editor wrote could not be put into ", file);
    return 1;
  }
  if (unmatched > 0) {
    ReportToMailwax(set == TextSet::kCp437 ? "characters that CP437 lacks became ?"
                                           : "characters that Latin-1 lacks became ?");
  }
  return end.exit_code;
}

}  // namespace

bool ConvertFileToUtf8(std::string_view from, std::string_view to, TextSet set) {
  FileHandle made;
  return CreateNewFile(to, FileCreate::kPrivate, made) && ConvertToUtf8(from, made, set);
}

bool ConvertFileFromUtf8(std::string_view from, std::string_view to, TextSet set,
                         unsigned& unmatched) {
  FileHandle made;
  return CreateNewFile(to, FileCreate::kPrivate, made) &&
         ConvertFromUtf8(from, made, set, unmatched);
}

bool IsEditorHandOff() {
  Text<kTextMax> editor;
  return ReadEnvironment(kHandOffEditor, editor);
}

bool PassHandOff(std::string_view editor, TextSet set) {
  Text<kTextMax> name;
  return Assign(name, editor) && SetChildEnvironment(kHandOffEditor, CString(name)) &&
         SetChildEnvironment(kHandOffSet, set == TextSet::kLatin1 ? "latin1" : "cp437");
}

int RunEditorHandOff(std::string_view file) {
  Text<kTextMax> editor;
  TextSet set = TextSet::kCp437;
  if (!ReadEnvironment(kHandOffEditor, editor) || !ReadSet(set)) {
    ReportToMailwax("no editor or character set was handed over");
    return 1;
  }
  if (!TerminalSpeaksUtf8()) {
    ChildEnd end = RunProgram(View(editor), file);
    if (end.started) return end.exit_code;
    ReportToMailwax("the editor cannot be started: ", View(editor));
    return 1;
  }
  int exit_code = EditThroughCopy(View(editor), file, set);
  if (exit_code < 0) {
    ReportToMailwax("no UTF-8 copy for the editor could be made beside ", file);
    return 1;
  }
  return exit_code;
}

}  // namespace mw::mm
