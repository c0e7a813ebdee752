#include "mm/packet_facts.h"

#include <cstring>

#include "platform/file_system.h"
#include "platform/text.h"

namespace mw::mm {
namespace {

constexpr unsigned kSplitFrom = 80;

// The names MultiMail looks for, matched as its file_list::exists matches
// them (filelist.cc): a name's start in any case, or for ".ext" the last four
// bytes of a name longer than five.
struct WorkFiles {
  bool control = false;
  bool messages = false;
  bool inf = false;
  bool brdinfo = false;
  bool areas = false;
  bool system = false;
  Text<kTextMax> inf_name;
  Text<kTextMax> messages_name;  // QWK's letters
  Text<kTextMax> dat_name;       // Blue Wave's letters
};

bool HasExtension(std::string_view name, std::string_view extension) {
  return name.size() > 5 && StartsIgnoringCase(Slice(name, name.size() - 4), extension);
}

bool NoteFile(void* context, std::string_view name) {
  auto& files = *static_cast<WorkFiles*>(context);
  const bool control = StartsIgnoringCase(name, "control.dat");
  const bool messages = StartsIgnoringCase(name, "messages.dat");
  files.control = files.control || control;
  // No file's name is longer than a text holds; one that were is none.
  if (!files.messages && messages) files.messages = Assign(files.messages_name, name);
  if (HasExtension(name, ".dat") && files.dat_name.length == 0 && !control && !messages &&
      !Assign(files.dat_name, name)) {
    Clear(files.dat_name);
  }
  files.brdinfo = files.brdinfo || StartsIgnoringCase(name, "brdinfo.dat");
  files.areas = files.areas || StartsIgnoringCase(name, "areas");
  files.system = files.system || StartsIgnoringCase(name, "system");
  if (!files.inf && HasExtension(name, ".inf")) files.inf = Assign(files.inf_name, name);
  return true;
}

PacketKind KindOf(const WorkFiles& files) {
  if (files.control && files.messages) return PacketKind::kQwk;
  if (files.inf) return PacketKind::kBlueWave;
  if (files.brdinfo) return PacketKind::kOpx;
  if (files.areas) return PacketKind::kSoup;
  return files.system ? PacketKind::kOmen : PacketKind::kNone;
}

// A Blue Wave packet's areas (bw.cc): an internet area is Latin-1, any other
// CP437. Records of at least 80 bytes follow a header of at least 1230, whose
// lengths stand at offsets 976 and 978; the network type is a record's byte 79.
struct AreaTypes {
  bool internet = false;
  bool other = false;
};

unsigned Little16(const unsigned char* bytes) {
  return static_cast<unsigned>(bytes[0]) | static_cast<unsigned>(bytes[1]) << 8;
}

AreaTypes ReadAreaTypes(std::string_view inf) {
  AreaTypes types;
  FileHandle file;
  if (OpenPlainFile(inf, file) != PlainOpen::kOpened) return types;
  static unsigned char header[1230];
  long long got = ReadBytes(file, header, sizeof header);
  if (got == static_cast<long long>(sizeof header)) {
    unsigned header_length = Little16(header + 976);
    unsigned record_length = Little16(header + 978);
    if (header_length < sizeof header) header_length = sizeof header;
    if (record_length < 80) record_length = 80;
    static unsigned char record[512];
    long long at = static_cast<long long>(sizeof header);
    // Past the header's own length, then record by record.
    while (at < header_length && ReadBytes(file, record, 1) == 1) ++at;
    while (record_length <= sizeof record &&
           ReadBytes(file, record, record_length) == static_cast<long long>(record_length)) {
      (record[79] == 1 ? types.internet : types.other) = true;
    }
  }
  CloseAfterReading(file);
  return types;
}

// The file `name` in the work folder; false when its path does not fit.
bool NameInWork(std::string_view work, std::string_view name, Text<kTextMax>& path) {
  return Assign(path, work) && AppendChar(path, '/') && Append(path, name);
}

}  // namespace

PacketFacts FindPacketFacts(std::string_view letter, bool quoted, bool internet_quoting) {
  PacketFacts facts;
  std::size_t name_start = letter.find_last_of("/\\");
  Text<kTextMax> work;
  if (!Assign(work, name_start == std::string_view::npos ? "" : Slice(letter, 0, name_start + 1)) ||
      !Append(work, "work")) {
    return facts;
  }
  WorkFiles files;
  if (!VisitFolderEntries(View(work), NoteFile, &files)) return facts;
  facts.kind = KindOf(files);
  facts.split_from =
      facts.kind == PacketKind::kBlueWave || facts.kind == PacketKind::kNone ? 0 : kSplitFrom;
  std::string_view letters = facts.kind == PacketKind::kQwk        ? View(files.messages_name)
                             : facts.kind == PacketKind::kBlueWave ? View(files.dat_name)
                                                                   : std::string_view();
  if (!letters.empty() && !NameInWork(View(work), letters, facts.letters)) Clear(facts.letters);
  switch (facts.kind) {
    case PacketKind::kQwk:
      // QWKE flags may make an area Latin-1 (qwk.cc); no packet of ours
      // carries them, and a QWK letter shows no sign of its area's set.
      facts.set_known = true;
      facts.set = TextSet::kCp437;
      break;
    case PacketKind::kSoup:
      facts.set_known = true;
      facts.set = TextSet::kLatin1;
      break;
    case PacketKind::kBlueWave: {
      // MultiMail quotes the internet way exactly in internet areas.
      AreaTypes types;
      if (!quoted) {
        Text<kTextMax> inf;
        if (NameInWork(View(work), View(files.inf_name), inf)) types = ReadAreaTypes(View(inf));
      }
      facts.set_known = quoted || types.internet != types.other;
      facts.set = (quoted ? internet_quoting : types.internet) ? TextSet::kLatin1 : TextSet::kCp437;
      break;
    }
    case PacketKind::kOpx:
    case PacketKind::kOmen:
    case PacketKind::kNone:
      break;
  }
  return facts;
}

namespace {

constexpr std::size_t kScanChunk = 64 * 1024;

bool IsLineBreak(unsigned char byte) {
  return byte == '\n' || byte == '\r' || byte == 0xe3;
}

// Whether `at` in `bytes` starts a whole line `line`: a line break (or the
// file's start) before it, blanks and a line break (or the end) after it.
bool WholeLineAt(std::string_view bytes, std::size_t at, std::size_t length, bool file_start,
                 bool file_end) {
  bool before = at == 0 ? file_start : IsLineBreak(static_cast<unsigned char>(bytes[at - 1]));
  if (!before) return false;
  std::size_t after = at + length;
  while (after < bytes.size() && (bytes[after] == ' ' || bytes[after] == '\t')) ++after;
  if (after == bytes.size()) return file_end;
  return IsLineBreak(static_cast<unsigned char>(bytes[after]));
}

bool PacketHoldsLine(void* context, std::string_view line) {
  const auto& witness = *static_cast<const PacketWitness*>(context);
  if (line.empty() || line.size() > kTextMax) return false;
  char wanted[kTextMax];
  for (std::size_t i = 0; i < line.size(); ++i) {
    wanted[i] = static_cast<char>(witness.map->to[static_cast<unsigned char>(line[i])]);
  }
  const std::string_view target(wanted, line.size());
  FileHandle file;
  if (OpenPlainFile(View(witness.letters), file) != PlainOpen::kOpened) return false;
  // A chunk and, before it, the end of the one before: enough to hold the
  // line, the byte before it and the blanks and break after it.
  static char buffer[2 * kTextMax + 2 + kScanChunk];
  constexpr std::size_t kKeep = 2 * kTextMax + 2;
  std::size_t kept = 0;
  bool first = true;
  bool found = false;
  while (!found) {
    long long got = ReadBytes(file, buffer + kept, kScanChunk);
    bool end = got <= 0;
    std::size_t size = kept + (got > 0 ? static_cast<std::size_t>(got) : 0);
    std::string_view bytes(buffer, size);
    for (std::size_t at = bytes.find(target); at != std::string_view::npos && !found;
         at = bytes.find(target, at + 1)) {
      // A match that runs into the kept tail's room is judged with the next chunk.
      if (!end && at + target.size() + kTextMax >= size) break;
      found = WholeLineAt(bytes, at, target.size(), first && at == 0, end);
    }
    if (end) break;
    std::size_t keep = size < kKeep ? size : kKeep;
    std::memmove(buffer, buffer + size - keep, keep);
    kept = keep;
    first = first && size <= kKeep;
  }
  CloseAfterReading(file);
  return found;
}

}  // namespace

bool MakePacketWitness(const PacketFacts& facts, const ByteMap& map, PacketWitness& witness) {
  if (facts.letters.length == 0) return false;
  witness.letters = facts.letters;
  witness.map = &map;
  witness.witness = LineWitness{&witness, PacketHoldsLine};
  return true;
}

}  // namespace mw::mm
