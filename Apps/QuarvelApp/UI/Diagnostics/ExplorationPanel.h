#pragma once

#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <memory>
#include <optional>

#include "QuarvelEngine/FolderScanProgress.h"
#include "QuarvelLocalization/Localizer.h"
#include "QuarvelTrash/TrashAdvancedOptions.h"
#include "UI/Diagnostics/ExplorationTrashGroup.h"

class QVBoxLayout;

namespace quarvel {

class DisclosureGroup;
class ExploredEntryRow;

// The picking of explored entries for a Trash review, as the panel draws it.
struct TrashPickingPanelState {
  bool scopeExists = false;          // toggles and select-all are shown
  bool supportsTrashReview = false;  // the Trash group is shown
  bool canSelect = false;
  QSet<QString> selected;
  QSet<QString> shown;  // the pickable names on screen
  TrashAdvancedOptions options;
  bool preparing = false;
  bool backupDestinationSaved = false;
  QString failure;  // the last preparation's failure; empty when none
};

// What the exploration panel draws: the model's switches and progress, and
// the window's page of the folder's files.
struct ExplorationPanelState {
  bool exploreLargeFolders = false;
  bool excludeDependencies = false;
  bool busy = false;
  std::optional<FolderScanProgress> progress;
  std::size_t directFilePage = 0;
  TrashPickingPanelState trash;
  // An interrupted move listed here was dealt with since: read again.
  bool recoveryOutOfDate = false;
};

// The files reading's large-folder block: the switches, the live progress,
// what the walk covered, the largest subfolders, the files of the folder in
// pages of 50, and the staging folders left by interrupted Trash operations.
// It only asks: the page changes the switches, the page index and reveals.
class ExplorationPanel : public QWidget {
  Q_OBJECT

 public:
  explicit ExplorationPanel(QWidget* parent = nullptr);
  ~ExplorationPanel() override;

  // Draws the state. While the panel's structure stays the same (its blocks,
  // the Trash picking and the language), the figures, the listed entries and
  // what the busy state turns off change in the widgets it already has, a
  // row added for each entry more: a walk's progress and its end make no
  // widget again. Otherwise it is built anew. Safe to call from a handler of
  // one of its signals.
  void display(const Localizer& localizer, const ExplorationPanelState& state);

  // How many times the panel was built anew.
  std::size_t rebuilds() const { return rebuilds_; }

 signals:
  void exploreLargeFoldersChosen(bool on);
  void excludeDependenciesChosen(bool on);
  void directFilePageChosen(std::size_t page);
  // A subfolder (or staging folder) and a file of the chosen folder, by name.
  void revealFolderRequested(const QString& child);
  void revealFileRequested(const QString& name);
  // Picking for a Trash review.
  void trashNameToggled(const QString& name, bool on);
  void selectAllShownChosen(bool on);
  void advancedOptionsChosen(quarvel::TrashAdvancedOptions options);
  void trashReviewRequested(bool forBackup, bool permanent);

 private:
  struct Shape;
  struct Parts;

  QVBoxLayout* layout_;
  QWidget* content_ = nullptr;
  // What the panel was last built for, and its widgets that change in place.
  std::unique_ptr<Shape> shape_;
  std::unique_ptr<Parts> parts_;
  std::size_t rebuilds_ = 0;
  // The Trash picking's group, which keeps its disclosures' open state.
  ExplorationTrashGroup trashGroup_;

  void build(const Localizer& localizer, const ExplorationPanelState& state, const Shape& shape);
  void fill(const Localizer& localizer, const ExplorationPanelState& state);
  void addSelectAll(QVBoxLayout* column);
  QVBoxLayout* addEntryList(QVBoxLayout* column);
  ExploredEntryRow* makeRow(bool file, QWidget* list);
  void resizeRows(bool file, std::size_t count);
};

}  // namespace quarvel
