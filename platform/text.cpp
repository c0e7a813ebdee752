/*
 * Appends what fits, then the closing zero: at length 3 of 5, "abc" adds "ab" and gives false.
 */
#include "platform/text.h"

namespace mw {

bool AppendBytes(char* bytes, std::size_t& length, std::size_t capacity, std::string_view more) {
  // Needs `length` <= `capacity`, or the unsigned difference wraps to a huge room.
  std::size_t room = capacity - length;
  std::size_t count = more.size() < room ? more.size() : room;
  if (count > 0) std::memcpy(bytes + length, more.data(), count);
  length += count;
  bytes[length] = '\0';
  return count == more.size();
}

}  // namespace mw
