// What mailwax --check takes from gpg's colon listing of secret keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/setup_check.h"

namespace {

// One secret key with a record on each line. The second uid and the fpr below ssb must not replace
// what was taken earlier: the key keeps its first user id and the fingerprint of its primary key,
// not the subkey's.
constexpr const char* kAlice =
    "sec:u:255:22:1A788DF5D99B1C7C:1798095406:::u:::scESC:::+::ed25519:::0:\n"
    "fpr:::::::::D6142E1FB66E1258D25D58111A788DF5D99B1C7C:\n"
    "grp:::::::::C49BFADB04F4C497744A7BCDD195CA1CEF84EBED:\n"
    "uid:u::::1798095406::5430BC1D4C781F62F148E5CA864F25F47413089E::Alice "
    "<a@example.org>::::::::::0:\n"
    "uid:u::::1798095406::6430BC1D4C781F62F148E5CA864F25F47413089E::Alice Two "
    "<b@example.org>::::::::::0:\n"
    "ssb:u:255:18:55D5EE9F2BA2BB46:1798095406::::::e:::+::cv25519::\n"
    "fpr:::::::::9D0A27F31FF7ACE0E7B5ECA055D5EE9F2BA2BB46:\n";

// Feeds the text line by line, without the newlines. The list carries the state from call to call,
// since fpr and uid records belong to the sec record before them. Text after the last newline is
// dropped, so a listing must end with one.
mw::SecretKeyList Listing(const std::string& text) {
  mw::SecretKeyList list;
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos;
       start = end + 1, end = text.find('\n', start)) {
    mw::TakeKeyListLine(list, std::string_view(text).substr(start, end - start));
  }
  return list;
}

TEST(KeyListing, AKeyIsNamedByItsOwnFingerprintAndFirstUserId) {
  mw::SecretKeyList list = Listing(kAlice);
  ASSERT_EQ(list.count, 1u);
  EXPECT_EQ(list.signing, 1u);
  EXPECT_EQ(mw::View(list.keys[0].fingerprint), "D6142E1FB66E1258D25D58111A788DF5D99B1C7C");
  EXPECT_EQ(mw::View(list.keys[0].user_id), "Alice <a@example.org>");
  EXPECT_TRUE(list.keys[0].can_sign);
  // In scESC the small letters are the primary key's own abilities and the capitals those of the
  // whole key, so E comes from the subkey.
  EXPECT_TRUE(list.keys[0].can_encrypt);
}

// Encrypt to self takes the first key; it must be able to encrypt.
TEST(KeyListing, ASigningOnlyKeyCannotEncrypt) {
  // scSC has no capital E, so the key can sign but not encrypt.
  mw::SecretKeyList list = Listing("sec:u:255:22:1A:1:::u:::scSC:::+:::::0:\nfpr:::::::::AB:\n");
  EXPECT_TRUE(list.keys[0].can_sign);
  EXPECT_FALSE(list.keys[0].can_encrypt);
}

// The letter after sec rules out the first three keys, although their capabilities still read
// scSC. The last is valid but has no S.
TEST(KeyListing, KeysThatCannotSignAreListedButNotCounted) {
  struct Case {
    const char* what;
    std::string sec;
  };
  const Case cases[] = {
      {"expired", "sec:e:255:22:1A78:1:2::u:::scSC:::+::ed25519:::0:"},
      {"revoked", "sec:r:255:22:1A78:1:::u:::scSC:::+::ed25519:::0:"},
      {"disabled", "sec:d:255:22:1A78:1:::u:::scSC:::+::ed25519:::0:"},
      {"encryption only", "sec:u:255:22:1A78:1:::u:::eE:::+::cv25519:::0:"},
  };
  for (const Case& c : cases) {
    mw::SecretKeyList list = Listing(c.sec + "\nfpr:::::::::ABCD:\nuid:u::::1::X::Bob::::\n");
    EXPECT_EQ(list.count, 1u) << c.what;
    EXPECT_EQ(list.signing, 0u) << c.what;
    EXPECT_FALSE(list.keys[0].can_sign) << c.what;
    EXPECT_EQ(mw::View(list.keys[0].user_id), "Bob") << c.what;
  }
}

TEST(KeyListing, EscapedBytesInAUserIdComeBack) {
  // A colon separates fields, so gpg writes one inside a user id as \x3a. The line must be split
  // before this is undone, or the name would end after Ann.
  mw::SecretKeyList list =
      Listing("sec:u:255:22:1A:1:::u:::scSC:::+:::::0:\nuid:u::::1::X::Ann \\x3a Co\\x5c::::\n");
  EXPECT_EQ(mw::View(list.keys[0].user_id), "Ann : Co\\");
}

// More keys than are shown are still counted; the records of those not
// shown do not name the last one shown.
TEST(KeyListing, KeysBeyondTheShownOnesAreCounted) {
  std::string text;
  for (std::size_t i = 0; i < mw::kKeysShownMax + 2; ++i) {
    text += "sec:u:255:22:1A:1:::u:::scSC:::+:::::0:\nfpr:::::::::F" + std::to_string(i) +
            ":\nuid:u::::1::X::User " + std::to_string(i) + "::::\n";
  }
  mw::SecretKeyList list = Listing(text);
  EXPECT_EQ(list.count, mw::kKeysShownMax + 2);
  EXPECT_EQ(list.signing, mw::kKeysShownMax + 2);
  EXPECT_EQ(list.shown, mw::kKeysShownMax);
  // The names are numbered, so a late record written into this last slot would show as a higher
  // number.
  const mw::SecretKey& last = list.keys[mw::kKeysShownMax - 1];
  // std::string on the left: g++ 12 at -O2 warns falsely (-Wrestrict) when a
  // literal is joined to a temporary string.
  const std::string number = std::to_string(mw::kKeysShownMax - 1);
  EXPECT_EQ(mw::View(last.user_id), std::string("User ") + number);
  EXPECT_EQ(mw::View(last.fingerprint), std::string("F") + number);
}

TEST(KeyListing, NothingListedIsNoKey) {
  // A tru record describes the trust database, not a key, and the empty line has no fields;
  // neither may count.
  mw::SecretKeyList list = Listing("tru::1:1798095406:0:3:1:5\n\n");
  EXPECT_EQ(list.count, 0u);
  EXPECT_EQ(list.signing, 0u);
}

}  // namespace
