#pragma once

namespace quarvel {

class AppInfo;

// Whether Trash review is offered for folders of the user's own home.
struct PersonalTrashPolicy {
  // The direct clean-up switch, or a local test build that also switches
  // personal Trash review on; a missing key or a non-Bool counts as off.
  static bool enabled(const AppInfo& info);
};

}  // namespace quarvel
