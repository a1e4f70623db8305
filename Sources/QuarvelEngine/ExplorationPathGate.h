#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "QuarvelEngine/LocationContext.h"

namespace quarvel {

// The path gate as one exploration asks it: the root through the gate itself,
// every entry with the user's temporary folder resolved once when the
// exploration starts instead of on every call, since the walk asks for every
// entry it meets.
class ExplorationPathGate {
 public:
  explicit ExplorationPathGate(const LocationContext& context);

  static bool allowsRoot(std::string_view path, const LocationContext& context);
  bool allows(std::string_view path) const;

 private:
  std::string home_;
  std::optional<std::string> temporaryFolder_;
};

}  // namespace quarvel
