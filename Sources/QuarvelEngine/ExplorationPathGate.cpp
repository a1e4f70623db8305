/*
 * Puts the path policy's question for one exploration, keeping the home and the resolved temporary
 * folder so that entry checks need no location context.
 */
#include "QuarvelEngine/ExplorationPathGate.h"

#include <algorithm>

#include "QuarvelEngine/AnalysisPathPolicy.h"
#include "QuarvelEngine/LocationDiscovery.h"
#include "QuarvelSystem/PathText.h"

namespace quarvel {

// Pieces equal to "." add no depth; counting them would make readsPath() stop asking the policy
// too early.
ExplorationPathGate::ExplorationPathGate(const LocationContext& context, std::string_view root)
    : home_(context.home),
      temporaryFolder_(LocationDiscovery::resolve(DiscoveryCategory::temporary, context)),
      rootPieces_(static_cast<std::size_t>(
          std::ranges::count_if(pathPieces(root), [](std::string_view p) { return p != "."; }))) {}

bool ExplorationPathGate::allowsRoot(std::string_view path, const LocationContext& context) {
  return AnalysisPathPolicy::allows(path, context);
}

bool ExplorationPathGate::allowsPath(std::string_view path) const {
  return AnalysisPathPolicy::allows(path, home_, temporaryFolder_);
}

}  // namespace quarvel
