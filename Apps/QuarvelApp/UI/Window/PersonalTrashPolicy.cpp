/*
 * The first flag is enough alone; the second counts only together with localValidation().
 */
#include "UI/Window/PersonalTrashPolicy.h"

#include "App/AppInfo.h"

namespace quarvel {

bool PersonalTrashPolicy::enabled(const AppInfo& info) {
  if (info.isTrue("QuarvelDirectCleanupEnabled")) return true;
  return info.localValidation() && info.isTrue("QuarvelPersonalTrashEnabled");
}

}  // namespace quarvel
