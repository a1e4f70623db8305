#pragma once

#include <QWidget>

#include <vector>

#include "QuarvelCacheCleanup/CacheCleanupBatchResult.h"
#include "UI/CacheCleanup/CleanupScreenRules.h"
#include "UI/Shell/CleaningCategory.h"

namespace quarvel {

class DisclosureGroup;

// What a move did: how many items reached the Trash, how many were not
// moved or are still pending, the first failure, and every original path
// and staging folder the user may need to recover something by hand.
class CleanupOutcomeView : public QWidget {
  Q_OBJECT

 public:
  CleanupOutcomeView(bool english, CleaningCategory category,
                     const std::vector<CacheCleanupBatchResult>& results,
                     QWidget* parent = nullptr);

  const cleanup_screen::OutcomeCounts& counts() const { return counts_; }
  DisclosureGroup* recoveryGroup() const { return recovery_; }

 private:
  cleanup_screen::OutcomeCounts counts_;
  DisclosureGroup* recovery_;
};

}  // namespace quarvel
