#include "QuarvelEngine/ExplorationPathGate.h"

#include "QuarvelEngine/AnalysisPathPolicy.h"
#include "QuarvelEngine/LocationDiscovery.h"

namespace quarvel {

ExplorationPathGate::ExplorationPathGate(const LocationContext& context)
    : home_(context.home),
      temporaryFolder_(LocationDiscovery::resolve(DiscoveryCategory::temporary, context)) {}

bool ExplorationPathGate::allowsRoot(std::string_view path, const LocationContext& context) {
  return AnalysisPathPolicy::allows(path, context);
}

bool ExplorationPathGate::allows(std::string_view path) const {
  return AnalysisPathPolicy::allows(path, home_, temporaryFolder_);
}

}  // namespace quarvel
