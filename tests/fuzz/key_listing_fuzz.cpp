// What mailwax --check reads of gpg: its colon listing of secret keys, line
// by line. Any bytes must give a list whose counts agree with each other and
// whose texts stay within their room.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shell/setup_check.h"
#include "tests/support/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using fuzz_support::Expect;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  mw::SecretKeyList list;
  std::size_t sec_lines = 0;
  while (!bytes.empty()) {
    std::size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    if (line.starts_with("sec:") || line == "sec") ++sec_lines;
    mw::TakeKeyListLine(list, line);
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
  }
  Expect(list.count == sec_lines, "every key record is counted");
  Expect(list.signing <= list.count, "no more signing keys than keys");
  Expect(list.shown <= mw::kKeysShownMax && list.shown <= list.count, "shown within its room");
  for (std::size_t i = 0; i < list.shown; ++i) {
    Expect(list.keys[i].user_id.length <= mw::kTextMax, "a user ID within its room");
    Expect(list.keys[i].user_id.bytes[list.keys[i].user_id.length] == '\0', "a user ID ends");
  }
  return 0;
}
