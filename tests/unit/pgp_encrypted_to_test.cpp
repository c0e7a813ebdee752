// Whom an armored message is encrypted to, read from its session key
// packets, and whether those are exactly the keys the front chose.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pgp/encrypted_to.h"
#include "pgp/gpg_status.h"
#include "pgp/key_listing.h"

namespace {

using mw::pgp::EncryptedTo;
using mw::pgp::GpgStatus;
using mw::pgp::KeyListing;
using mw::pgp::ListedKey;

// Signed and encrypted by gpg 2.2.40 to two ECDH subkeys, C549F904665660FF
// and D9D35E0556465EE0, as its --list-packets shows.
const std::string kGpgMessage =
    "-----BEGIN PGP MESSAGE-----\r\n"
    "\r\n"
    "hF4DxUn5BGZWYP8SAQdAafvtu9CZVm+bja9MV0T12lA2f2LcR631vWAJDFYOFxsw\r\n"
    "HCXkKONOS8SNXXfvx9p4lQLhOmZ/KNsnzZQgF7A1ZC2xGbb1Vj+nSdaj9rK1y4Bx\r\n"
    "hF4D2dNeBVZGXuASAQdAFx0zqpDbxhQg21FcCgdCPIsXekRYTiK0ir0FN6N1gyYw\r\n"
    "PhCwGgvAgb5O6V2XeLn7PjBb9lizu/9F+02M8DcCvFyPC/gf6IssM5HZj8ek/qfZ\r\n"
    "0sAXAY1sXJlkaGZ06bop5tvEaY5kn60k9ncVOebN3jC2EqOGxscemSNcE83XHL8F\r\n"
    "5+lvaPovlD//oJxrs5L5rGbZHkRLBpxZm8WWw4RX19/n7l01yxxOhXPZ4aJAmv3T\r\n"
    "IQhmlxDsNJTLn3Xe8lrdeW26mlcBBtj4YqHs6fvtDBKwBJAjFVtx1ypP1hPxoEqy\r\n"
    "sCJSCYwbcll+fRQQYXeI6V8+vr9fALXKN0+PKX7z/gws3rTc0zORqlx+kK7ks6f8\r\n"
    "DV6mvbWgtxFZpAPFurXFzUjHk+gLi86+Vrg=\r\n"
    "=IaLr\r\n"
    "-----END PGP MESSAGE-----\r\n";

// Packs three bytes into 24 bits and writes them as four digits of six bits. Bytes lacking at the
// end count as zero bits, and '=' replaces each digit that would hold nothing else: the single
// byte 0x84 gives "hA==".
std::string Base64(const std::string& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t left = bytes.size() - i;
    std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    // The casts to unsigned char matter where char is signed: a byte of 0x80 or more would be
    // sign-extended and overwrite the bits of the bytes before it.
    if (left > 1)
      group |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    if (left > 2) group |= static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[(group >> 18) & 63];
    out += kDigits[(group >> 12) & 63];
    out += left > 1 ? kDigits[(group >> 6) & 63] : '=';
    out += left > 2 ? kDigits[group & 63] : '=';
  }
  return out;
}

// The armor gpg writes around packets, 64 digits a line, a checksum line
// (its value is not read) and the END line.
std::string Armored(const std::string& packets, const std::string& headers = "") {
  const std::string digits = Base64(packets);
  // The empty line that ends the armor headers comes from the "\n" after them, so each header
  // passed in must bring a line end of its own.
  std::string text = "-----BEGIN PGP MESSAGE-----\n" + headers + "\n";
  // 64 digits are 48 bytes, so no group of four is split between lines and padding can only stand
  // on the last one.
  for (std::size_t at = 0; at < digits.size(); at += 64) text += digits.substr(at, 64) + "\n";
  return text + "=AAAA\n-----END PGP MESSAGE-----\n";
}

// Writes eight bytes with the highest first, whatever the byte order of the machine: 0x42 becomes
// seven zero bytes and 0x42.
std::string Bytes(std::uint64_t id) {
  std::string bytes;
  for (int shift = 56; shift >= 0; shift -= 8) bytes += static_cast<char>((id >> shift) & 0xFF);
  return bytes;
}

