#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "QuarvelTrash/TrashReviewSwitches.h"

namespace quarvel {

// The app's Info.plist: build-time switches and bundle fields, compiled into
// the app and the probe alike so both read the same switches. Values are read
// by type, so a key holding a text where a Bool is expected reads as off, and
// the other way round. Qt-free.
class AppInfo {
 public:
  static constexpr std::string_view localValidationKey = "QuarvelLocalValidation";
  static constexpr std::string_view bundleVersionKey = "CFBundleVersion";

  // An Info.plist without keys.
  AppInfo() = default;

  // The Info.plist compiled into this binary, parsed once.
  static const AppInfo& main();

  // Parses an XML or binary property list. Anything that is not a
  // dictionary gives an Info.plist without keys.
  static AppInfo fromPropertyList(std::string_view bytes);

  // True only when the key holds the Bool true.
  bool isTrue(std::string_view key) const;
  // The key's value when it is a text.
  std::optional<std::string> text(std::string_view key) const;

  bool localValidation() const { return isTrue(localValidationKey); }

  // The five switches that decide where a Trash review may act.
  TrashReviewSwitches trashReviewSwitches() const;

 private:
  struct Other {};
  using Value = std::variant<Other, bool, std::string>;
  std::map<std::string, Value, std::less<>> values_;
};

}  // namespace quarvel
