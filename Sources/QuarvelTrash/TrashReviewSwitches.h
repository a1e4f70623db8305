#pragma once

#include <optional>
#include <string>

namespace quarvel {

// The build switches that decide where a Trash review may act, as the app
// read them from its Info.plist. A key that is missing or of another type is
// false (a switch) or absent (a text).
struct TrashReviewSwitches {
  bool directCleanupEnabled = false;                         // QuarvelDirectCleanupEnabled
  bool localValidation = false;                              // QuarvelLocalValidation
  bool personalTrashEnabled = false;                         // QuarvelPersonalTrashEnabled
  std::optional<std::string> trashDemoRoot = std::nullopt;   // QuarvelTrashDemoRoot
  std::optional<std::string> trashDemoToken = std::nullopt;  // QuarvelTrashDemoToken

  bool operator==(const TrashReviewSwitches&) const = default;
};

}  // namespace quarvel
