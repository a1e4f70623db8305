#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuarvelCacheCleanup/CacheProvider.h"
#include "QuarvelEngine/FileIdentity.h"
#include "QuarvelStorageAreas/StorageAreaKind.h"
#include "QuarvelStorageAreas/StorageAreaRow.h"
#include "QuarvelSystem/PlatformLocations.h"
#include "QuarvelSystem/SystemResult.h"
#include "QuarvelTrash/CacheCleanupError.h"

namespace quarvel {

// The build-time switches of the local validation build that the sandbox
// policy reads; the app fills them from its compiled-in Info.plist.
struct CacheCleanupDemoSwitches {
  bool localValidation = false;
  std::optional<std::string> root;   // QuarvelStorageDemoRoot
  std::optional<std::string> token;  // QuarvelStorageDemoToken
};

// Where clean-up may act: the short allow-list of regenerable caches resolved
// under one home folder, and whether that home is the validation sandbox.
struct CacheCleanupPolicy {
  std::string home;
  bool isDemo = false;
  // The pip cache folder, and each browser's base folders (one per root the
  // browser keeps profiles under), from the platform's location table.
  std::string pipCache;
  std::vector<std::string> chromeFolders;
  std::vector<std::string> braveFolders;
  // Whether an open folder lies on a local volume; injected by tests that
  // need a remote one.
  std::function<SystemResult<bool>(int)> localVolume;

  // The policy of a home folder as the location table resolves it.
  static CacheCleanupPolicy forLocations(const PlatformLocations& locations, bool isDemo = false);

  // The sandbox policy of a local validation build: only when the switches
  // are on, the root is the "Demo/Storage" folder beside the app (the parent
  // of the executable's folder) and its marker file holds exactly the token.
  static std::optional<CacheCleanupPolicy> demo(const CacheCleanupDemoSwitches& switches,
                                                std::string_view executablePath);

  // The allow-list test: the owner of the cache a measured row names, or
  // `protected_`. Reads only the row's path; touches no file.
  std::expected<CacheProvider, CacheCleanupError> provider(const StorageAreaRow& row,
                                                           StorageAreaKind kind) const;

  // The admission check of a folder about to serve as a root or parent:
  // reached without links, owned by this user, not group- or other-writable,
  // neither immutable nor append-only, local and writable. Its identity, or
  // `permissions` whatever the failing step.
  std::expected<FileIdentity, CacheCleanupError> validate(const std::string& folder) const;
};

}  // namespace quarvel
