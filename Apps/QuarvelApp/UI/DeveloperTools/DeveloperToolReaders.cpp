/*
 * Fills the readers a caller left empty with the production ones, so that a category model can
 * call each member without testing it first.
 */
#include "UI/DeveloperTools/DeveloperToolReaders.h"

#include <unistd.h>

#include "Platform/UserLocations.h"
#include "QuarvelCacheCleanup/MavenCacheMarkers.h"
#include "QuarvelCacheCleanup/PythonInventory.h"
#include "QuarvelStorageAreas/StorageAreaInventory.h"
#include "QuarvelSystem/PlatformLocations.h"

namespace quarvel {

namespace {

// The categories list what is installed, not what runs, so no running
// applications are asked for. On the reading's worker: the temporary folder
// may still be answering.
StorageAreaOptions systemUserOptions() {
  // A home or temporary folder that is not known becomes an empty string.
  const UserLocations& user = UserLocations::current();
  return StorageAreaOptions(user.home.value_or(std::string()),
                            user.temporaryFolder().value_or(std::string()));
}

}  // namespace

// Works on a copy and keeps every member already set, so a test can replace one reader and leave
// the rest to production. Completing a completed set changes nothing.
DeveloperToolReaders DeveloperToolReaders::completed() const {
  DeveloperToolReaders readers = *this;
  if (!readers.inventory) {
    readers.inventory = [](const std::vector<PythonLocation>& locations, int entries,
                           double seconds) {
      return PythonInventory::scan(locations, entries, seconds);
    };
  }
  if (!readers.caches) {
    // The inventory object is made anew for each call, so readings share no state through it.
    readers.caches = [](StorageAreaKind kind, const StorageAreaOptions& options,
                        const DiagnosticCancellation& token) {
      return StorageAreaInventory().scan(kind, options, token);
    };
  }
  if (!readers.maven) {
    readers.maven = [](const std::string& home, int markers, int entries, double seconds) {
      return MavenCacheMarkers::scan(home, markers, entries, seconds);
    };
  }
  // The function is stored here, not called; the folders are looked up when a reading calls it.
  if (!readers.userOptions) readers.userOptions = systemUserOptions;
  if (!readers.demoOptions) {
    readers.demoOptions = [] { return StorageAreaModel::demoOptions(); };
  }
  return readers;
}

}  // namespace quarvel
