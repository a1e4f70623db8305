#include "QuarvelApplications/OriginAttribute.h"

#include <sys/xattr.h>

namespace quarvel {

std::optional<std::string> originAddress(int descriptor) {
  if (descriptor < 0) return std::nullopt;
  // Read from the descriptor, never by path: the item is the one the reading
  // opened without following a link.
  char value[8192];
  const ssize_t length = ::fgetxattr(descriptor, "user.xdg.origin.url", value, sizeof value);
  if (length <= 0) return std::nullopt;
  std::string address(value, static_cast<std::size_t>(length));
  // Some tools store the C string's terminator too.
  if (address.ends_with('\0')) address.pop_back();
  return address;
}

}  // namespace quarvel
