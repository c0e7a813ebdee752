// Whom an Encrypt is for: the rule that splits an answer into recipients,
// the names gpg takes for a key, and the keys a name may mean.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pgp/key_listing.h"
#include "pgp/recipients.h"

namespace {

using mw::pgp::KeyListing;
using mw::pgp::RecipientList;
using mw::pgp::RecipientMatch;

std::vector<std::string> Split(const std::string& answer) {
  RecipientList list;
  mw::pgp::SplitRecipients(answer, list);
  std::vector<std::string> names;
  for (std::size_t i = 0; i < list.count; ++i) names.emplace_back(View(list.names[i]));
  return names;
}

TEST(RecipientsTest, SplitsAtCommasAndBetweenAddressesButNeverAName) {
  struct Case {
    std::string answer;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"Bob Example", {"Bob Example"}},
      {"carol@example.org dave@example.org", {"carol@example.org", "dave@example.org"}},
      {"Bob Example, carol@example.org", {"Bob Example", "carol@example.org"}},
      {" Bob Example ,, Carol ,", {"Bob Example", "Carol"}},
      {"Bob Example <bob@example.org>", {"Bob Example <bob@example.org>"}},
      {"<bob@example.org> 0x7933F2F872ADECB5", {"<bob@example.org>", "0x7933F2F872ADECB5"}},
      {"4327AB0AF812C6627525D2C47933F2F872ADECB5 carol@example.org",
       {"4327AB0AF812C6627525D2C47933F2F872ADECB5", "carol@example.org"}},
      // A word that is neither keeps its part whole: "Bob" is a name.
      {"Bob bob@example.org", {"Bob bob@example.org"}},
      {"DEADBEEF", {"DEADBEEF"}},
      {"", {}},
      {" , ", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Split(c.answer), c.names) << c.answer;

  RecipientList list;
  mw::pgp::SplitRecipients(
      "a@x.org b@x.org c@x.org d@x.org e@x.org f@x.org g@x.org h@x.org i@x.org", list);
  EXPECT_TRUE(list.overflow) << "a ninth is refused, not dropped";
}

KeyListing Listing(const std::string& colons) {
  KeyListing listing;
  mw::pgp::FeedKeyListing(listing, colons.data(), colons.size());
  return listing;
}

// Bob's key, validated; Mallory's, giving the same user ID; Carol's, revoked.
const std::string kBob =
    "pub:f:255:22:7933F2F872ADECB5:1:::-:::scESC:::::ed25519:::0:\n"
    "fpr:::::::::4327AB0AF812C6627525D2C47933F2F872ADECB5:\n"
    "uid:f::::1::9CBA::Bob Friend <bob@example.org>::::::::::0:\n"
    "sub:f:255:18:318AD3651DD33480:1::::::e:::::cv25519::\n"
    "fpr:::::::::FF6A0D515CE5B7D02DBFE632318AD3651DD33480:\n";
const std::string kMallory =
    "pub:-:255:22:2BFC1F79ECC492EB:1:::-:::scESC:::::ed25519:::0:\n"
    "fpr:::::::::085791DF97B88E0F26F700782BFC1F79ECC492EB:\n"
    "uid:-::::1::9CBA::Bob Friend <bob@example.org>::::::::::0:\n"
    "sub:-:255:18:885002638F4F1D13:1::::::e:::::cv25519::\n"
    "fpr:::::::::ECAD46FAD6491F120BCC2F50885002638F4F1D13:\n";
const std::string kCarol =
    "pub:r:255:22:1111222233334444:1:::-:::sc:::::ed25519:::0:\n"
    "fpr:::::::::AAAABBBBCCCCDDDDEEEEFFFF1111222233334444:\n"
    "uid:r::::1::9CBB::Carol <carol@example.org>::::::::::0:\n";
const std::string kRing = kBob + kMallory + kCarol;

TEST(RecipientsTest, NamesAKeyAsGpgDoes) {
  const KeyListing ring = Listing(kRing);
  ASSERT_EQ(ring.count, 3u);
  const mw::pgp::ListedKey& bob = ring.keys[0];
  struct Case {
    const char* name;
    bool names;
  };
  const Case cases[] = {
      {"4327AB0AF812C6627525D2C47933F2F872ADECB5", true},
      {"4327ab0af812c6627525d2c47933f2f872adecb5!", true},
      {"0x7933F2F872ADECB5", true},
      {"318AD3651DD33480", true},  // the encryption subkey's ID
      {"72ADECB5", true},
      {"085791DF97B88E0F26F700782BFC1F79ECC492EB", false},
      {"<BOB@example.org>", true},
      {"<ob@example.org>", false},
      {"=Bob Friend <bob@example.org>", true},
      {"=Bob Friend", false},
      {"@example.org", true},
      {"bob friend", true},
      {"*Friend", true},
      {"Carol", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(mw::pgp::NamesKey(c.name, bob), c.names) << c.name;
}

// Each case's listing holds what gpg lists for its names.
TEST(RecipientsTest, ANameMeansOneUsableKeyOrIsRefused) {
  struct Case {
    std::string listing;
    const char* answer;
    const char* name;
    RecipientMatch match;
    std::size_t candidates;
  };
  const Case cases[] = {
      {kBob + kMallory, "bob@example.org", "bob@example.org", RecipientMatch::kSeveral, 2},
      {kBob + kMallory, "Bob", "Bob", RecipientMatch::kSeveral, 2},
      {kBob, "4327AB0AF812C6627525D2C47933F2F872ADECB5", "4327AB0AF812C6627525D2C47933F2F872ADECB5",
       RecipientMatch::kOne, 1},
      {kCarol, "Carol", "Carol", RecipientMatch::kUnusable, 1},
      {"", "Dave", "Dave", RecipientMatch::kNone, 0},
      // Each name its own key: Bob's fingerprint, Carol by her name.
      {kBob + kCarol, "4327AB0AF812C6627525D2C47933F2F872ADECB5, Carol", "Carol",
       RecipientMatch::kUnusable, 1},
      {kBob + kCarol, "4327AB0AF812C6627525D2C47933F2F872ADECB5, Carol",
       "4327AB0AF812C6627525D2C47933F2F872ADECB5", RecipientMatch::kOne, 1},
      // A key that no name means by the front's rules came for one of them by
      // a rule of gpg's (words, "+"): it is never taken for a name, nor passed
      // over; a name that means nothing else is as unsure.
      {kBob, "+Bob", "+Bob", RecipientMatch::kSeveral, 1},
      {kBob, "+Bob, Dave", "Dave", RecipientMatch::kSeveral, 1},
  };
  for (const Case& c : cases) {
    const KeyListing ring = Listing(c.listing);
    RecipientList names;
    mw::pgp::SplitRecipients(c.answer, names);
    mw::pgp::RecipientKeys keys;
    mw::pgp::FindRecipientKeys(c.name, names, "", ring, keys);
    EXPECT_EQ(keys.match, c.match) << c.answer;
    EXPECT_EQ(keys.candidate_count, c.candidates) << c.answer;
  }
}

TEST(RecipientsTest, OnlyAKeyWithItsSecretIsOnesOwn) {
  // An impostor's key in Alice's name comes first; her own has its secret.
  const KeyListing ring = Listing(
      "pub:-:255:22:7D8EA5C003838989:1:::-:::scESC:::::ed25519:::0:\n"
      "fpr:::::::::9511DA10FED061C6788D0BF87D8EA5C003838989:\n"
      "uid:-::::1::76BD::Alice <alice@example.org>::::::::::0:\n"
      "pub:u:255:22:C0572FB7A0BBA9AB:1:::u:::scESC:::+::ed25519:::0:\n"
      "fpr:::::::::865296F55A79C45C285902F3C0572FB7A0BBA9AB:\n"
      "uid:u::::1::76BD::Alice <alice@example.org>::::::::::0:\n");
  const mw::pgp::ListedKey* own = mw::pgp::FindOwnKey("alice@example.org", ring);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(View(own->fingerprint), "865296F55A79C45C285902F3C0572FB7A0BBA9AB");
  EXPECT_EQ(mw::pgp::FindOwnKey("Bob", ring), nullptr);
}

}  // namespace
