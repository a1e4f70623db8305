#pragma once

#include <QDialog>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "QuarvelTrash/TrashMoveOutcome.h"
#include "QuarvelTrash/TrashReviewPlan.h"
#include "UI/Shell/BusySheet.h"

namespace quarvel {

// The sheet in which a prepared Trash review is read and, after explicit
// confirmation, carried out: where it acts, every ready entry with its size
// and accepted exceptions, every blocked entry with its reason, and after
// the attempt what became of each entry. One sheet allows one attempt; after
// it only closing remains. It cannot be closed while the moves run.
class TrashReviewView : public BusySheet {
  Q_OBJECT

 public:
  // Runs the plan's moves on a worker thread and gives one outcome per
  // ready entry; the production one moves to the user's Trash.
  using Execute = std::function<std::vector<TrashMoveOutcome>(const TrashReviewPlan& plan)>;
  // Shows a recovery folder in the file manager, in a task; false when it
  // could not. The desktop's file manager when none is given.
  using Reveal = std::function<bool(const std::string& folder)>;
  struct Services {
    Execute execute;
    Reveal reveal;
  };

  static constexpr int sheetWidth = 660;

  // `onAttempt` runs on the main thread once the attempt has finished.
  // Without `heightLimit` the height follows the screen.
  TrashReviewView(TrashReviewPlan plan, bool english, std::function<void()> onAttempt,
                  std::optional<int> heightLimit = std::nullopt, QWidget* parent = nullptr,
                  Services services = {});

  // The screen's available height less 100, within 420…720; 720 without a
  // screen.
  static int heightFor(std::optional<int> availableScreenHeight);

  bool busy() const override { return busy_; }
  const std::optional<std::vector<TrashMoveOutcome>>& outcomes() const { return outcomes_; }

  // The move button's rule.
  static bool moveAllowed(bool confirmed, bool confirmedAdvanced, std::int64_t exceptionalItems,
                          bool busy, std::size_t readyCount);

 private:
  void rebuild();
  void confirm();
  void finish(std::vector<TrashMoveOutcome> outcomes);
  QString text(const char* spanish, const char* english) const;
  QWidget* itemRow(const TrashReviewItem& item);

  TrashReviewPlan plan_;
  bool english_;
  std::function<void()> onAttempt_;
  Services services_;
  bool confirmed_ = false;
  bool confirmedAdvanced_ = false;
  bool busy_ = false;
  std::optional<std::vector<TrashMoveOutcome>> outcomes_;
};

}  // namespace quarvel
