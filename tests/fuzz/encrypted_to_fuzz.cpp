// What the pgp front reads of gpg's encrypted output to judge whom it is
// for: the session key packets of an armored message. Any bytes, cut
// anywhere, must give the same reading, within its room, and a reading that
// stopped either at the data or at something unknown, never both.
#include <cstddef>
#include <cstdint>

#include "pgp/encrypted_to.h"
#include "tests/support/fuzz.h"

namespace {

using fuzz_support::Expect;
using mw::pgp::EncryptedTo;

bool SameReading(const EncryptedTo& a, const EncryptedTo& b) {
  if (a.count != b.count || a.done != b.done || a.unknown != b.unknown ||
      a.anonymous != b.anonymous) {
    return false;
  }
  for (std::size_t i = 0; i < a.count; ++i) {
    if (a.key_ids[i] != b.key_ids[i]) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte says where the pipe cut the rest in two.
  const std::size_t cut = data[0] % size;
  const char* bytes = reinterpret_cast<const char*>(data + 1);
  const std::size_t length = size - 1;
  EncryptedTo whole;
  mw::pgp::FeedEncryptedMessage(whole, bytes, length);
  EncryptedTo pieces;
  const std::size_t first = cut < length ? cut : length;
  mw::pgp::FeedEncryptedMessage(pieces, bytes, first);
  mw::pgp::FeedEncryptedMessage(pieces, bytes + first, length - first);
  Expect(SameReading(whole, pieces), "the same reading however the bytes were cut");
  Expect(whole.count <= mw::pgp::kSessionKeysMax, "the key IDs within their room");
  Expect(!(whole.done && whole.unknown), "stopped at the data or at something unknown");
  bool zero = false;
  for (std::size_t i = 0; i < whole.count; ++i) zero = zero || whole.key_ids[i] == 0;
  Expect(zero == whole.anonymous, "a key ID of zero, and only that, is anonymous");
  return 0;
}
