/*
 * Hands the context's home, environment and user to the platform table and keeps only the
 * temporary entry.
 */
#include "QuarvelDiagnostics/UserTemporaryFolder.h"

#include "QuarvelSystem/PlatformLocations.h"

namespace quarvel {

std::optional<std::string> UserTemporaryFolder::current(const LocationContext& context) {
  return PlatformLocations::current(context.home, context.environment, context.user).temporary;
}

}  // namespace quarvel
