// bwave200.cfg's first field: the bytes before the first zero within the
// first 31, line ends and Ctrl-Z as they stand.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/shell_config.h"
#include "tests/support/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using fuzz_support::Expect;
  fuzz_support::EnterPrivateFolder();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fuzz_support::WriteFile(mw::kBlueWaveConfigName, bytes);

  mw::Text<mw::kBlueWaveBaseMax> base;
  mw::AssignLiteral(base, "stale");
  const mw::BlueWaveRead read = mw::ReadBlueWaveBaseDirectory(base);

  const std::string_view head = bytes.substr(0, mw::kBlueWaveFieldBytes);
  const std::size_t zero = head.find('\0');
  Expect(base.length <= mw::kBlueWaveBaseMax, "the field fits its capacity");
  Expect(base.bytes[base.length] == '\0', "the field is ended by a zero");
  if (zero == std::string_view::npos) {
    Expect(read == mw::BlueWaveRead::kNoField, "no zero in the first 31 bytes is no field");
    Expect(base.length == 0, "no field leaves the base empty");
  } else {
    Expect(read == mw::BlueWaveRead::kRead, "a zero in the first 31 bytes ends a field");
    Expect(mw::View(base) == head.substr(0, zero), "the base is the bytes before the zero");
  }
  return 0;
}
