#include "pgp/pgp_armor.h"

#include <string_view>

namespace mw::pgp {
namespace {

constexpr std::string_view kBegin = "-----BEGIN PGP ";
constexpr std::string_view kPublicKey = "-----BEGIN PGP PUBLIC KEY BLOCK-----";
static_assert(kPublicKey.size() <= 48, "the line head holds the longest marker judged");

void JudgeLine(ArmorScanner& scanner) {
  const std::string_view head = View(scanner.head);
  if (scanner.kind == ArmorKind::kNone && head.starts_with(kBegin)) {
    scanner.kind = head.starts_with(kPublicKey) ? ArmorKind::kPublicKey : ArmorKind::kOther;
  }
  Clear(scanner.head);
}

}  // namespace

void FeedArmor(ArmorScanner& scanner, const char* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size && scanner.kind == ArmorKind::kNone; ++i) {
    if (bytes[i] == '\n' || bytes[i] == '\r') {
      JudgeLine(scanner);
    } else {
      AppendChar(scanner.head, bytes[i]);  // only the head is judged
    }
  }
}

void FinishArmor(ArmorScanner& scanner) {
  JudgeLine(scanner);
}

}  // namespace mw::pgp
