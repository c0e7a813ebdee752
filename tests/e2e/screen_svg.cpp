// screen_svg OUT.svg PROGRAM [ARGS...]: runs PROGRAM in an 80 x 25
// pseudo-terminal, waits for its first screen to settle and draws the cells,
// colours included, as an SVG picture. The README's menu picture is made so.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/e2e/harness.h"
#include "tests/support/test_locale.h"

namespace {

// The sixteen colours of the PC text screen, by terminal palette index.
const char* const kPalette[16] = {
    "#000000", "#aa0000", "#00aa00", "#aa5500", "#0000aa", "#aa00aa", "#00aaaa", "#aaaaaa",
    "#555555", "#ff5555", "#55ff55", "#ffff55", "#5555ff", "#ff55ff", "#55ffff", "#ffffff",
};
constexpr int kCellWidth = 9;
constexpr int kCellHeight = 18;

std::string Escaped(char32_t c) {
  switch (c) {
    case U'<':
      return "&lt;";
    case U'>':
      return "&gt;";
    case U'&':
      return "&amp;";
    default:
      return e2e::Utf8(c);
  }
}

// The terminal's own colours are drawn as the PC's light grey on black.
const char* Colour(int index, bool foreground) {
  if (index < 0) return foreground ? kPalette[7] : kPalette[0];
  return kPalette[index & 15];
}

std::string DrawScreen(const e2e::Terminal& terminal) {
  std::ostringstream svg;
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << 80 * kCellWidth << "\" height=\""
      << 25 * kCellHeight << "\" font-family=\"DejaVu Sans Mono, monospace\" font-size=\"15\">\n";
  for (int row = 1; row <= 25; ++row) {
    // One rectangle for each run of cells with the same background.
    for (int column = 1; column <= 80;) {
      int bg = terminal.CellAt(column, row).bg;
      int run = 1;
      while (column + run <= 80 && terminal.CellAt(column + run, row).bg == bg) ++run;
      svg << "<rect x=\"" << (column - 1) * kCellWidth << "\" y=\"" << (row - 1) * kCellHeight
          << "\" width=\"" << run * kCellWidth << "\" height=\"" << kCellHeight << "\" fill=\""
          << Colour(bg, false) << "\"/>";
      column += run;
    }
    for (int column = 1; column <= 80; ++column) {
      e2e::Cell cell = terminal.CellAt(column, row);
      if (cell.ch != U' ') {
        svg << "<text x=\"" << (column - 1) * kCellWidth + kCellWidth / 2 << "\" y=\""
            << row * kCellHeight - 5 << "\" text-anchor=\"middle\" fill=\"" << Colour(cell.fg, true)
            << "\">" << Escaped(cell.ch) << "</text>";
      }
    }
    svg << "\n";
  }
  auto [column, row] = terminal.Cursor();
  svg << "<rect x=\"" << (column - 1) * kCellWidth << "\" y=\"" << row * kCellHeight - 3
      << "\" width=\"" << kCellWidth << "\" height=\"2\" fill=\"#ffffff\"/>\n</svg>\n";
  return svg.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: screen_svg OUT.svg PROGRAM [ARGS...]\n");
    return 2;
  }
  e2e::RunOptions options;
  options.program = argv[2];
  for (int i = 3; i < argc; ++i) options.args.emplace_back(argv[i]);
  options.env = testing_support::InTestLocale();
  e2e::Terminal terminal;
  if (!terminal.Start(options)) return 1;
  terminal.Settle(500);
  std::ofstream(argv[1], std::ios::binary) << DrawScreen(terminal);
  return 0;
}
