#pragma once

#include <chrono>
#include <expected>
#include <vector>

#include "QuarvelBackup/BackupError.h"
#include "QuarvelSystem/MonotonicClock.h"
#include "UI/Modules/MetadataFootprint.h"
#include "UI/Modules/RecognizedLocation.h"

namespace quarvel {

// The read-only measurement behind the assisted metadata page: a walk of one
// recognised location that reads names and status records only, follows no
// link, stays on the root's device and stops at an entry budget, 16 levels
// below the root or 2 seconds of monotonic time, whichever comes first.
struct AssistedMetadata {
  static constexpr int deepestLevel = 16;
  static constexpr std::chrono::milliseconds timeBudget{2000};
  static constexpr int pageBudget = 10000;  // entries, as the page asks

  // Refuses a location that `allowed` does not hold with the same id and path
  // (`invalid`), a root that cannot be opened as a folder with no link
  // anywhere in its path or that is not on a local volume (`destination`),
  // and one whose status cannot be read (`io`). A folder on the way whose
  // entries cannot be listed at all is `io`; a byte sum beyond the signed
  // 64-bit range is `unsupported`. Everything else passed over is counted in
  // `skipped`.
  static std::expected<MetadataFootprint, BackupError> measure(
      const RecognizedLocation& location, const std::vector<RecognizedLocation>& allowed,
      int budget, const MonotonicClock& clock = systemMonotonicClock());
};

}  // namespace quarvel
