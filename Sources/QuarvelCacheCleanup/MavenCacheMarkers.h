#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "QuarvelCacheCleanup/CacheCleanup.h"
#include "QuarvelCacheCleanup/CacheCleanupPolicy.h"
#include "QuarvelCacheCleanup/MavenCacheMarker.h"
#include "QuarvelCacheCleanup/MavenMarkerInventory.h"
#include "QuarvelCacheCleanup/MavenMarkerPlan.h"
#include "QuarvelTrash/CacheCleanupError.h"

namespace quarvel {

// The failed-download markers of the local Maven repository: small files
// whose names end in ".jar.lastUpdated" or ".pom.lastUpdated". The
// repository is only read here; nothing else in it is ever a candidate.
class MavenCacheMarkers {
 public:
  MavenCacheMarkers() = delete;

  static constexpr std::string_view repositoryFolder = ".m2/repository";
  static constexpr std::int64_t largestMarker = 65'536;
  static constexpr int deepestLevel = 12;  // levels below the repository
  static constexpr int mostMarkers = 2'000;
  static constexpr int mostEntries = 100'000;
  static constexpr double longestSeconds = 5.0;
  static constexpr double shortestSeconds = 0.01;

  // The repository folder of a home folder.
  static std::string repository(std::string_view home);

  // Not hidden, no "/", and one of the two endings (case-sensitive).
  static bool allowedName(std::string_view name);

  // A bounded walk of the repository through descriptors: no link anywhere,
  // never across a mount, 12 levels, hidden entries counted but not entered.
  // The limits are clamped to 1...2,000 markers, 1...100,000 entries and
  // 0.01...5 seconds. Never fails: what cannot be read is an omission.
  static MavenMarkerInventory scan(
      std::string_view home, int markerLimit = mostMarkers, int entryLimit = mostEntries,
      double seconds = longestSeconds,
      const CacheCleanupEnvironment& environment = CacheCleanupEnvironment());

  // Proves a found marker movable: in a subfolder of the repository, its
  // folders admitted by the policy, the file itself an owned single-link
  // regular file of at most 64 KiB, still exactly as the scan saw it.
  // `protected_` for a place or name outside the rule, `permissions` from the
  // folder checks, `changed` for everything the file's snapshot refuses or
  // that differs from the scan.
  static std::expected<MavenMarkerPlan, CacheCleanupError> validate(
      const MavenCacheMarker& marker, const CacheCleanupPolicy& policy);

  // The in-use check of the Java tools on every marker, then `validate` on
  // at most 2,000 of them within 5 seconds. Never fails: a refused check
  // leaves every marker unverified, a failing marker is only counted.
  static MavenMarkerPreparation prepare(
      const std::vector<MavenCacheMarker>& markers, const CacheCleanupPolicy& policy,
      const CacheActivityCheck& activity = {},
      const CacheCleanupEnvironment& environment = CacheCleanupEnvironment());
};

}  // namespace quarvel
