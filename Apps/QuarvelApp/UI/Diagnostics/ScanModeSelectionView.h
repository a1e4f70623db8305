#pragma once

#include <QWidget>

#include <optional>

#include "QuarvelDiagnostics/AssistedFolderLocation.h"
#include "QuarvelDiagnostics/FolderScanMode.h"
#include "QuarvelLocalization/Localizer.h"

class QVBoxLayout;

namespace quarvel {

// What the scan-mode block draws, all of it the diagnostics model's.
struct ScanModeSelectionState {
  FolderScanMode mode = FolderScanMode::manual;
  std::optional<AssistedFolderLocation> assistedLocation;
  bool assistedSelectionFailed = false;
  bool busy = false;
};

// How the folder of the files reading is chosen: by hand, or from one of
// three guided locations shown as cards. It only asks; the model decides.
class ScanModeSelectionView : public QWidget {
  Q_OBJECT

 public:
  explicit ScanModeSelectionView(QWidget* parent = nullptr);

  // Rebuilds the block. Safe to call from a handler of one of its signals.
  void display(const Localizer& localizer, const ScanModeSelectionState& state);

 signals:
  void scanModeChosen(quarvel::FolderScanMode mode);
  void assistedLocationChosen(quarvel::AssistedFolderLocation location);

 private:
  QVBoxLayout* layout_;
  QWidget* content_ = nullptr;
};

}  // namespace quarvel
