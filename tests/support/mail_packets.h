// Mail packets as a BBS (QWK) or an internet provider (SOUP) makes them, and
// the reply packets (.rep) that a reader writes back: made and read here so
// that tests can hand the real MultiMail a packet and check what it sends.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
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

}  // namespace testing_support