// A version 3 session key packet for the key ID, its algorithm's data
// `size` bytes long, in the header form given.
enum class Header { kOldOneByte, kOldTwoBytes, kNewOneByte, kNewTwoBytes, kNewFourBytes };
std::string SessionKey(std::uint64_t id, Header header = Header::kOldOneByte, std::size_t size = 84,
                       char version = 3) {
  // Version, key ID and algorithm take 1 + 8 + 1 bytes, so the default size of 84 makes a body of
  // 94. The caller must pick a size whose n fits the header form.
  const std::string body = std::string(1, version) + Bytes(id) + "\x12" + std::string(size, 'k');
  const std::size_t n = body.size();
  switch (header) {
    case Header::kOldOneByte:
      return std::string("\x84") + static_cast<char>(n) + body;
    case Header::kOldTwoBytes:
      return std::string("\x85") + static_cast<char>(n >> 8) + static_cast<char>(n & 0xFF) + body;
    case Header::kNewOneByte:
      // Holds for n below 192 only: a first length byte of 192 or more begins another form.
      return std::string("\xC1") + static_cast<char>(n) + body;
    case Header::kNewTwoBytes:
      // For lengths from 192 to 8383. With a size of 500, n is 510; less 192 that is 318, so the
      // bytes are 1 + 192 = 193 and 62, and a reader gets back (193 - 192) * 256 + 62 + 192 = 510.
      return std::string("\xC1") + static_cast<char>(((n - 192) >> 8) + 192) +
             static_cast<char>((n - 192) & 0xFF) + body;
    case Header::kNewFourBytes:
      // 0xFF announces a four-byte length; Bytes gives eight, so substr(4) keeps the low four.
      return std::string("\xC1\xFF") + Bytes(n).substr(4) + body;
  }
  return body;
}

// The start of the encrypted data, with integrity protection.
const std::string kData = std::string("\xD2\x0F\x01") + std::string(14, 'd');

// No call marks the end of the text, so one that merely stops leaves both done and unknown false,
// as the case without an END line expects. Fed byte by byte, the parser has to carry what it needs
// from call to call in message.
EncryptedTo Read(const std::string& text, bool byte_by_byte = false) {
  EncryptedTo message;
  if (!byte_by_byte) {
    mw::pgp::FeedEncryptedMessage(message, text.data(), text.size());
  } else {
    for (char c : text) mw::pgp::FeedEncryptedMessage(message, &c, 1);
  }
  return message;
}

std::vector<std::uint64_t> Ids(const EncryptedTo& message) {
  // A pointer doesn't convert implicitly to an integer, so the braces pick the vector's range
  // constructor and not a list of two numbers.
  return {message.key_ids, message.key_ids + message.count};
}

struct ReadCase {
  const char* what;
  std::string text;
  std::vector<std::uint64_t> ids;
  // Expected where the encrypted data is reached and all before it could be read; no case has it
  // together with unknown.
  bool done;
  bool unknown;
  // Set by a session key with key ID 0, which still has its place in ids.
  bool anonymous;
};

