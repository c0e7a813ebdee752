#include "pgp/pgp_names.h"

namespace mw::pgp {
namespace {

bool IsDriveLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool HasDrive(std::string_view path) {
  return path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == ':';
}

// Where the name part of a host path begins.
std::size_t FindNameStart(std::string_view host_path) {
  std::size_t slash = host_path.rfind('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

// The length of the name without its extension; a leading dot starts no
// extension (".profile" is a name).
std::size_t MeasureStem(std::string_view name) {
  std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? name.size() : dot;
}

}  // namespace

bool ConvertDosPath(std::string_view dos, Text<kTextMax>& host) {
  if (HasDrive(dos)) dos.remove_prefix(2);
  if (!Assign(host, dos)) return false;
  for (std::size_t i = 0; i < host.length; ++i) {
    if (host.bytes[i] == '\\') host.bytes[i] = '/';
  }
  return true;
}

std::string_view TakeFileName(std::string_view host_path) {
  return host_path.substr(FindNameStart(host_path));
}

NameResult MakeOutputName(std::string_view host_path, OutputKind kind, Text<kTextMax>& output) {
  Clear(output);
  const std::size_t name_start = FindNameStart(host_path);
  const std::string_view name = host_path.substr(name_start);
  if (name.empty() || name == "." || name == "..") return NameResult::kNoName;
  const std::size_t stem = MeasureStem(name);
  if (kind == OutputKind::kPlain && stem == name.size()) return NameResult::kNoExtension;
  bool whole = Assign(output, host_path.substr(0, name_start + stem));
  if (kind == OutputKind::kArmored) whole = Append(output, ".asc") && whole;
  return whole ? NameResult::kOk : NameResult::kTooLong;
}

}  // namespace mw::pgp
