// The seam between the portable marking of a file's time (file_stamp.cpp)
// and each host's file system, which only sets it. Private to platform/.
#pragma once

#include <string_view>

namespace mw {

// Filled by the host: gives the file `name` (not followed if a link) the
// modification time `seconds`, in the same count StampFile gives, with no
// fraction; true when it took.
[[nodiscard]] bool SetModifiedSeconds(std::string_view name, long long seconds);

}  // namespace mw
