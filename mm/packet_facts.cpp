#include "mm/packet_facts.h"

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
};

bool NoteFile(void* context, std::string_view name) {
  auto& files = *static_cast<WorkFiles*>(context);
  files.control = files.control || StartsIgnoringCase(name, "control.dat");
  files.messages = files.messages || StartsIgnoringCase(name, "messages.dat");
  files.brdinfo = files.brdinfo || StartsIgnoringCase(name, "brdinfo.dat");
  files.areas = files.areas || StartsIgnoringCase(name, "areas");
  files.system = files.system || StartsIgnoringCase(name, "system");
  if (!files.inf && name.size() > 5 && StartsIgnoringCase(Slice(name, name.size() - 4), ".inf")) {
    files.inf = true;
    Assign(files.inf_name, name);
  }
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
        if (Assign(inf, View(work)) && AppendChar(inf, '/') && Append(inf, View(files.inf_name))) {
          types = ReadAreaTypes(View(inf));
        }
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

}  // namespace mw::mm
