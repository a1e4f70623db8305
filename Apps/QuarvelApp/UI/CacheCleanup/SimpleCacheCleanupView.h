#pragma once

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QuarvelCacheCleanup/CacheCleanupBatchResult.h"
#include "QuarvelCore/Uuid.h"
#include "QuarvelLocalization/Localizer.h"
#include "UI/CacheCleanup/CleanupScreenRules.h"
#include "UI/Shell/CleaningCategory.h"
#include "UI/Shell/ModulePresentation.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace quarvel {

class CacheCleanupRun;
class CleanupFindingsView;
class CleanupOutcomeView;
class DisclosureGroup;
class ScanSourcePicker;
class StorageAreaModel;

// The clean-up page of a cache category: the user reads the category, keeps
// some of the ready items, confirms once, follows or stops the move and
// reads its outcome. It reads and moves nothing itself: the storage-area
// model reads and reviews, the window's run of that model moves, and both
// outlive the page. Every control follows one state table
// (cleanup_screen::controls). Leaving the page cancels a running read,
// never a running move.
class SimpleCacheCleanupView : public QWidget {
  Q_OBJECT

 public:
  // `extraDetails` (may be null) goes into the details section after the
  // category text; `sizes` writes the file-style byte counts.
  SimpleCacheCleanupView(bool english, CacheCleanupRun& run, CleaningCategory category,
                         QWidget* extraDetails = nullptr, QWidget* parent = nullptr);
  SimpleCacheCleanupView(bool english, CacheCleanupRun& run, CleaningCategory category,
                         QWidget* extraDetails, Localizer sizes, QWidget* parent = nullptr);
  ~SimpleCacheCleanupView() override;

  const std::set<std::string>& selected() const { return selected_; }
  cleanup_screen::ScreenControls controls() const;
  // Whether part of the read or of its check is missing.
  bool incomplete() const;
  std::vector<std::string> readyIDs() const;

  QPushButton* analyzeButton() const { return analyze_; }
  QPushButton* cancelButton() const { return cancel_; }
  // None unless the model has a sandbox.
  ScanSourcePicker* sourcePicker() const { return source_; }
  // None unless a move runs.
  QPushButton* stopButton() const { return stop_; }
  // None unless the findings are shown.
  CleanupFindingsView* findings() const { return findings_; }
  // None while there are no outcomes.
  CleanupOutcomeView* outcome() const { return outcome_; }
  DisclosureGroup* details() const { return details_; }
  // The open confirmation, if any.
  QDialog* confirmation() const { return confirmation_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QWidget* makeHeader(QWidget* parent);
  QWidget* makeDetails(QWidget* extraDetails, QWidget* parent);

  void modelChanged();
  void refresh();
  void applyDefaultSelection();
  void rebuildStatus(const cleanup_screen::ScreenControls& controls);
  void rebuildOutcome();
  void rebuildDetails();
  void toggle(const QString& id, bool on);
  void confirm();
  void reportMoving();
  void leave();

  bool english_;
  CleaningCategory category_;
  QPointer<CacheCleanupRun> run_;
  QPointer<StorageAreaModel> model_;
  Localizer sizes_;

  std::set<std::string> selected_;
  // What the default selection last saw.
  std::optional<std::vector<std::string>> seenReady_;
  std::optional<Uuid> seenReview_;
  bool seenAnyReview_ = false;

  // Counts the model's announcements; the parts built from the model are
  // rebuilt when it moves on.
  std::uint64_t modelRevision_ = 0;
  std::optional<std::uint64_t> statusRevision_;
  cleanup_screen::StatusArea shownStatus_ = cleanup_screen::StatusArea::nothing;
  bool shownFindings_ = false;
  std::optional<std::uint64_t> detailsRevision_;
  std::optional<std::vector<CacheCleanupBatchResult>> shownOutcomes_;

  std::optional<ModulePresentation> presentation_;
  std::optional<bool> reportedMoving_;

  QScrollArea* area_ = nullptr;
  QPushButton* analyze_ = nullptr;
  QPushButton* cancel_ = nullptr;
  ScanSourcePicker* source_ = nullptr;
  QWidget* demoNote_ = nullptr;
  QWidget* status_ = nullptr;
  QVBoxLayout* statusColumn_ = nullptr;
  QLabel* moveLabel_ = nullptr;
  QPushButton* stop_ = nullptr;
  QLabel* markerCaption_ = nullptr;
  CleanupFindingsView* findings_ = nullptr;
  QWidget* outcomeBox_ = nullptr;
  CleanupOutcomeView* outcome_ = nullptr;
  DisclosureGroup* details_ = nullptr;
  QVBoxLayout* readColumn_ = nullptr;
  QPointer<QDialog> confirmation_;
};

}  // namespace quarvel
