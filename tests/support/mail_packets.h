// Mail packets as a BBS (QWK, Blue Wave) or an internet provider (SOUP) makes
// them, and the reply packets (.rep, .new) that a reader writes back: made and
// read here so that tests can hand the real MultiMail a packet and check what
// it sends.
#pragma once

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/gpg_rings.h"

namespace testing_support {

struct QwkLetter {
  int number;
  std::string from;
  std::string to;
  std::string subject;
  int conference;
  std::string text;  // LF line ends
};

// QWK's fields are fixed-width and blank-padded; lines end in byte 227.
inline std::string QwkField(const std::string& value, std::size_t width) {
  std::string field = value.substr(0, width);
  field.resize(width, ' ');
  return field;
}

inline std::string QwkMessages(const std::vector<QwkLetter>& letters) {
  std::string data = QwkField("Produced by the mailwax tests", 128);
  for (const QwkLetter& letter : letters) {
    std::string body;
    for (char c : letter.text) body += c == '\n' ? '\xe3' : c;
    body.resize((body.size() + 127) / 128 * 128, ' ');
    std::string header = " ";
    header += QwkField(std::to_string(letter.number), 7);
    header += "12-24-26" + std::string("06:00");
    header += QwkField(letter.to, 25) + QwkField(letter.from, 25) + QwkField(letter.subject, 25);
    header += QwkField("", 12) + QwkField("", 8);
    header += QwkField(std::to_string(body.size() / 128 + 1), 6);
    header += '\xe1';
    header += static_cast<char>(letter.conference & 0xff);
    header += static_cast<char>(letter.conference >> 8);
    header += static_cast<char>(letter.number & 0xff);
    header += static_cast<char>(letter.number >> 8);
    header += ' ';
    data += header + body;
  }
  return data;
}

// CONTROL.DAT for a BBS with one conference, 1 "General", for `user`.
inline std::string QwkControl(const std::string& bbs_id, const std::string& user,
                              std::size_t letters) {
  const std::vector<std::string> lines = {"Mailwax Test BBS",
                                          "Testtown",
                                          "555-0100",
                                          "Sysop",
                                          "00000," + bbs_id,
                                          "12-24-2026,06:00:00",
                                          user,
                                          "",
                                          "0",
                                          std::to_string(letters),
                                          "0",
                                          "1",
                                          "General",
                                          "HELLO",
                                          "NEWS",
                                          "GOODBYE"};
  std::string control;
  for (const std::string& line : lines) control += line + "\r\n";
  return control;
}

// Writes BBS_ID.QWK, zipped as BBS doors do, into `folder`.
inline void WriteQwkPacket(const std::filesystem::path& folder, const std::string& bbs_id,
                           const std::string& user, const std::vector<QwkLetter>& letters) {
  const std::filesystem::path parts = folder / "parts";
  std::filesystem::create_directories(parts);
  WriteFile(parts / "CONTROL.DAT", QwkControl(bbs_id, user, letters.size()));
  WriteFile(parts / "MESSAGES.DAT", QwkMessages(letters));
  const std::string packet = (folder / (bbs_id + ".QWK")).string();
  e2e::Result zipped = e2e::RunProgram(
      {"zip",
       {"-jq", packet, (parts / "CONTROL.DAT").string(), (parts / "MESSAGES.DAT").string()},
       "",
       {},
       ""});
  EXPECT_EQ(zipped.exit_code, 0) << zipped.err;
  std::filesystem::remove_all(parts);
}

struct QwkReply {
  std::string to;
  std::string subject;
  std::string text;  // LF line ends
};

// The letters of a reply packet: its .MSG file is a block of the BBS's name,
// then for each letter a header block and its text in 128-byte blocks.
inline std::vector<QwkReply> ReadQwkReplies(const std::string& rep) {
  e2e::Result listing = e2e::RunProgram({"unzip", {"-p", rep, "*.MSG", "*.msg"}, "", {}, ""});
  const std::string& data = listing.out;
  std::vector<QwkReply> replies;
  for (std::size_t at = 128; at + 128 <= data.size();) {
    const std::string header = data.substr(at, 128);
    const std::size_t blocks = std::stoul(header.substr(116, 6));
    if (blocks == 0) break;
    QwkReply reply;
    auto trimmed = [](std::string s) {
      while (!s.empty() && s.back() == ' ') s.pop_back();
      return s;
    };
    reply.to = trimmed(header.substr(21, 25));
    reply.subject = trimmed(header.substr(71, 25));
    for (char c : data.substr(at + 128, (blocks - 1) * 128)) reply.text += c == '\xe3' ? '\n' : c;
    reply.text = trimmed(reply.text);
    replies.push_back(reply);
    at += blocks * 128;
  }
  return replies;
}

// A SOUP packet of one mailbox area, "Email": the letters in mbox form, each
// with its RFC 822 header. MultiMail quotes these the internet way.
struct MailLetter {
  std::string from;  // "Name <address>"
  std::string to;
  std::string subject;
  std::string text;  // LF line ends
};

inline void WriteSoupPacket(const std::filesystem::path& folder, const std::string& name,
                            const std::vector<MailLetter>& letters) {
  const std::filesystem::path parts = folder / "parts";
  std::filesystem::create_directories(parts);
  WriteFile(parts / "AREAS", "0000001\tEmail\tmnm\n");
  std::string mailbox;
  int number = 0;
  for (const MailLetter& letter : letters) {
    ++number;
    mailbox += "From alice@example.org Thu Dec 24 06:00:00 2026\n";
    mailbox += "From: " + letter.from + "\nTo: " + letter.to + "\nSubject: " + letter.subject +
               "\nDate: Thu, 24 Dec 2026 06:00:00 +0000\nMessage-ID: <" + std::to_string(number) +
               "@example.org>\n\n" + letter.text + "\n";
  }
  WriteFile(parts / "0000001.MSG", mailbox);
  const std::string packet = (folder / (name + ".ZIP")).string();
  e2e::Result zipped = e2e::RunProgram(
      {"zip",
       {"-jq", packet, (parts / "AREAS").string(), (parts / "0000001.MSG").string()},
       "",
       {},
       ""});
  EXPECT_EQ(zipped.exit_code, 0) << zipped.err;
  std::filesystem::remove_all(parts);
}

// The reply files of a SOUP reply packet, one after the other: each a
// length, its header and its text.
inline std::string ReadSoupReplies(const std::string& rep) {
  return e2e::RunProgram({"unzip", {"-p", rep, "*.MSG"}, "", {}, ""}).out;
}

// A body in quoted-printable (RFC 2045) as plain bytes: "=XX" is the byte, a
// "=" at a line's end joins it to the next.
inline std::string DecodeQuotedPrintable(const std::string& body) {
  std::string plain;
  for (std::size_t at = 0; at < body.size(); ++at) {
    if (body[at] != '=' || at + 1 >= body.size()) {
      plain += body[at];
    } else if (body[at + 1] == '\n') {
      ++at;
    } else if (at + 2 < body.size()) {
      plain += static_cast<char>(std::stoi(body.substr(at + 1, 2), nullptr, 16));
      at += 2;
    }
  }
  return plain;
}

// The text of each reply of a SOUP reply packet, its header dropped and a
// quoted-printable body decoded, as the recipient's mail program shows it.
inline std::vector<std::string> ReadSoupReplyTexts(const std::string& rep) {
  const std::string data = ReadSoupReplies(rep);
  std::vector<std::string> texts;
  for (std::size_t at = 0; at + 4 <= data.size();) {
    const std::size_t length = (static_cast<unsigned char>(data[at]) << 24) |
                               (static_cast<unsigned char>(data[at + 1]) << 16) |
                               (static_cast<unsigned char>(data[at + 2]) << 8) |
                               static_cast<unsigned char>(data[at + 3]);
    const std::string message = data.substr(at + 4, length);
    at += 4 + length;
    const std::size_t body = message.find("\n\n");
    const std::string header = message.substr(0, body);
    std::string text = body == std::string::npos ? "" : message.substr(body + 2);
    if (header.find("Content-Transfer-Encoding: quoted-printable") != std::string::npos) {
      text = DecodeQuotedPrintable(text);
    }
    texts.push_back(text);
  }
  return texts;
}

// A Blue Wave packet as a door makes it: NAME.INF (the BBS and its areas),
// NAME.MIX (each area's letters in NAME.FTI), NAME.FTI (a header for each
// letter) and NAME.DAT (the texts, each after a blank, lines ended by CR LF),
// zipped. Area 1 is a Fidonet echo; area 2, where `internet` letters go, an
// internet area, which MultiMail quotes the internet way and reads in Latin-1.
struct BlueWaveLetter {
  std::string from;
  std::string to;
  std::string subject;
  bool internet;
  std::string text;  // LF line ends
};

inline void PutLittle(std::string& record, std::size_t at, unsigned value, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) record[at + i] = static_cast<char>(value >> (8 * i));
}

