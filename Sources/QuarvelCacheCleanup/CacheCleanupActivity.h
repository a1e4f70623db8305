#pragma once

#include <expected>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QuarvelCacheCleanup/CacheProvider.h"
#include "QuarvelSystem/OpenFileReader.h"
#include "QuarvelSystem/ProcessHolder.h"
#include "QuarvelTrash/CacheCleanupError.h"

namespace quarvel {

// What a clean check could not look into: processes of the user whose
// open files the kernel refused to show. They do not block.
struct CacheActivityCoverage {
  int protectedForeignReferences = 0;

  bool operator==(const CacheActivityCoverage&) const = default;
};

// Why a check refused, and for `inUse` the processes it found using the
// caches (the owner's processes that matched, and those holding a file
// there), at most five. Implicitly made from a bare reason, as a supplied
// check that names no process gives it.
struct CacheActivityRefusal {
  CacheActivityRefusal(CacheCleanupError why, std::vector<ProcessHolder> found = {})
      : reason(why), holders(std::move(found)) {}

  CacheCleanupError reason;
  std::vector<ProcessHolder> holders;

  bool operator==(const CacheActivityRefusal&) const = default;
  // The reason alone, as callers that name no process compare it.
  bool operator==(CacheCleanupError other) const { return reason == other; }
};

using CacheActivityResult = std::expected<CacheActivityCoverage, CacheActivityRefusal>;

// Whether the owner of a cache, or any process of the user, is using it.
// Conservative: whatever cannot be told within the limits is
// `activityUnknown`, which blocks just as `inUse` does.
class CacheCleanupActivity {
 public:
  CacheCleanupActivity() = delete;

  // Blocks while another check of this process runs; the reader's time limit
  // starts once this check holds the lock. The first finding decides; once
  // it is `inUse` the read goes on only to name more holders.
  static CacheActivityResult inspect(CacheProvider provider,
                                     const std::vector<std::string>& targets,
                                     const OpenFileReader& reader = OpenFileReader());

  // Whether an executable (a path, or a process's short name) is the owner's.
  static bool providerMatches(std::string_view executable, CacheProvider provider);

  // `activityUnknown` for the first missing or empty path, `inUse` for the
  // first owner executable, whichever comes first.
  static std::optional<CacheCleanupError> validateProviderPaths(
      const std::vector<std::optional<std::string>>& executables, CacheProvider provider);

  // Whether an open file's path is a target or lies inside one; targets
  // carry no trailing "/".
  static bool matches(std::string_view path, const std::vector<std::string>& targets,
                      const std::set<std::string>& targetSet);

  // Targets as `matches` compares them: without trailing slashes.
  static std::vector<std::string> normalizedTargets(const std::vector<std::string>& targets);

 private:
  static std::mutex& inspectionLock();
};

}  // namespace quarvel
