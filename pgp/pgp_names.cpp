#include "pgp/pgp_names.h"

namespace mw::pgp {
namespace {

// Where the name part of a host path begins; a Windows path keeps its
// backslashes and drive.
std::size_t FindNameStart(std::string_view host_path) {
  std::size_t separator = host_path.find_last_of("/\\:");
  return separator == std::string_view::npos ? 0 : separator + 1;
}

// The length of the name without its extension; a leading dot starts no
// extension (".profile" is a name).
std::size_t MeasureStem(std::string_view name) {
  std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? name.size() : dot;
}

// The armored file is named as mailwax names it when it looks for it: the
// name up to its first dot, at most eight characters, as a DOS name is.
constexpr std::size_t kDosNameMax = 8;

std::size_t MeasureDosStem(std::string_view name) {
  std::size_t stem = name.find('.');
  if (stem == std::string_view::npos) stem = name.size();
  return stem < kDosNameMax ? stem : kDosNameMax;
}

}  // namespace

std::string_view TakeFileName(std::string_view host_path) {
  return Slice(host_path, FindNameStart(host_path));
}

NameResult MakeOutputName(std::string_view host_path, OutputKind kind, Text<kTextMax>& output) {
  Clear(output);
  const std::size_t name_start = FindNameStart(host_path);
  const std::string_view name = Slice(host_path, name_start);
  if (name.empty() || name == "." || name == "..") return NameResult::kNoName;
  const std::size_t stem = kind == OutputKind::kArmored ? MeasureDosStem(name) : MeasureStem(name);
  if (kind == OutputKind::kPlain && stem == name.size()) return NameResult::kNoExtension;
  bool whole = Assign(output, Slice(host_path, 0, name_start + stem));
  if (kind == OutputKind::kArmored) whole = Append(output, ".asc") && whole;
  return whole ? NameResult::kOk : NameResult::kTooLong;
}

}  // namespace mw::pgp
