#pragma once

#include <QPointer>
#include <QScrollArea>

#include <functional>
#include <span>

#include "UI/Shell/CleaningCategory.h"

class QPushButton;

namespace quarvel {

class ApplicationsInventoryModel;
class InterruptedMovesModel;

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
  // Shows, while `moves` lists any interrupted move, one line under the
  // header that counts what they left outside the Trash and opens the Trash
  // category. Reads the list again in a task now.
  void watchInterruptedMoves(InterruptedMovesModel& moves);

  // The home's groups in order.
  static std::span<const Group> groups();
  // Shown only as planned rows, never as cards.
  static std::span<const CleaningCategory> plannedCategories();

 private:
  void build();
  void showInterruptedMoves();
  QWidget* section(const QString& title, std::span<const CleaningCategory> categories, bool english,
                   QWidget* parent);

  const bool english_;
  Open open_;
  QPointer<InterruptedMovesModel> moves_;
  QPushButton* movesLine_ = nullptr;
};

}  // namespace quarvel
