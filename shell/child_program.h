// A child program run from the menu: the console handed over to it while it
// runs, and taken back after, as an application does around a child.
#pragma once

#include <string_view>

#include "platform/process.h"

namespace mw {

ChildEnd RunChildProgram(std::string_view path, std::string_view tail);

}  // namespace mw