inline void PutField(std::string& record, std::size_t at, const std::string& value,
                     std::size_t width) {
  record.replace(at, std::min(value.size(), width - 1), value.substr(0, width - 1));
}

inline void WriteBlueWavePacket(const std::filesystem::path& folder, const std::string& name,
                                const std::string& user,
                                const std::vector<BlueWaveLetter>& letters) {
  const std::filesystem::path parts = folder / "parts";
  std::filesystem::create_directories(parts);
  // The header's fields, at their offsets in the 1230 bytes of INF_HEADER.
  std::string inf(1230, '\0');
  inf[0] = 3;  // packet level
  PutField(inf, 76, user, 43);
  PutField(inf, 119, user, 43);
  PutField(inf, 192, "Sysop", 41);
  PutField(inf, 235, "Mailwax Test BBS", 65);
  inf[984] = 1;  // the reader answers with a .UPL
  PutField(inf, 987, name, 9);
  struct Area {
    const char* number;
    const char* tag;
    const char* title;
    bool internet;
  };
  const Area areas[] = {{"1", "GENERAL", "General", false}, {"2", "INTERNET", "Internet", true}};
  std::string fti;
  std::string dat;
  std::string mix;
  for (const Area& area : areas) {
    // INF_AREA_INFO: number, tag, title, flags (scanned, echo, may post), network.
    std::string record(80, '\0');
    PutField(record, 0, area.number, 6);
    PutField(record, 6, area.tag, 21);
    PutField(record, 27, area.title, 50);
    PutLittle(record, 77, 0x0001 | 0x0008 | 0x0020, 2);
    record[79] = area.internet ? 1 : 0;
    inf += record;
    std::string mix_record(14, '\0');
    PutField(mix_record, 0, area.number, 6);
    PutLittle(mix_record, 10, static_cast<unsigned>(fti.size()), 4);
    unsigned count = 0;
    unsigned personal = 0;
    for (const BlueWaveLetter& letter : letters) {
      if (letter.internet != area.internet) continue;
      ++count;
      personal += letter.to == user ? 1u : 0u;
      std::string text = " ";
      for (char c : letter.text) text += c == '\n' ? std::string("\r\n") : std::string(1, c);
      // FTI_REC: from, to, subject, date, number, reply links, text, flags, address.
      std::string header(186, '\0');
      PutField(header, 0, letter.from, 36);
      PutField(header, 36, letter.to, 36);
      PutField(header, 72, letter.subject, 72);
      PutField(header, 144, "24 Dec 26  06:00:00", 20);
      PutLittle(header, 164, count, 2);
      PutLittle(header, 170, static_cast<unsigned>(dat.size()), 4);
      PutLittle(header, 174, static_cast<unsigned>(text.size()), 4);
      fti += header;
      dat += text;
    }
    PutLittle(mix_record, 6, count, 2);
    PutLittle(mix_record, 8, personal, 2);
    mix += mix_record;
  }
  std::vector<std::string> args = {"-jq", (folder / (name + ".MO1")).string()};
  for (const auto& [extension, bytes] : {std::pair<std::string, std::string>{"INF", inf},
                                         {"MIX", mix},
                                         {"FTI", fti},
                                         {"DAT", dat}}) {
    WriteFile(parts / (name + "." + extension), bytes);
    args.push_back((parts / (name + "." + extension)).string());
  }
  e2e::Result zipped = e2e::RunProgram({"zip", args, "", {}, ""});
  EXPECT_EQ(zipped.exit_code, 0) << zipped.err;
  std::filesystem::remove_all(parts);
}

