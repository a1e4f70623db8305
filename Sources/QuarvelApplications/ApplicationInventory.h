#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "QuarvelApplications/ApplicationInventoryOptions.h"
#include "QuarvelApplications/ApplicationInventoryResult.h"
#include "QuarvelSystem/MonotonicClock.h"
#include "QuarvelSystem/SystemResult.h"

namespace quarvel {

class DiagnosticCancellation;

// What a metadata service knows of one item: when it was last used and the
// addresses it was downloaded from.
struct ItemMetadata {
  std::optional<std::chrono::system_clock::time_point> lastUsed;
  std::vector<std::string> whereFroms;
};

// The side effects of a reading, injected so that tests can move the clocks,
// refuse a volume or answer for the metadata service.
struct ApplicationInventoryEnvironment {
  ApplicationInventoryEnvironment();

  MonotonicClock clock;
  std::function<std::chrono::system_clock::time_point()> wallClock;
  // Whether an open folder lies on a local volume (not network, not FUSE).
  std::function<SystemResult<bool>(int descriptor)> localVolume;
  // The metadata service asked when the options allow it. Linux has none:
  // empty, and every item reads as never used and of unknown origin.
  std::function<ItemMetadata(const std::string& path)> metadata;
};

// The read-only, bounded inventory of installed applications: app bundles,
// desktop entries, Flatpak exports, AppImages, Homebrew formulae and casks.
// It never follows a link out of where it may read, never crosses onto
// another device, reads no metadata file over 256 KiB, changes nothing, and
// stops at its limits of records, listed entries and time, counting what it
// left out. Debian's package database alone is larger: it is streamed, once
// per reading, within the same entry and time limits.
class ApplicationInventory {
 public:
  using LastUseReader =
      std::function<std::optional<std::chrono::system_clock::time_point>(const std::string& path)>;

  // A last-use reader, when given, replaces the metadata service's dates.
  explicit ApplicationInventory(LastUseReader lastUseReader = {},
                                ApplicationInventoryEnvironment environment = {});

  // Synchronous and never fails; polls the token. Not for the main thread.
  ApplicationInventoryResult scan(const ApplicationInventoryOptions& options,
                                  const DiagnosticCancellation& cancellation) const;

 private:
  LastUseReader lastUseReader_;
  ApplicationInventoryEnvironment environment_;
};

}  // namespace quarvel
