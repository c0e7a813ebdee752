// What the pgp front reads of gpg: its status lines, its key listing, and the
// text it writes, which the front turns to CR LF, measures line by line and
// flags where a line begins like one of its own marks.
// gpg's pipes bring bytes in chunks of any size, so each reader must come to
// the same result however the bytes were cut; the CR LF copy, and the
// conversion that passes CR LF lines on as they came, must give every LF a CR
// and change nothing else.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pgp/gpg_status.h"
#include "pgp/key_listing.h"
#include "pgp/mark_guard.h"
#include "pgp/pgp_line_ends.h"
#include "tests/support/fuzz.h"

namespace {

using fuzz_support::Expect;
using namespace mw::pgp;

struct Readers {
  StatusReader status_reader;
  GpgStatus status;
  KeyListing keys;
  PacketFacts packets;
  CrLfState crlf;
  std::string converted;
  CrLfState passing;
  std::string passed;
  MarkGuard guard;
  std::string guarded;
};

// A line that begins like a mark, read as the guard's comment says, within
// the first kMarkHeadMax bytes.
bool ReadsLikeMark(std::string_view line) {
  std::size_t at = 0;
  const auto blanks = [&] {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  };
  blanks();
  std::size_t dashes = 0;
  while (at < line.size() && line[at] == '-') ++dashes, ++at;
  if (dashes < 2) return false;
  blanks();
  for (char letter : std::string_view("pgp")) {
    if (at >= line.size() || (line[at] | 0x20) != letter) return false;
    ++at;
  }
  return at <= kMarkHeadMax;
}

std::string FlagMarks(std::string_view text) {
  std::string flagged;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    end = end == std::string_view::npos ? text.size() : end + 1;
    const std::string_view line = text.substr(at, end - at);
    if (ReadsLikeMark(line.substr(0, line.find('\r')))) flagged += kMarkFlag;
    flagged += line;
    at = end;
  }
  return flagged;
}

bool TakePassed(void* context, const char* bytes, std::size_t size) {
  Expect(size > 0, "no empty piece is handed on");
  static_cast<std::string*>(context)->append(bytes, size);
  return true;
}

void Feed(Readers& readers, std::string_view bytes) {
  FeedStatus(readers.status_reader, bytes.data(), bytes.size(), readers.status);
  FeedKeyListing(readers.keys, bytes.data(), bytes.size());
  FeedPacketListing(readers.packets, bytes.data(), bytes.size());
  std::vector<char> out(MaxCrLfOutput(bytes.size()) + 1);
  const std::size_t written = ConvertToCrLf(readers.crlf, bytes.data(), bytes.size(), out.data());
  Expect(written <= MaxCrLfOutput(bytes.size()), "the CR LF copy stays in its bound");
  readers.converted.append(out.data(), written);
  Expect(PassInCrLf(readers.passing, bytes.data(), bytes.size(), {&readers.passed, TakePassed}),
         "the conversion runs to the end");
  Expect(GuardMarks(readers.guard, bytes.data(), bytes.size(), {&readers.guarded, TakePassed}),
         "the guard runs to the end");
}

bool SameListing(const KeyListing& a, const KeyListing& b) {
  if (a.count != b.count || a.secret != b.secret || a.overflow != b.overflow) return false;
  for (std::size_t i = 0; i < a.count; ++i) {
    const ListedKey& x = a.keys[i];
    const ListedKey& y = b.keys[i];
    bool same = mw::View(x.fingerprint) == mw::View(y.fingerprint) && x.validity == y.validity &&
                mw::View(x.capabilities) == mw::View(y.capabilities) && x.secret == y.secret &&
                x.subkey_count == y.subkey_count && x.user_id_count == y.user_id_count;
    for (std::size_t u = 0; same && u < x.user_id_count; ++u) {
      same = mw::View(x.user_ids[u]) == mw::View(y.user_ids[u]);
    }
    if (!same) return false;
  }
  return true;
}

void Finish(Readers& readers) {
  Expect(FinishMarks(readers.guard, {&readers.guarded, TakePassed}), "the guard finishes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte says where to cut; the rest is what gpg wrote.
  const std::size_t step = 1 + data[0] % 13;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  Readers whole;
  Feed(whole, text);
  Finish(whole);
  Readers pieces;
  for (std::size_t at = 0; at < text.size(); at += step) Feed(pieces, text.substr(at, step));
  Finish(pieces);

  Expect(whole.status.seen == pieces.status.seen && whole.status.error == pieces.status.error &&
             whole.status.exported == pieces.status.exported &&
             whole.status.import_count == pieces.status.import_count &&
             CountOf(whole.status, ImportCount::kProcessed) ==
                 CountOf(pieces.status, ImportCount::kProcessed),
         "the status read does not depend on the cuts");
  Expect(SameListing(whole.keys, pieces.keys), "the keys found do not depend on the cuts");
  Expect(whole.packets.pgp2_key == pieces.packets.pgp2_key &&
             whole.packets.user_id == pieces.packets.user_id &&
             whole.packets.md5_certification == pieces.packets.md5_certification,
         "what the packets tell does not depend on the cuts");
  Expect(whole.converted == pieces.converted, "the CR LF copy does not depend on the cuts");

  // A CR goes before each LF of the text that has none; nothing else changes.
  std::string expected;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) expected += '\r';
    expected += text[i];
  }
  Expect(whole.converted == expected, "the CR LF copy is the text with a CR before each bare LF");
  Expect(whole.passed == expected && pieces.passed == expected,
         "the passing conversion gives the same text, however it was cut");
  const std::string flagged = FlagMarks(text);
  Expect(whole.guarded == flagged && pieces.guarded == flagged,
         "the guard flags exactly the lines that read like marks, however the text was cut");
  return 0;
}