TEST(EncryptedToTest, ReadsTheKeyIdOfEverySessionKeyUpToTheData) {
  const std::uint64_t a = 0x1122334455667788;
  const std::uint64_t b = 0xC549F904665660FF;
  std::string seventeen;
  std::vector<std::uint64_t> sixteen;
  // Starts at 1, as an ID of 0 would also set anonymous. The seventeenth is one more than is kept:
  // the first sixteen stay and unknown is set.
  for (std::uint64_t i = 1; i <= 17; ++i) seventeen += SessionKey(i);
  for (std::uint64_t i = 1; i <= 16; ++i) sixteen.push_back(i);
  // The case without an END line has a size of 85 and so gets padding: 2 header bytes and a body
  // of 95 make 97, one more than a multiple of three, where the usual 96 would need none. The
  // partial length case swaps the packet's two header bytes for 0xC1 0xE1, as 0xE1 lies in the
  // range that new-form headers reserve for partial lengths.
  const ReadCase cases[] = {
      {"gpg's own", kGpgMessage, {0xC549F904665660FF, 0xD9D35E0556465EE0}, true, false, false},
      {"every header form",
       Armored(SessionKey(a, Header::kOldTwoBytes, 300) + SessionKey(b, Header::kNewOneByte) +
               SessionKey(a, Header::kNewTwoBytes, 500) + SessionKey(b, Header::kNewFourBytes) +
               kData),
       {a, b, a, b},
       true,
       false,
       false},
      {"armor headers",
       Armored(SessionKey(a) + kData, "Comment: made here\nVersion: x\n"),
       {a},
       true,
       false,
       false},
      {"throw-keyids", Armored(SessionKey(a) + SessionKey(0) + kData), {a, 0}, true, false, true},
      {"a version 6 session key",
       Armored(SessionKey(a, Header::kOldOneByte, 84, 6) + kData),
       {},
       false,
       true,
       false},
      {"a pass phrase's session key too",
       Armored(SessionKey(a) + "\x8C\x0D" + std::string(13, 's') + kData),
       {a},
       false,
       true,
       false},
      {"a partial length",
       Armored("\xC1\xE1" + SessionKey(a).substr(2) + kData),
       {},
       false,
       true,
       false},
      {"too short for a key ID",
       Armored(std::string("\x84\x09") + std::string(9, '\3') + kData),
       {},
       false,
       true,
       false},
      {"cut before the data", Armored(SessionKey(a)), {a}, false, true, false},
      // Its digits padded: a last line, and no fault.
      {"no END line",
       "-----BEGIN PGP MESSAGE-----\n\n" + Base64(SessionKey(a, Header::kOldOneByte, 85)) + "\n",
       {a},
       false,
       false,
       false},
      {"not base64", "-----BEGIN PGP MESSAGE-----\n\nhF4D*xUn5\n", {}, false, true, false},
      {"no packet tag", Armored(std::string("\x04\x05") + kData), {}, false, true, false},
      {"more than sixteen", Armored(seventeen + kData), sixteen, false, true, false},
      {"another armor",
       "-----BEGIN PGP SIGNATURE-----\n\n" + Base64(SessionKey(a)) + "\n",
       {},
       false,
       false,
       false},
  };
  for (const ReadCase& c : cases) {
    for (bool byte_by_byte : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (byte_by_byte ? ", a byte at a time" : ""));
      const EncryptedTo message = Read(c.text, byte_by_byte);
      EXPECT_EQ(Ids(message), c.ids);
      EXPECT_EQ(message.done, c.done);
      EXPECT_EQ(message.unknown, c.unknown);
      EXPECT_EQ(message.anonymous, c.anonymous);
    }
  }
}

// Three keys as gpg --with-colons lists them: A and B with an encryption
// subkey each; C, an impostor whose subkey has the same key ID as B's.
const std::string kKeys =
    "pub:f:255:22:FC2534798A689295:1::::::scESC::::::::0:\n"
    "fpr:::::::::126C96052D5697C40AD85A2BFC2534798A689295:\n"
    "uid:f::::1::X::A <a@example.org>::::::::::0:\n"
    "sub:f:255:18:D9D35E0556465EE0:1::::::e::::::\n"
    "fpr:::::::::04691BD7C5112F0C760CE925D9D35E0556465EE0:\n"
    "pub:f:255:22:C3FB76685639F24D:1::::::scESC::::::::0:\n"
    "fpr:::::::::6A7A1361F3E27ABE10AA6BE6C3FB76685639F24D:\n"
    "uid:f::::1::X::B <b@example.org>::::::::::0:\n"
    "sub:f:255:18:C549F904665660FF:1::::::e::::::\n"
    "fpr:::::::::6E59A057E565691804BC1A9BC549F904665660FF:\n"
    "pub:-:255:22:0123456789ABCDEF:1::::::scESC::::::::0:\n"
    "fpr:::::::::0000000000000000000000000123456789ABCDEF:\n"
    "uid:-::::1::X::B <b@example.org>::::::::::0:\n"
    "sub:-:255:18:C549F904665660FF:1::::::e::::::\n"
    "fpr:::::::::999999999999999999999999C549F904665660FF:\n";

