/*
 * Clamps the caller's raw limits when a read asks for them: a maxRows of 0 gives 1, and 9000 gives
 * 500.
 */
#include "QuarvelStorageAreas/StorageAreaOptions.h"

#include <algorithm>
#include <cmath>

namespace quarvel {

StorageAreaOptions::StorageAreaOptions(std::filesystem::path home,
                                       std::filesystem::path temporaryRoot)
    : home(std::move(home)), temporaryRoot(std::move(temporaryRoot)) {}

std::int64_t StorageAreaOptions::entryBudget() const {
  return std::clamp<std::int64_t>(maxEntries, 1, 250'000);
}

std::int64_t StorageAreaOptions::rowBudget() const {
  return std::clamp<std::int64_t>(maxRows, 1, 500);
}

std::int64_t StorageAreaOptions::profileBudget() const {
  return std::clamp<std::int64_t>(maxProfiles, 1, 128);
}

double StorageAreaOptions::secondsBudget() const {
  // Comparisons with NaN are false, so std::clamp would hand it back unchanged and the deadline
  // would be computed from it.
  if (std::isnan(seconds)) return 0.01;
  return std::clamp(seconds, 0.01, 30.0);
}

}  // namespace quarvel
