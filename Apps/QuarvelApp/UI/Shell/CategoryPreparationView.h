#pragma once

#include <QWidget>

#include <optional>
#include <string_view>

#include "UI/Shell/CleaningCategory.h"

namespace quarvel {

// The page of a category whose analyzer is not available: it reads nothing
// and changes nothing.
class CategoryPreparationView : public QWidget {
  Q_OBJECT

 public:
  CategoryPreparationView(bool english, CleaningCategory category, QWidget* parent = nullptr);

  CleaningCategory category() const { return category_; }

 private:
  CleaningCategory category_;
};

// The slot of a page whose feature is not part of the app yet: its title,
// "In preparation", and the assurance that nothing was touched.
class PreparationSlotView : public QWidget {
  Q_OBJECT

 public:
  PreparationSlotView(bool english, std::string_view symbol, const QString& title,
                      QWidget* parent = nullptr);
};

}  // namespace quarvel
