/*
 * Turns DOS colour numbers into the SGR escape sequences that show them on a terminal. A TERM
 * value picks a profile, whose foreground table both formatters index; backgrounds come from one
 * table shared by the profiles. One formatter starts with a reset and so suits any earlier state,
 * while the other writes just the difference and relies on the caller knowing the terminal's
 * present colours. Compile-time checks keep both within the caller's buffer, as the copying itself
 * tests no bounds.
 */
#include "platform/colours.h"

#include <cstring>

namespace mw {
namespace {

// Indexed by DOS colour. The PC has blue in bit 0 where ANSI has red, so DOS
// colour n is ANSI colour [0,4,2,6,1,5,3,7][n].
constexpr const char* kForegroundBright[17] = {
    "30", "34", "32", "36", "31", "35", "33", "37",  // 0-7
    "90", "94", "92", "96", "91", "95", "93", "97",  // 8-15: aixterm bright colours
    "39",
};
// Eight colours only: bright is bold.
constexpr const char* kForegroundBold[17] = {
    "30",   "34",   "32",   "36",   "31",   "35",   "33",   "37",    // 0-7
    "1;30", "1;34", "1;32", "1;36", "1;31", "1;35", "1;33", "1;37",  // 8-15
    "39",
};
constexpr const char* kBackground[9] = {"40", "44", "42", "46", "41", "45", "43", "47", "49"};

// GNU screen erases in the terminal's own background.
constexpr TerminalProfile kProfiles[] = {
    {"xterm", kForegroundBright, true}, {"screen", kForegroundBright, false},
    {"tmux", kForegroundBright, true},  {"rxvt", kForegroundBright, true},
    {"linux", kForegroundBold, true},   {"", kForegroundBright, true},  // anything else: xterm-like
};

constexpr std::string_view kSgrStart = "\x1b[0;";

constexpr std::size_t LongestOf(const char* const* texts, std::size_t count) {
  std::size_t longest = 0;
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t length = std::string_view(texts[i]).size();
    if (length > longest) longest = length;
  }
  return longest;
}
// At most 4 + 4 + 1 + 2 + 1 = 12 bytes, as in ESC [0;1;33;44m with ESC as one byte.
static_assert(kSgrStart.size() + LongestOf(kForegroundBold, 17) + 1 + LongestOf(kBackground, 9) +
                      1 <=
                  kSgrMax,
              "the longest colour SGR fits its buffer");
static_assert(LongestOf(kForegroundBold, 17) >= LongestOf(kForegroundBright, 17),
              "the bold table is the longest");
// Counts 5 + 4 + 1 + 2 + 1 = 13, more than can occur: the 22 is written only before a foreground
// without bold, which has two characters.
static_assert(std::string_view("\x1b[22;").size() + LongestOf(kForegroundBold, 17) + 1 +
                      LongestOf(kBackground, 9) + 1 <=
                  kSgrMax,
              "the longest colour change fits its buffer");

const char* ForegroundOf(const TerminalProfile& profile, unsigned char fg) {
  return profile.foreground[fg <= kTerminalColour ? fg : kTerminalColour];
}

// Values 8 to 15 have no background of their own here and give the terminal's default, 49, as
// kTerminalColour does.
const char* BackgroundOf(unsigned char bg) {
  return kBackground[bg < 8 ? bg : 8];
}

bool IsBold(std::string_view foreground) {
  return foreground.starts_with("1;");
}

}  // namespace

// For example, 0x9E gives foreground 14 and background 1.
CellColour ColourOfAttribute(unsigned char attribute) {
  return CellColour{static_cast<unsigned char>(attribute & 0x0F),
                    static_cast<unsigned char>((attribute >> 4) & 0x07)};
}

// The first prefix that fits wins, so the catch-all row must stay last; xterm-256color takes the
// xterm row.
const TerminalProfile& FindTerminalProfile(std::string_view term) {
  for (const TerminalProfile& profile : kProfiles) {
    if (term.starts_with(profile.term_prefix)) return profile;
  }
  return kProfiles[sizeof kProfiles / sizeof kProfiles[0] - 1];
}

// No terminating zero is written, so the caller must go by the length returned.
std::size_t FormatColourSgr(const TerminalProfile& profile, CellColour colour,
                            char (&sgr)[kSgrMax]) {
  std::size_t length = 0;
  auto put = [&](std::string_view part) {
    std::memcpy(sgr + length, part.data(), part.size());
    length += part.size();
  };
  put(kSgrStart);
  put(ForegroundOf(profile, colour.fg));
  put(";");
  put(BackgroundOf(colour.bg));
  put("m");
  return length;
}

std::size_t FormatColourChange(const TerminalProfile& profile, CellColour from, CellColour to,
                               char (&sgr)[kSgrMax]) {
  std::string_view was = ForegroundOf(profile, from.fg);
  std::string_view wanted = ForegroundOf(profile, to.fg);
  bool fg_changes = was != wanted;
  bool bg_changes = from.bg != to.bg;
  if (!fg_changes && !bg_changes) return 0;
  std::size_t length = 0;
  auto put = [&](std::string_view part) {
    std::memcpy(sgr + length, part.data(), part.size());
    length += part.size();
  };
  put("\x1b[");
  // From 14 to 7 on a linux terminal this gives ESC [22;37m; 37 alone would leave the bold of 1;33
  // in force.
  if (fg_changes) {
    // Bold that stood for brightness must go with it.
    if (IsBold(was) && !IsBold(wanted)) put("22;");
    put(wanted);
    if (bg_changes) put(";");
  }
  if (bg_changes) put(BackgroundOf(to.bg));
  put("m");
  return length;
}
}  // namespace mw
