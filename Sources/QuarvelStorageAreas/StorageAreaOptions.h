#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

namespace quarvel {

// The roots and budgets of one read. The fields keep what the caller set; the
// read applies the clamped values below.
struct StorageAreaOptions {
  StorageAreaOptions(std::filesystem::path home, std::filesystem::path temporaryRoot);

  std::filesystem::path home;
  // Read as "User temporary files"; every other root comes from home.
  std::filesystem::path temporaryRoot;
  bool temporaryCleanupOnly = false;
  bool cleanupCandidatesOnly = false;
  std::int64_t maxEntries = 80'000;
  std::int64_t maxRows = 250;
  std::int64_t maxProfiles = 64;
  double seconds = 10.0;
  std::set<std::string> runningBundleIDs;

  bool operator==(const StorageAreaOptions&) const = default;

  std::int64_t entryBudget() const;    // 1 through 250,000
  std::int64_t rowBudget() const;      // 1 through 500
  std::int64_t profileBudget() const;  // 1 through 128
  double secondsBudget() const;        // 0.01 through 30; NaN counts as 0.01
};

}  // namespace quarvel
