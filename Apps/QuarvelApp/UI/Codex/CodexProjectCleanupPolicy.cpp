/*
 * Asks the app's info whether project clean-up is switched on.
 */
#include "UI/Codex/CodexProjectCleanupPolicy.h"

#include "QuarvelAppInfo/AppInfo.h"

namespace quarvel {

bool CodexProjectCleanupPolicy::enabled(const AppInfo& info) {
  return info.isTrue("QuarvelCodexProjectCleanupEnabled");
}

}  // namespace quarvel
