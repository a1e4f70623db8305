#pragma once

#include <QObject>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "QuarvelSystem/SystemResult.h"
#include "QuarvelTrash/MoveRecovery.h"

namespace quarvel {

// The window's view of the careful moves that were cut short: what the move
// journal and this session's reviews know, read in a task, and the two
// actions the user may take on one of them. Nothing runs on its own: a read
// happens when a page asks for one, an action only on the user's click, and
// each action is followed by a fresh read. Lives as long as the window.
class InterruptedMovesModel : public QObject {
  Q_OBJECT

 public:
  using Action = std::function<std::expected<void, RecoveryFailure>(const std::string& id)>;

  // What the model reads and acts through; every call runs off the window's
  // thread. Empty members are the user's own folders.
  struct Services {
    std::function<SystemResult<RecoveryListing>()> list;
    Action putBack;
    Action removeLeftover;
    // How long a read may take; none: stuckReadDeadline.
    std::optional<std::chrono::milliseconds> readDeadline;

    // MoveRecovery over the user's move journal and Trash, with the staging
    // folders this session's reviews found.
    static Services forUser();
  };

  // The outcome of the last action, until the next one starts.
  struct ActionResult {
    enum class Kind { putBack, removeLeftover };
    Kind kind = Kind::putBack;
    std::string id;
    std::string itemName;                    // as listed when the user asked
    std::optional<RecoveryFailure> failure;  // none: it was done
    InterruptedMove listed;                  // the move as listed when the user asked
  };

  explicit InterruptedMovesModel(Services services = {}, QObject* parent = nullptr);

  // Far beyond the bounded search of a listing: a read still running then
  // has a worker stuck in the kernel (a folder on a file system that stopped
  // answering). The read ends as failed and its late result is dropped.
  static constexpr std::chrono::seconds stuckReadDeadline{30};

  // Reads the list again in a task; nothing while a read or an action runs.
  void read();
  // Acts on the listed move `id` in a task, then reads the list again;
  // nothing while busy or when no listed move has that id.
  void putBack(const std::string& id);
  void removeLeftover(const std::string& id);

  bool busy() const { return busy_; }
  // An action is running (a read may follow it within the same task).
  bool acting() const { return acting_; }
  const std::optional<RecoveryListing>& listing() const { return listing_; }
  // The errno of the last read that failed; none after one that succeeded.
  std::optional<int> readError() const { return readError_; }
  const std::optional<ActionResult>& lastAction() const { return lastAction_; }

  // Listed moves that may still hold the user's item (their folder found
  // or not, their record read or not), and leftovers.
  int itemCount() const;
  int leftoverCount() const;

 signals:
  void changed();

 private:
  void act(ActionResult::Kind kind, const std::string& id);
  void finish(const std::shared_ptr<int>& run,
              std::optional<SystemResult<RecoveryListing>> listing,
              std::optional<ActionResult> action);

  Services services_;
  std::shared_ptr<int> run_;  // the task whose result is awaited
  bool busy_ = false;
  bool acting_ = false;
  std::optional<RecoveryListing> listing_;
  std::optional<int> readError_;
  std::optional<ActionResult> lastAction_;
};

}  // namespace quarvel
