#pragma once

#include <QAbstractButton>

#include "UI/Shell/CleaningCategory.h"

class QLabel;

namespace quarvel {

// One card of the category home: the category, what it offers and the
// action that opening it starts.
class CategoryCard : public QAbstractButton {
  Q_OBJECT

 public:
  CategoryCard(CleaningCategory category, bool english, QWidget* parent = nullptr);

  CleaningCategory category() const { return category_; }
  // The home's card text of a category.
  static QString description(CleaningCategory category, bool english);
  // "Open", "See usage", "See projects" or "Analyze".
  static QString actionText(CleaningCategory category, bool english);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void applyAccent();

  CleaningCategory category_;
  QWidget* heading_;
};

}  // namespace quarvel
