#pragma once

#include <QList>
#include <QPointer>

#include <optional>
#include <set>

#include "QuarvelCore/Uuid.h"
#include "QuarvelHistory/HistoryRepository.h"
#include "UI/Pages/HostAwarePage.h"
#include "UI/Shell/ModulePresentation.h"

class QCheckBox;
class QLabel;
class QMessageBox;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace quarvel {

class HistoryModel;
class ReadingComparisonView;
class ScopedKeyboardShortcut;

// The page of the local reading history: the switch (turning it off deletes
// the history after a confirmation), the saved readings as cards, two of
// which can be ticked to compare them in place, and clearing the history.
// It never starts or saves a reading. Inside a host it reports itself busy
// while the model works or a confirmation is open; standalone it is 680 by
// 600 with its own close button.
class HistoryView : public HostAwarePage {
  Q_OBJECT

 public:
  HistoryView(HistoryModel& history, const Localizer& localizer, QWidget* parent = nullptr);
  ~HistoryView() override;

  const std::set<Uuid>& selected() const { return selected_; }
  bool confirming() const { return confirmDisable_ || confirmClear_; }
  // The open confirmation, if any.
  QMessageBox* confirmation() const { return confirmation_; }

  QCheckBox* enableSwitch() const { return switch_; }
  QLabel* messageLine() const { return message_; }
  QLabel* countLine() const { return count_; }
  QWidget* progress() const { return progress_; }
  QLabel* stateLine() const { return state_; }
  QWidget* comparisonBlock() const { return comparisonBlock_; }
  QPushButton* resetButton() const { return reset_; }
  QLabel* incompatibleLine() const { return incompatible_; }
  ReadingComparisonView* comparisonView() const { return comparison_; }
  QPushButton* clearButton() const { return clear_; }
  QScrollArea* scrollArea() const { return scroll_; }
  // The tick of each card, in the list's order.
  QList<QCheckBox*> cardToggles() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  struct Card {
    Uuid id;
    QCheckBox* toggle;
  };

  void refresh();
  void rebuildCards();
  void updateSelection();
  void setTicked(const Uuid& id, bool ticked);
  void switchClicked(bool checked);
  void confirm(bool disable);
  void reportBusy();
  void stopReporting();

  HistoryModel& history_;
  std::set<Uuid> selected_;
  bool confirmDisable_ = false;
  bool confirmClear_ = false;
  QPointer<QMessageBox> confirmation_;

  QCheckBox* switch_;
  QLabel* message_;
  QLabel* count_;
  QWidget* progress_;
  QScrollArea* scroll_;
  QWidget* listContent_;
  QWidget* comparisonBlock_;
  QLabel* choose_;
  QPushButton* reset_;
  ScopedKeyboardShortcut* resetShortcut_;
  QVBoxLayout* comparisonColumn_;
  QLabel* incompatible_;
  ReadingComparisonView* comparison_ = nullptr;
  QLabel* state_;
  QVBoxLayout* cardsColumn_;
  QList<Card> cards_;
  HistoryRepository::Entries shownEntries_;
  QPushButton* clear_;

  // The host that was told this page is busy, and what it was told last.
  std::optional<ModulePresentation> presentation_;
  std::optional<bool> reported_;
};

}  // namespace quarvel