// The letters of a Blue Wave reply packet (.new): NAME.UPL holds a record for
// each, naming the file of its text (CR LF line ends; internet letters begin
// with header lines after a ^A, which are dropped here).
inline std::vector<QwkReply> ReadBlueWaveReplies(const std::string& packet) {
  const std::string upl = e2e::RunProgram({"unzip", {"-p", packet, "*.UPL"}, "", {}, ""}).out;
  std::vector<QwkReply> replies;
  if (upl.size() < 116) return replies;
  const std::size_t header =
      static_cast<unsigned char>(upl[112]) | static_cast<unsigned char>(upl[113]) << 8;
  const std::size_t record =
      static_cast<unsigned char>(upl[114]) | static_cast<unsigned char>(upl[115]) << 8;
  auto field = [](const std::string& bytes, std::size_t at, std::size_t width) {
    std::string value = bytes.substr(at, width);
    return value.substr(0, value.find('\0'));
  };
  for (std::size_t at = header; record > 0 && at + record <= upl.size(); at += record) {
    QwkReply reply;
    reply.to = field(upl, at + 36, 36);
    reply.subject = field(upl, at + 72, 72);
    const std::string file = field(upl, at + 164, 13);
    const std::string raw = e2e::RunProgram({"unzip", {"-p", packet, file}, "", {}, ""}).out;
    std::string line;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
      line += raw[i];
      if (raw[i] != '\n') continue;
      if (line[0] != '\x01') reply.text += line;
      line.clear();
    }
    if (line.empty() || line[0] != '\x01') reply.text += line;
    replies.push_back(reply);
  }
  return replies;
}

}  // namespace testing_support
