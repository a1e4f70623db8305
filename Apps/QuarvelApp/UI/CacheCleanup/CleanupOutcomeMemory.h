#pragma once

#include <QObject>

#include <cstdint>
#include <optional>
#include <vector>

#include "QuarvelCacheCleanup/CacheCleanupBatchResult.h"

namespace quarvel {

class CacheCleanupRun;

// Whether the outcomes of a run's last move are still shown: Analyze and a
// source switch put them away until the next move hands back new ones. It
// sits on the run, so that the choice outlives the page as the outcomes do.
class CleanupOutcomeMemory : public QObject {
  Q_OBJECT

 public:
  // The run's memory, made on first use.
  static CleanupOutcomeMemory& of(CacheCleanupRun& run);

  // The run's outcomes, or none once put away.
  const std::vector<CacheCleanupBatchResult>& shown() const;
  void putAway();

 private:
  explicit CleanupOutcomeMemory(CacheCleanupRun& run);

  CacheCleanupRun& run_;
  std::uint64_t moves_ = 0;  // moves handed back since the memory was made
  std::optional<std::uint64_t> putAwayAt_;
};

}  // namespace quarvel
