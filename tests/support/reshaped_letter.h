// A letter's lines through the quote reshaper as mailwax-mm's copier takes
// them: a line that opens a block is reshaped only where the lines after it
// close the block.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mm/quote_reshaper.h"

namespace testing_support {

struct ReshapedLetter {
  std::vector<std::string> lines;
  bool kept_within = true;  // no line was to be kept from past its end
};

inline ReshapedLetter ReshapeLetter(const std::vector<std::string>& lines,
                                    const mw::mm::LineWitness* witness = nullptr) {
  mw::mm::QuoteShape shape;
  shape.witness = witness;
  ReshapedLetter out;
  for (std::size_t at = 0; at < lines.size(); ++at) {
    const std::string& line = lines[at];
    mw::mm::QuoteShape probe;
    bool closes = !mw::mm::StartsBlock(shape, line, probe);
    for (std::size_t ahead = at + 1; !closes && ahead < lines.size(); ++ahead) {
      closes = mw::mm::ClosesBlock(probe, lines[ahead]);
    }
    mw::mm::ShapedLine shaped;
    if (closes) shaped = mw::mm::ReshapeLine(shape, line);
    if (shaped.keep_from > line.size()) {
      out.kept_within = false;
      shaped.keep_from = line.size();
    }
    out.lines.push_back(std::string(mw::View(shaped.prefix)) + line.substr(shaped.keep_from));
  }
  return out;
}

// A witness that holds the lines of a set: the letter MultiMail quoted.
struct SetWitness {
  std::set<std::string> lines;
  mw::mm::LineWitness witness{
      this, [](void* context, std::string_view line) {
        return static_cast<SetWitness*>(context)->lines.count(std::string(line)) > 0;
      }};
  SetWitness() = default;
  explicit SetWitness(std::set<std::string> held) : lines(std::move(held)) {}
  SetWitness(const SetWitness&) = delete;
  SetWitness& operator=(const SetWitness&) = delete;
};

}  // namespace testing_support
