#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "QuarvelLocalization/Localizer.h"
#include "QuarvelStorageAreas/StorageAreaReport.h"
#include "QuarvelStorageAreas/StorageAreaRow.h"
#include "UI/Shell/CleaningCategory.h"
#include "UI/Shell/ModulePresentation.h"
#include "UI/StorageAreas/StorageAreaModel.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace quarvel {

class StorageAreaRowCard;

// How the screen writes sizes and the reading's time.
struct StorageAreaFormats {
  // The file-style byte counts, in the system's own locale whatever the
  // screen's language.
  Localizer sizes;
  // Of the reading's time ("Europe/Madrid").
  std::string timeZone;

  // This computer's locale and time zone.
  static StorageAreaFormats system();
};

// The read-only inventory of the user's Trash: the user starts a bounded
// read, follows or cancels it, or reads the storage test sandbox; then sees
// the observed total, the rows with a detail panel and the coverage of the
// read. Nothing here moves or deletes anything, and opening it reads
// nothing. It follows the model's changes; leaving it while a read runs
// cancels that read. Shown outside a page host it has a close button.
class StorageAreaScreen : public QWidget {
  Q_OBJECT

 public:
  StorageAreaScreen(bool english, CleaningCategory category, StorageAreaModel& model,
                    StorageAreaFormats formats, QWidget* parent = nullptr);
  ~StorageAreaScreen() override;

  // The scope sentence of the Trash.
  static QString scope(bool english);

  // Puts `guide` on top of the page, above the inventory, and takes its
  // ownership. The guide carries the category's title, so the inventory's
  // own heading steps back to its subtitle.
  void setGuide(QWidget* guide);
  QWidget* guide() const { return guide_; }
  // Puts `block` at the end of the page, below the inventory and its footer,
  // and takes its ownership.
  void addBelow(QWidget* block);
  // A line at the very top of the page, above the guide.
  void addAtTop(QWidget* line);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QWidget* makeHeader();
  QWidget* makeEmptyState();
  QWidget* makeFooter();

  // Redraws what the model's state decides.
  void refresh();
  void rebuildResults(const StorageAreaReport& report);
  QWidget* makeSummary(const StorageAreaReport& report);
  QWidget* makeRows(const StorageAreaReport& report);
  QWidget* makeCoverage(const StorageAreaReport& report);
  void showSelection();
  void leave();

  const bool english_;
  const CleaningCategory category_;
  QPointer<StorageAreaModel> model_;
  const StorageAreaFormats formats_;
  std::optional<ModulePresentation> presentation_;

  QVBoxLayout* pageColumn_;
  QWidget* heading_ = nullptr;
  QWidget* guide_ = nullptr;
  QPushButton* tryDemo_;
  QPushButton* analyze_;
  QPushButton* cancel_;
  QWidget* waitingNotice_;
  QLabel* interruptionNotice_;
  QWidget* demoNote_;
  QWidget* progress_;
  QWidget* emptyState_;
  QWidget* filler_;
  QWidget* closeRow_;
  QWidget* resultsHost_;
  QVBoxLayout* resultsSlot_;

  // What the results show, so a change of selection alone keeps them.
  std::optional<StorageAreaReport> shownReport_;
  QWidget* results_ = nullptr;
  std::vector<StorageAreaRowCard*> cards_;
  QScrollArea* detailArea_ = nullptr;
  std::optional<StorageAreaRow> shownSelection_;
  bool coverageExpanded_ = false;
};

}  // namespace quarvel
