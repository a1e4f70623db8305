#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "QuarvelEngine/LocationContext.h"

namespace quarvel {

// Proves that a folder, or one folder or file directly inside it, can be
// reached from "/" without passing through a symbolic link, that the child
// lies on the root's own mount, and that the path gate allows it. The proof
// holds for the moment of the call only: whoever acts on the path later
// checks again right before acting. Every failure gives no value; the caller
// picks the message.
struct FolderInspection {
  // The root as given when no child is named; otherwise the root with the
  // child appended, which must be a folder on the root's own mount.
  static std::optional<std::string> validated(std::string_view root,
                                              std::optional<std::string_view> child,
                                              const LocationContext& context);

  // The root with the name appended, when that entry is a regular file on the
  // root's own mount. Hidden names are refused.
  static std::optional<std::string> validatedFile(std::string_view root, std::string_view name,
                                                  const LocationContext& context);
};

}  // namespace quarvel
