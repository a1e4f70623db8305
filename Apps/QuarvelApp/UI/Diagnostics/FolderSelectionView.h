#pragma once

#include <QWidget>

#include <optional>
#include <string>

#include "QuarvelEngine/LocationContext.h"
#include "QuarvelLocalization/Localizer.h"

class QVBoxLayout;

namespace quarvel {

// The folder the next files reading will use, with the protected-location
// warning and the button that shows the folder in the file manager.
class FolderSelectionView : public QWidget {
  Q_OBJECT

 public:
  // The context judges chosen folders with the reading's own path gate.
  explicit FolderSelectionView(LocationContext context, QWidget* parent = nullptr);

  // Rebuilds the block. Safe to call from a handler of its signal.
  void display(const Localizer& localizer, const std::optional<std::string>& folder, bool busy);

 signals:
  void revealFolderRequested();

 private:
  LocationContext context_;
  QVBoxLayout* layout_;
  QWidget* content_ = nullptr;
};

}  // namespace quarvel
