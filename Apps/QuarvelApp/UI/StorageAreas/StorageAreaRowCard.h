#pragma once

#include <QAbstractButton>

#include <string>

#include "QuarvelLocalization/Localizer.h"
#include "QuarvelStorageAreas/StorageAreaRow.h"
#include "UI/Shell/CleaningCategory.h"

namespace quarvel {

// One measured folder or file of a storage-area read. Pressing it picks the
// row for viewing; nothing on it acts on the item.
class StorageAreaRowCard : public QAbstractButton {
  Q_OBJECT

 public:
  // `sizes` formats the size in the file-style byte count.
  StorageAreaRowCard(const StorageAreaRow& row, CleaningCategory category, bool english,
                     const Localizer& sizes, QWidget* parent = nullptr);

  const std::string& rowID() const { return rowID_; }
  bool selected() const { return selected_; }
  // Draws the highlight and announces "Selected" / "Seleccionado".
  void setSelected(bool selected);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::string rowID_;
  bool english_;
  bool selected_ = false;
};

}  // namespace quarvel
