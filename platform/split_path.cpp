#include <string_view>

#include "platform/file_system.h"

namespace mw {
namespace {

// "/" counts too: paths typed on this host use it, and DOS itself accepts it.
bool EndsDirectory(char c) {
  return c == '\\' || c == '/' || c == ':';
}

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

bool StartsWithDrive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' && ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z');
}

}  // namespace

void SplitPath(std::string_view path, SplitPathParts& parts) {
  std::size_t name_start = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (EndsDirectory(path[i])) name_start = i + 1;
  }
  std::string_view rest = Slice(path, name_start);
  std::size_t dot = rest.find('.');
  if (dot == std::string_view::npos) dot = rest.size();
  // The parts are DOS's fixed fields: cutting a longer part is the rule, not a loss.
  AssignHead(parts.directory, Slice(path, 0, name_start));
  AssignHead(parts.name, Slice(rest, 0, dot));
  AssignHead(parts.extension, Slice(rest, dot));
}

bool MakePathWhole(std::string_view path, Text<kTextMax>& whole) {
  Clear(whole);
  std::string_view rest = StartsWithDrive(path) ? Slice(path, 2) : path;
  if (path.empty() || (!rest.empty() && IsSeparator(rest.front()))) return Assign(whole, path);
  Text<kTextMax> here;
  if (!FindCurrentFolder(here)) return false;
  // "X:NAME" names X's own current folder: only the current drive's is known.
  if (rest.size() < path.size() && StartsWithDrive(View(here)) &&
      (here.bytes[0] | 0x20) != (path[0] | 0x20)) {
    return false;
  }
  return Assign(whole, View(here)) && Append(whole, rest);
}

}  // namespace mw
