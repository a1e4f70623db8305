#pragma once

#include <QString>
#include <QWidget>

#include <cstddef>
#include <optional>

#include "QuarvelEngine/FolderScanProgress.h"
#include "QuarvelLocalization/Localizer.h"

class QVBoxLayout;

namespace quarvel {

// What the exploration panel draws: the model's switches and progress, and
// the window's page of the folder's files.
struct ExplorationPanelState {
  bool exploreLargeFolders = false;
  bool excludeDependencies = false;
  bool busy = false;
  std::optional<FolderScanProgress> progress;
  std::size_t directFilePage = 0;
};

// The files reading's large-folder block: the switches, the live progress,
// what the walk covered, the largest subfolders, the files of the folder in
// pages of 50, and the staging folders left by interrupted Trash operations.
// It only asks: the page changes the switches, the page index and reveals.
class ExplorationPanel : public QWidget {
  Q_OBJECT

 public:
  explicit ExplorationPanel(QWidget* parent = nullptr);

  // Rebuilds the panel. Safe to call from a handler of one of its signals.
  void display(const Localizer& localizer, const ExplorationPanelState& state);

 signals:
  void exploreLargeFoldersChosen(bool on);
  void excludeDependenciesChosen(bool on);
  void directFilePageChosen(std::size_t page);
  // A subfolder (or staging folder) and a file of the chosen folder, by name.
  void revealFolderRequested(const QString& child);
  void revealFileRequested(const QString& name);

 private:
  QVBoxLayout* layout_;
  QWidget* content_ = nullptr;
};

}  // namespace quarvel
