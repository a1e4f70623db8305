#pragma once

#include <QWidget>

#include <functional>

#include "QuarvelCacheCleanup/CacheCleanupBatchPlan.h"
#include "QuarvelLocalization/Localizer.h"

class QLabel;
class QPushButton;

namespace quarvel {

class DisclosureGroup;

// The review step of a prepared clean-up batch: exactly what would move to
// the Trash, what is blocked and why, and what the move does and does not
// do. It moves nothing itself: the move button calls `confirm`, the back
// button (and Escape) `cancel`; while the host executes the batch (`busy`)
// both are dead and the content stays.
class CacheCleanupBatchReviewView : public QWidget {
  Q_OBJECT

 public:
  // `sizes` writes the file-style byte counts.
  CacheCleanupBatchReviewView(bool english, CacheCleanupBatchPlan batch, bool busy,
                              std::function<void()> confirm, std::function<void()> cancel,
                              Localizer sizes, QWidget* parent = nullptr);

  const CacheCleanupBatchPlan& batch() const { return batch_; }
  bool busy() const { return busy_; }
  void setBusy(bool busy);

  QPushButton* backButton() const { return back_; }
  // None when no plan is ready.
  QPushButton* moveButton() const { return move_; }
  // None while no plan saw hidden references.
  DisclosureGroup* coverageGroup() const { return coverage_; }

 private:
  QWidget* makePlanPanel(const CacheCleanupPlan& plan, QWidget* parent) const;
  QWidget* makeBlockEntry(const CacheCleanupBlock& block, QWidget* parent) const;

  bool english_;
  CacheCleanupBatchPlan batch_;
  bool busy_;
  std::function<void()> confirm_;
  std::function<void()> cancel_;
  Localizer sizes_;

  QPushButton* back_ = nullptr;
  QPushButton* move_ = nullptr;
  DisclosureGroup* coverage_ = nullptr;
};

}  // namespace quarvel
