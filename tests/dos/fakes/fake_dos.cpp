#include "tests/dos/fakes/fake_dos.h"

#include <cstdint>

#include "platform/dos_machine.h"

// The fakes leave their file calls unchecked: the test reads what they
// wrote, so a failed write shows there.
namespace fake {
namespace {

constexpr std::uint16_t kEnvironmentSegment = 0x2C;
// The PSP keeps the command tail as a length byte and then the text, which can run to the PSP's
// last byte, 0xFF: 127 characters.
constexpr std::uint16_t kTailLength = 0x80;
constexpr std::uint16_t kTail = 0x81;
constexpr std::size_t kReadPiece = 1024;

unsigned char g_piece[kReadPiece];
char g_line[256];

// Characters that no longer fit are dropped without a sign, so an overlong record loses its end.
void Append(Record& record, std::string_view text) {
  for (char c : text) {
    if (record.length < sizeof record.bytes) record.bytes[record.length++] = c;
  }
}

void AppendNumber(Record& record, unsigned long value) {
  char digits[12];
  std::size_t count = 0;
  // Digits come out lowest first and are added in reverse: 305 is stored as 5, 0, 3. The do loop
  // makes 0 give one digit.
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (count > 0) Append(record, std::string_view(&digits[--count], 1));
}

// The current drive and folder, as "C:\BW\REPLY".
void CurrentFolder(mw::Text<mw::kTextMax>& folder) {
  mw::DosRegisters registers;
  registers.ax = 0x1900;
  dos_int21(&registers);
  char drive[3] = {static_cast<char>('A' + (registers.ax & 0xFF)), ':', '\\'};
  mw::AssignHead(folder, std::string_view(drive, 3));
  char path[64] = {};
  // Cleared so that DL is 0, which asks for the current drive. DOS gives the path without drive or
  // leading backslash, hence the three characters put in front.
  registers = mw::DosRegisters{};
  registers.ax = 0x4700;
  registers.si = mw::DataOffset(path);
  dos_int21(&registers);
  mw::AppendHead(folder, std::string_view(path));
}

}  // namespace

std::string_view GetEnv(std::string_view name) {
  static char value[256];
  std::uint16_t segment = mw::PeekFarWord(dos_psp_segment, kEnvironmentSegment);
  std::uint16_t at = 0;
  // The environment is a row of NAME=value strings, each ended by a zero byte; an empty string
  // ends the row.
  while (mw::PeekFarByte(segment, at) != 0) {
    std::size_t matched = 0;
    while (matched < name.size() &&
           mw::PeekFarByte(segment, static_cast<std::uint16_t>(at + matched)) ==
               static_cast<std::uint8_t>(name[matched]))
      ++matched;
    std::uint16_t end = static_cast<std::uint16_t>(at + matched);
    // The '=' must follow at once, or FAKE would match FAKE_LOG.
    bool found = matched == name.size() && mw::PeekFarByte(segment, end) == '=';
    std::size_t length = 0;
    if (found) {
      ++end;
      while (mw::PeekFarByte(segment, end) != 0 && length < sizeof value - 1) {
        value[length++] = static_cast<char>(mw::PeekFarByte(segment, end));
        ++end;
      }
      return std::string_view(value, length);
    }
    while (mw::PeekFarByte(segment, at) != 0) ++at;
    ++at;
  }
  return {};
}

// A variable set to nothing counts as not set. This overwrites GetEnv's last value too.
bool HasEnv(std::string_view name) {
  return !GetEnv(name).empty();
}

// The length before the value lets a reader take values that hold colons or line ends: cwd with
// C:\BW becomes "cwd=5:C:\BW".
void AddFact(Record& record, std::string_view key, std::string_view value) {
  Append(record, key);
  Append(record, "=");
  AppendNumber(record, value.size());
  Append(record, ":");
  Append(record, value);
  Append(record, "\n");
}

void AddNumber(Record& record, std::string_view key, unsigned long value) {
  Record digits;
  AppendNumber(digits, value);
  AddFact(record, key, std::string_view(digits.bytes, digits.length));
}

void StartRecord(Record& record, int argc, char** argv) {
  record.length = 0;
  Append(record, "run\n");
  mw::Text<mw::kTextMax> folder;
  CurrentFolder(folder);
  AddFact(record, "cwd", mw::View(folder));
  Append(record, "argc=");
  AppendNumber(record, static_cast<unsigned long>(argc));
  Append(record, "\n");
  for (int i = 0; i < argc; ++i) {
    char key[12] = "argv[";
    std::size_t put = 5;
    // Two digits are enough: a tail of 127 characters cannot hold 99 arguments with blanks between
    // them.
    if (i >= 10) key[put++] = static_cast<char>('0' + i / 10);
    key[put++] = static_cast<char>('0' + i % 10);
    key[put++] = ']';
    AddFact(record, std::string_view(key, put), std::string_view(argv[i]));
  }
  char tail[128];
  std::uint8_t length = mw::PeekFarByte(dos_psp_segment, kTailLength);
  if (length > 127) length = 127;
  for (std::uint16_t i = 0; i < length; ++i) {
    tail[i] =
        static_cast<char>(mw::PeekFarByte(dos_psp_segment, static_cast<std::uint16_t>(kTail + i)));
  }
  AddFact(record, "tail", std::string_view(tail, length));
  Append(record, "tty=dos\n");
}

void Say(std::string_view text) {
  mw::DosRegisters registers;
  registers.ax = 0x4000;
  registers.bx = 1;
  registers.cx = static_cast<std::uint16_t>(text.size());
  registers.dx = mw::DataOffset(text.data());
  dos_int21(&registers);
}

void Ask(Record& record) {
  std::string_view prompt = GetEnv("FAKE_ASK");
  if (prompt.empty()) return;
  Say(prompt);
  std::size_t length = 0;
  for (;;) {
    mw::DosRegisters registers;
    // With AH 0 the BIOS waits for a key and gives its character in AL, without echo. The
    // registers are made afresh for each key because the answer overwrites AX.
    dos_int16(&registers);
    char c = static_cast<char>(registers.ax & 0xFF);
    if (c == '\r' || registers.ax == 0) break;
    // Keys without a character give 0 and are skipped; once the line is full, further keys are
    // neither kept nor echoed.
    if (c != 0 && length < sizeof g_line) {
      g_line[length++] = c;
      Say(std::string_view(&c, 1));
    }
  }
  Say("\r\n");
  AddFact(record, "answer", std::string_view(g_line, length));
}

void WriteRecord(Record& record) {
  std::string_view log = GetEnv("FAKE_LOG");
  if (log.empty()) return;
  Append(record, "end\n");
  mw::Text<mw::kTextMax> name;
  mw::AssignHead(name, log);
  mw::FileHandle file;
  mw::DosRegisters registers;
  registers.ax = 0x3D02;
  registers.dx = mw::DataOffset(name.bytes);
  dos_int21(&registers);
  if ((registers.flags & mw::kCarryFlag) == 0) {
    file.native = registers.ax;
    // DX still holds the name's offset. The seek from the file's end takes CX:DX as its distance,
    // so both must be 0 for the record to land after the earlier ones.
    registers = mw::DosRegisters{};
    registers.ax = 0x4202;
    registers.bx = static_cast<std::uint16_t>(file.native);
    dos_int21(&registers);
  } else if (!mw::CreateFileForWriting(log, mw::FileCreate::kShared, file)) {
    return;
  }
  (void)mw::WriteBytes(file, record.bytes, record.length);
  (void)mw::CloseFile(file);
}

bool Put(mw::FileHandle& out, std::string_view text) {
  // DOS takes a write of no bytes as an order to set the file's length, so an empty piece is not
  // passed on.
  return text.empty() || mw::WriteBytes(out, text.data(), text.size());
}

bool CopyLines(std::string_view name, mw::FileHandle& out) {
  mw::FileHandle in;
  if (!mw::OpenFileForReading(name, in)) return false;
  // These outlive a piece because a line, or a CR and its LF, can be split between two reads. For
  // "a", CR, LF, "b", Ctrl-Z the output is "a" and "b", each ended by one CR LF.
  bool after_cr = false;
  bool in_line = false;
  bool ended = false;
  while (!ended) {
    long long got = mw::ReadBytes(in, g_piece, sizeof g_piece);
    if (got <= 0) break;
    std::size_t start = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(got); ++i) {
      unsigned char c = g_piece[i];
      if (c == 26 || c == '\r' || c == '\n') {
        Put(out, std::string_view(reinterpret_cast<const char*>(g_piece) + start, i - start));
        start = i + 1;
        if (c == 26) {
          ended = true;
          break;
        }
        if (!(c == '\n' && after_cr)) Put(out, "\r\n");
        after_cr = c == '\r';
        in_line = false;
        continue;
      }
      after_cr = false;
      in_line = true;
    }
    if (!ended) {
      Put(out, std::string_view(reinterpret_cast<const char*>(g_piece) + start,
                                static_cast<std::size_t>(got) - start));
    }
  }
  // Closes a last line that had no end of its own; after a finished line nothing is added.
  if (in_line) Put(out, "\r\n");
  (void)mw::CloseFile(in);
  return true;
}

