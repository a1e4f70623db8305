#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "QuarvelCacheCleanup/CacheCleanupBatchResult.h"
#include "QuarvelCacheCleanup/CacheCleanupPlan.h"
#include "QuarvelCacheCleanup/MavenMarkerPlan.h"
#include "QuarvelCore/DiagnosticCancellation.h"
#include "QuarvelLocalization/Localizer.h"
#include "UI/StorageAreas/StorageAreaModel.h"

namespace quarvel {

// The move of a reviewed clean-up selection of one storage-area model, kept
// by the window beside that model: the clean-up pages are rebuilt on every
// visit, while a running move, its stop control and its outcomes (which name
// items left in a staging folder) must outlive them. Main thread only; every
// change is announced with changed().
//
//   idle --execute--> preparing --first report--> moving --results--> done (idle)
//
// `stop` holds the running move's token; a stop cancels it, the running plan
// finishes and no further plan starts.
class CacheCleanupRun : public QObject {
  Q_OBJECT

 public:
  // The marker batch size the screens move with.
  static constexpr int markerConcurrency = 16;

  explicit CacheCleanupRun(StorageAreaModel& model, QObject* parent = nullptr);
  ~CacheCleanupRun() override;

  StorageAreaModel* model() const { return model_; }
  bool moving() const { return moving_; }
  // The last progress text; kept after the move ends.
  const QString& moveProgress() const { return moveProgress_; }
  // The running move's token; none when idle.
  const std::shared_ptr<DiagnosticCancellation>& stop() const { return stop_; }
  // The results of the last move, one per plan and then one per marker.
  const std::vector<CacheCleanupBatchResult>& outcomes() const { return outcomes_; }

  // Moves the model's reviewed plans whose row ids are in `selected`, and
  // its markers when `selected` holds "maven-markers", in the background;
  // texts in English or Spanish. Does nothing (false) while a move runs,
  // when nothing of the review is selected, or without a policy or review.
  // At the end the model gets the confirmed paths, its refresh comparison is
  // cleared, finished() is emitted (the page empties its selection) and the
  // model reads the same source again.
  bool execute(const std::set<std::string>& selected, bool english);
  // Cancels the running move's token; nothing when idle.
  void requestStop();

  // The file-style byte count of the plans' items and the markers' files.
  static std::string size(const std::vector<CacheCleanupPlan>& plans,
                          const std::vector<MavenMarkerPlan>& markers, const Localizer& sizes);

  static QString preparingText(bool english);
  static QString progressText(int done, int total, bool english);

  // Where a move's progress reports land on the main thread, each on its
  // own and possibly after the move's results: only a report of the very
  // move that `stop` holds changes the text.
  void report(const std::shared_ptr<DiagnosticCancellation>& token, int done, int total,
              bool english);

 signals:
  void changed();
  // A move has handed its results back.
  void finished();

 private:
  void handBack(const std::shared_ptr<DiagnosticCancellation>& token,
                const std::set<std::string>& confirmed,
                std::vector<CacheCleanupBatchResult> results);

  QPointer<StorageAreaModel> model_;
  bool moving_ = false;
  QString moveProgress_;
  std::shared_ptr<DiagnosticCancellation> stop_;
  std::vector<CacheCleanupBatchResult> outcomes_;
};

}  // namespace quarvel
