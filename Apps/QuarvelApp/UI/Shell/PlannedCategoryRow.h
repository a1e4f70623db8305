#pragma once

#include <QAbstractButton>

#include "UI/Shell/CleaningCategory.h"

namespace quarvel {

// A category that is not available yet: greyed, always disabled, with an
// "In preparation" badge.
class PlannedCategoryRow : public QAbstractButton {
  Q_OBJECT

 public:
  PlannedCategoryRow(CleaningCategory category, bool english, QWidget* parent = nullptr);

  CleaningCategory category() const { return category_; }

 protected:
  // The labels draw the row; a disabled button has no frame of its own.
  void paintEvent(QPaintEvent* event) override;

 private:
  CleaningCategory category_;
};

// "In preparation" in the language asked for.
QString inPreparationText(bool english);

}  // namespace quarvel
