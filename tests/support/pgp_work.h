// The decrypted output as the front writes it: a head of one line per block
// ("----- pgp: block N of M, line L: VERDICT", dashes to a fixed width),
// then each kept block's text between its two marks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace e2e {

struct Work {
  std::vector<std::string> head;  // "block N of M, line L: VERDICT", without its frame
  std::string body;               // the rest, as written
};

inline Work ReadWork(const std::string& text) {
  constexpr std::string_view kPrefix = "----- pgp: ";
  Work work;
  std::size_t at = 0;
  while (text.compare(at, kPrefix.size(), kPrefix) == 0) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) break;
    std::string line = text.substr(at + kPrefix.size(), end - at - kPrefix.size());
    // A block's start mark names the block alone; a head line its verdict too.
    if (line.find(": ") == std::string::npos) break;
    const std::size_t dashes = line.find_last_not_of('-');
    if (dashes == std::string::npos || line[dashes] != ' ') break;
    work.head.push_back(line.substr(0, dashes));
    at = end + 2;
  }
  work.body = text.substr(at);
  return work;
}

// The text of block `number` (from 1) between its marks, and the verdict its
// end mark gives; empty when the output holds no such block.
struct BlockText {
  std::string text;
  std::string verdict;
};

inline BlockText TextOfBlock(const std::string& output, int number) {
  const std::string start = "----- pgp: block " + std::to_string(number) + " of ";
  const std::string end = "----- pgp: end of block " + std::to_string(number) + ": ";
  const std::string body = ReadWork(output).body;
  std::size_t from = body.rfind(start, 0) == 0 ? 0 : body.find("\r\n" + start);
  if (from == std::string::npos) return {};
  if (from > 0) from += 2;
  const std::size_t text = body.find("\r\n", from);
  const std::size_t close = body.find("\r\n" + end, text);
  if (text == std::string::npos || close == std::string::npos) return {};
  const std::size_t verdict = close + 2 + end.size();
  return {body.substr(text + 2, close + 2 - (text + 2)),
          body.substr(verdict, body.find(" -----\r\n", verdict) - verdict)};
}

// The front's own lines among gpg's on its standard error.
inline std::vector<std::string> FrontLines(const std::string& err) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < err.size();) {
    std::size_t end = err.find('\n', at);
    if (end == std::string::npos) end = err.size();
    if (err.compare(at, 5, "pgp: ") == 0) lines.push_back(err.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

}  // namespace e2e
