// PGP's naming of outputs.
#pragma once

#include <string_view>

#include "platform/text.h"

namespace mw::pgp {

enum class OutputKind : unsigned char {
  kArmored,  // the extension replaced by ".asc", or ".asc" added
  kPlain,    // the extension taken off
};

enum class NameResult : unsigned char {
  kOk,
  kNoName,       // the path ends in a separator
  kNoExtension,  // a plain output would be the input itself
  kTooLong,
};

// PGP's rule: the output lies in the input's folder, named as the input with
// its extension (from the last dot of the name on) replaced.
[[nodiscard]] NameResult MakeOutputName(std::string_view host_path, OutputKind kind,
                                        Text<kTextMax>& output);

// The name part of a host path, for the name gpg records in a message.
std::string_view TakeFileName(std::string_view host_path);

}  // namespace mw::pgp
