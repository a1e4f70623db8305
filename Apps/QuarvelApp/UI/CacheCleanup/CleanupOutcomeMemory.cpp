/*
 * Decides whether outcomes show by comparing the number of finished moves with the number noted at
 * put-away, so the next finished move brings them back without a reset.
 */
#include "UI/CacheCleanup/CleanupOutcomeMemory.h"

#include "UI/CacheCleanup/CacheCleanupRun.h"

namespace quarvel {

CleanupOutcomeMemory::CleanupOutcomeMemory(CacheCleanupRun& run) : QObject(&run), run_(run) {
  setObjectName(QStringLiteral("cleanupOutcomeMemory"));
  connect(&run, &CacheCleanupRun::finished, this, [this] { ++moves_; });
}

CleanupOutcomeMemory& CleanupOutcomeMemory::of(CacheCleanupRun& run) {
  auto* found = run.findChild<CleanupOutcomeMemory*>(QString(), Qt::FindDirectChildrenOnly);
  return found != nullptr ? *found : *new CleanupOutcomeMemory(run);
}

const std::vector<CacheCleanupBatchResult>& CleanupOutcomeMemory::shown() const {
  static const std::vector<CacheCleanupBatchResult> none;
  // Put away at count 2, nothing shows until the count reaches 3. An unset putAwayAt_ equals no
  // count.
  return putAwayAt_ == moves_ ? none : run_.outcomes();
}

void CleanupOutcomeMemory::putAway() {
  putAwayAt_ = moves_;
}

}  // namespace quarvel