bool CopyBytes(std::string_view from, std::string_view to) {
  mw::FileHandle in;
  mw::FileHandle out;
  // Opened before the target is created, so a missing source does not touch the target.
  if (!mw::OpenFileForReading(from, in)) return false;
  if (!mw::CreateFileForWriting(to, mw::FileCreate::kShared, out)) {
    (void)mw::CloseFile(in);
    return false;
  }
  for (;;) {
    long long got = mw::ReadBytes(in, g_piece, sizeof g_piece);
    if (got <= 0) break;
    (void)mw::WriteBytes(out, g_piece, static_cast<std::size_t>(got));
  }
  (void)mw::CloseFile(in);
  (void)mw::CloseFile(out);
  return true;
}

void AddMemory(Record& record) {
  // The memory control block just before the PSP holds the block's size.
  std::uint16_t own = mw::PeekFarWord(static_cast<std::uint16_t>(dos_psp_segment - 1), 3);
  mw::DosRegisters registers;
  registers.ax = 0x4800;
  // More than DOS can ever give: the call is meant to fail, and BX then holds the largest free
  // block in paragraphs.
  registers.bx = 0xFFFF;
  dos_int21(&registers);
  // A paragraph is 16 bytes. The long factor keeps the product from overflowing 16 bits: 4096
  // paragraphs are already 65536 bytes.
  AddNumber(record, "own_bytes", 16ul * own);
  AddNumber(record, "free_bytes", 16ul * registers.bx);
}

}  // namespace fake
