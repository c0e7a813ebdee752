// Other OpenPGP programs for the end-to-end tests, to make the messages and
// keys a mailwax user gets from correspondents who do not use gpg 2: gpg1
// (Debian's gnupg1, as PGP 2.x's and older programs' users still run), sq
// (Sequoia) and rnp. Each works in a throw-away folder of its own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/gpg_rings.h"

namespace e2e {

namespace fs = std::filesystem;

// Whether `program` runs here at all; the tests that need it say so and skip.
inline bool Have(const std::string& program, const std::string& version_option = "--version") {
  return RunProgram({program, {version_option}, "", InTestLocale(), ""}).exit_code == 0;
}

// A gpg1 key ring: RSA keys, as PGP 2.x and gpg 1.4 made them.
struct Gpg1Ring {
  fs::path home;

  void Make(const fs::path& where) {
    home = where;
    fs::create_directories(home);
    fs::permissions(home, fs::perms::owner_all);
  }
  Result Run(std::vector<std::string> args, const std::string& input = "") const {
    args.insert(args.begin(), {"--homedir", home.string(), "--batch", "--yes"});
    return RunProgram({"gpg1", args, "", InTestLocale(), input});
  }
  // An RSA key that signs and encrypts; `options` go before --gen-key, such
  // as --cert-digest-algo MD5 for a user ID bound with MD5.
  void AddKey(const std::string& name, const std::string& address,
              const std::vector<std::string>& options = {}) const {
    WriteFile(home / "batch", "Key-Type: RSA\nKey-Length: 1024\nName-Real: " + name +
                                  "\nName-Email: " + address +
                                  "\nExpire-Date: 0\n%no-protection\n%commit\n");
    std::vector<std::string> args = options;
    args.insert(args.end(), {"--gen-key", (home / "batch").string()});
    ASSERT_EQ(Run(args).exit_code, 0);
  }
  std::string Export(const std::string& who, const std::string& what = "--export") const {
    return Run({"--armor", what, who}).out;
  }
  // The key ID of `address`'s key, field 5 of its "pub" record; "" where
  // the ring has none.
  std::string KeyId(const std::string& address) const {
    const Result listed = Run({"--with-colons", "--list-keys", address});
    std::size_t field = listed.out.find("pub:");
    if (field == std::string::npos) return "";
    for (int i = 0; i < 4; ++i) field = listed.out.find(':', field) + 1;
    return listed.out.substr(field, 16);
  }
  // gpg1 writes --pgp2 output only to files.
  std::string Sign(const std::string& text, const std::vector<std::string>& options) const {
    const fs::path plain = home / "text.txt";
    WriteFile(plain, text);
    fs::remove(home / "text.txt.asc");
    std::vector<std::string> args = options;
    args.push_back(plain.string());
    const Result run = Run(args);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return ReadFile(home / "text.txt.asc");
  }
};

// The body of each OpenPGP packet of a binary key file, with its tag.
struct Packet {
  int tag;
  std::string body;
};

inline std::vector<Packet> ReadPackets(const std::string& data) {
  std::vector<Packet> packets;
  std::size_t at = 0;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(data[i]); };
  while (at < data.size()) {
    const unsigned head = byte(at++);
    int tag = 0;
    std::size_t length = 0;
    if ((head & 0x40) != 0) {  // the new format, as gpg1 writes keys
      tag = static_cast<int>(head & 0x3f);
      const unsigned first = byte(at++);
      if (first < 192) {
        length = first;
      } else if (first < 224) {
        length = ((first - 192) << 8) + byte(at++) + 192;
      } else {
        for (int i = 0; i < 4; ++i) length = (length << 8) | byte(at++);
      }
    } else {
      tag = static_cast<int>((head >> 2) & 0xf);
      const int octets = 1 << (head & 3);
      for (int i = 0; i < octets; ++i) length = (length << 8) | byte(at++);
    }
    packets.push_back({tag, data.substr(at, length)});
    at += length;
  }
  return packets;
}

// A packet in the old format, as PGP 2.x wrote them.
inline std::string OldPacket(int tag, const std::string& body) {
  std::string packet(1, static_cast<char>(0x80 | (tag << 2) | 1));
  packet += static_cast<char>(body.size() >> 8);
  packet += static_cast<char>(body.size() & 0xff);
  return packet + body;
}

// A PGP 2.x key, made as no program here makes one any more: gpg1's RSA
// secret key written again as a version 3 key (the same numbers, a validity
// of days where version 4 has none), imported into a gpg1 ring of its own
// and bound to its user ID there with a self-signature of gpg1's (version 3,
// MD5, as PGP 2.x made them). The ring then signs as PGP 2.x did.
inline void MakePgp2Key(const Gpg1Ring& made, const std::string& address, Gpg1Ring& pgp2) {
  const Result secret = made.Run({"--export-secret-keys", address});
  ASSERT_EQ(secret.exit_code, 0) << secret.err;
  std::string rewritten;
  for (const Packet& packet : ReadPackets(secret.out)) {
    if (packet.tag == 5) {  // the secret key: version 4 to version 3
      ASSERT_EQ(packet.body[0], 4);
      rewritten += OldPacket(5, std::string(1, 3) + packet.body.substr(1, 4) +
                                    std::string(2, '\0') + packet.body.substr(5));
    } else if (packet.tag == 13) {  // the user ID, without its version 4 self-signature
      rewritten += OldPacket(13, packet.body);
    }
  }
  WriteFile(pgp2.home / "v3.gpg", rewritten);
  ASSERT_EQ(pgp2.Run({"--allow-non-selfsigned-uid", "--import", (pgp2.home / "v3.gpg").string()})
                .exit_code,
            0);
  const std::string key_id = pgp2.KeyId(address);
  ASSERT_FALSE(key_id.empty()) << "no key for " << address;
  const Result signed_key = pgp2.Run(
      {"--allow-non-selfsigned-uid", "-u", key_id, "--command-fd", "0", "--edit-key", address},
      "sign\ny\nsave\n");
  ASSERT_EQ(signed_key.exit_code, 0) << signed_key.err;
}

}  // namespace e2e
