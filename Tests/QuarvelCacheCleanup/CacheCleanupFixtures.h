#pragma once

// A home folder of the test's own with the platform's cache layout, the
// rows a measurement of it would give, and its data folder's Trash.

#include <sys/stat.h>
#include <unistd.h>

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "QuarvelCacheCleanup/CacheCleanup.h"
#include "Support/TemporaryFolder.h"
#include "Support/UnguardedScope.h"

namespace quarvel::testing {

inline const CacheActivityCheck idle =
    [](CacheProvider, const std::vector<std::string>&) -> std::expected<void, CacheCleanupError> {
  return {};
};

struct CacheHome {
  explicit CacheHome(TemporaryFolder::Access access = TemporaryFolder::Access::owner)
      : folder(access) {}
  // A home in a folder of the caller's, for a user who owns that folder.
  explicit CacheHome(const std::string& base) : folder(base, TemporaryFolder::Access::owner) {}

  TemporaryFolder folder;
  CacheCleanupPolicy policy = CacheCleanupPolicy::forLocations(
      PlatformLocations::forLinux(folder.path().string(), {}, ::geteuid()));

  std::string home() const { return folder.path().string(); }
  std::string pip() const { return policy.pipCache; }
  std::string chrome(const std::string& profile, const std::string& cache = "Cache") const {
    return policy.chromeFolders.front() + "/" + profile + "/" + cache;
  }
  std::string brave(const std::string& profile, const std::string& cache = "Cache") const {
    return policy.braveFolders.front() + "/" + profile + "/" + cache;
  }
  // The folder that holds files/ and info/.
  std::string trash() const { return home() + "/.local/share/Trash"; }
  // The move journal, in the home's data folder as the app keeps it.
  std::string moves() const { return home() + "/.local/share/Quarvel/Moves"; }

  std::string relative(const std::string& path) const {
    return path.substr(folder.path().string().size() + 1);
  }
  std::string make(const std::string& path) const {
    return folder.folder(relative(path), 0700).string();
  }
  void file(const std::string& path, std::string_view content = "x") const {
    folder.file(relative(path), content, 0600);
  }

  // The row a complete measurement of the folder would give.
  StorageAreaRow row(const std::string& path) const {
    const UnguardedScope fixture("test fixture");
    StorageAreaRow row;
    row.id = row.path = path;
    row.name = path.substr(path.rfind('/') + 1);
    row.state = StorageReadState::complete;
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0) {
      const auto identity = FileIdentity::of(status);
      row.observedIdentity = std::to_string(identity.device) + ":" + std::to_string(identity.inode);
    }
    return row;
  }

  std::expected<CacheCleanupPlan, CacheCleanupError> prepare(
      const std::string& path, StorageAreaKind kind = StorageAreaKind::python,
      const CacheCleanupEnvironment& environment = {}) const {
    return CacheCleanup::prepare(row(path), kind, policy, idle, environment);
  }
};

}  // namespace quarvel::testing
