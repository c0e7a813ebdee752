// The main menu as one constant screen image.
#pragma once

#include "platform/console.h"

namespace mw {

inline constexpr int kUserIdColumn = 30;
inline constexpr int kUserIdRow = 15;
inline constexpr int kSelectColumn = 42;
inline constexpr int kSelectRow = 17;

struct ScreenImage {
  unsigned char bytes[kScreenImageBytes];
};

extern const ScreenImage kMenuScreen;

}  // namespace mw