TEST(EncryptedToTest, HoldsOnlyWhereTheSessionKeysAreExactlyTheChosenKeys) {
  KeyListing listing;
  mw::pgp::FeedKeyListing(listing, kKeys.data(), kKeys.size());
  // ASSERT, since the pointers taken next reach into the first three entries; they also need
  // listing to stay alive and in place.
  ASSERT_EQ(listing.count, 3u);
  const ListedKey* a = &listing.keys[0];
  const ListedKey* b = &listing.keys[1];
  const ListedKey* impostor = &listing.keys[2];
  const std::uint64_t sub_a = 0xD9D35E0556465EE0;
  const std::uint64_t sub_b = 0xC549F904665660FF;
  const std::uint64_t primary_a = 0xFC2534798A689295;
  struct Case {
    const char* what;
    std::string text;
    std::vector<const ListedKey*> keys;
    bool exactly;
  };
  // Order doesn't matter, but keys and session keys have to match one to one. Two session keys for
  // A against the chosen A and B have the right number and still fail, because B is left without
  // one.
  const Case cases[] = {
      {"gpg's own, to both", kGpgMessage, {a, b}, true},
      {"in another order", kGpgMessage, {b, a}, true},
      {"to a key by its primary key's ID",
       Armored(SessionKey(primary_a) + SessionKey(sub_b) + kData),
       {a, b},
       true},
      {"one chosen key left out", Armored(SessionKey(sub_a) + kData), {a, b}, false},
      {"another key besides", kGpgMessage, {a}, false},
      {"one key twice", Armored(SessionKey(sub_a) + SessionKey(sub_a) + kData), {a, b}, false},
      {"a key ID of no chosen key",
       Armored(SessionKey(sub_a) + SessionKey(0x42) + kData),
       {a, b},
       false},
      {"a hidden recipient", Armored(SessionKey(sub_a) + SessionKey(0) + kData), {a, b}, false},
      {"not read to its data", Armored(SessionKey(sub_a) + SessionKey(sub_b)), {a, b}, false},
      // Two chosen keys that share a key ID: which one gpg took is unknown.
      {"a key ID that two keys have",
       Armored(SessionKey(sub_a) + SessionKey(sub_b) + kData),
       {a, b, impostor},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(mw::pgp::IsEncryptedToExactly(Read(c.text), c.keys.data(), c.keys.size()), c.exactly);
  }
}

TEST(EncryptedToTest, EveryKeyGpgConsideredMustBeAChosenOne) {
  KeyListing listing;
  mw::pgp::FeedKeyListing(listing, kKeys.data(), kKeys.size());
  // The third key of the listing is left out, so a status line that names its fingerprint must
  // make the answer false.
  const ListedKey* chosen[] = {&listing.keys[0], &listing.keys[1]};
  struct Case {
    std::vector<std::string> considered;
    bool only;
  };
  // With nothing considered, no other key was, so the answer is true; repeats and lower-case
  // digits do no harm either. In the last case each fingerprint is A's, so only their number, one
  // past kConsideredMax, makes it false.
  const Case cases[] = {
      {{}, true},
      {{"126C96052D5697C40AD85A2BFC2534798A689295", "126c96052d5697c40ad85a2bfc2534798a689295",
        "6A7A1361F3E27ABE10AA6BE6C3FB76685639F24D"},
       true},
      {{"126C96052D5697C40AD85A2BFC2534798A689295", "0000000000000000000000000123456789ABCDEF"},
       false},
      // Cut to its room, a fingerprint would name another key.
      {{std::string(65, 'A')}, false},
      {std::vector<std::string>(mw::pgp::kConsideredMax + 1,
                                "126C96052D5697C40AD85A2BFC2534798A689295"),
       false},
  };
  for (const Case& c : cases) {
    // New for each case, because the fingerprints of successive status lines gather in it.
    GpgStatus status;
    for (const std::string& fingerprint : c.considered) {
      mw::pgp::TakeStatusLine("[GNUPG:] KEY_CONSIDERED " + fingerprint + " 0", status);
    }
    EXPECT_EQ(mw::pgp::ConsideredOnly(status, chosen, 2), c.only) << c.considered.size();
  }
}

}  // namespace
