#pragma once

#include <QScrollArea>

#include <functional>
#include <span>

#include "UI/Shell/CleaningCategory.h"

namespace quarvel {

class ApplicationsInventoryModel;

// The category home: three groups of category cards and the planned
// categories. Pressing a card calls `open` with its category. It observes the
// window's applications model, reading none of it: the home is built again
// whenever that model changes.
class CleaningOverviewView : public QScrollArea {
  Q_OBJECT

 public:
  using Open = std::function<void(CleaningCategory)>;

  CleaningOverviewView(bool english, Open open, ApplicationsInventoryModel* applications = nullptr,
                       QWidget* parent = nullptr);

  struct Group {
    const char* spanishTitle;
    const char* englishTitle;
    std::span<const CleaningCategory> categories;
  };
  // The home's groups in order.
  static std::span<const Group> groups();
  // Shown only as planned rows, never as cards.
  static std::span<const CleaningCategory> plannedCategories();

 private:
  void build();
  QWidget* section(const QString& title, std::span<const CleaningCategory> categories, bool english,
                   QWidget* parent);

  const bool english_;
  Open open_;
};

}  // namespace quarvel
