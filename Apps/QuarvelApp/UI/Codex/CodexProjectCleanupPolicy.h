#pragma once

namespace quarvel {

class AppInfo;

// Whether the Codex inventory page opens the way into project clean-up.
struct CodexProjectCleanupPolicy {
  // The build-time switch QuarvelCodexProjectCleanupEnabled, read afresh on
  // each call; a missing key or a non-Bool counts as off.
  static bool enabled(const AppInfo& info);
};

}  // namespace quarvel
