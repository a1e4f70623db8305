#pragma once

#include <QList>
#include <QWidget>

#include <optional>

#include "QuarvelDiagnostics/AssistedFolderLocation.h"
#include "QuarvelDiagnostics/FolderScanMode.h"
#include "QuarvelLocalization/Localizer.h"

class QPushButton;
class QVBoxLayout;

namespace quarvel {

// What the scan-mode block draws, all of it the diagnostics model's.
struct ScanModeSelectionState {
  FolderScanMode mode = FolderScanMode::manual;
  std::optional<AssistedFolderLocation> assistedLocation;
  bool assistedSelectionFailed = false;
  bool busy = false;
  bool operator==(const ScanModeSelectionState&) const = default;
};

// How the folder of the files reading is chosen: by hand, or from one of
// three guided locations shown as cards. It only asks; the model decides.
class ScanModeSelectionView : public QWidget {
  Q_OBJECT

 public:
  explicit ScanModeSelectionView(QWidget* parent = nullptr);

  // Draws the state: built anew when more than the busy state changed, which
  // only turns its buttons on or off. Safe to call from a handler of one of
  // its signals.
  void display(const Localizer& localizer, const ScanModeSelectionState& state);

 signals:
  void scanModeChosen(quarvel::FolderScanMode mode);
  void assistedLocationChosen(quarvel::AssistedFolderLocation location);

 private:
  QVBoxLayout* layout_;
  QWidget* content_ = nullptr;
  // What the block was last built for, in which language, and the buttons
  // the busy state turns off.
  std::optional<ScanModeSelectionState> shown_;
  bool shownEnglish_ = true;
  QList<QPushButton*> buttons_;
};

}  // namespace quarvel
