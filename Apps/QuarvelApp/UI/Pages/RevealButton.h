#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

#include "UI/Pages/FileManagerReveal.h"

class QPushButton;

namespace quarvel {

// What a page's "Show in file manager" button does when clicked: the
// item's check, which may wait on a file system that stopped answering,
// runs in a task, and the button shows its busy state (disabled, a busy
// cursor) until the check answers. The window never waits for it.
class RevealButton : public QObject {
  Q_OBJECT

 public:
  struct Request {
    // Runs in the task: checks the item and, when it passes, asks the file
    // manager (revealFromTask). False when nothing was asked.
    std::function<bool()> reveal;
    // On the main thread, when `reveal` answered false.
    std::function<void()> unavailable;
  };
  // Made on the main thread at each click, from what the page shows then;
  // none does nothing.
  using Prepare = std::function<std::optional<Request>()>;

  // Wires `button`, which then owns the returned object.
  static RevealButton* attach(QPushButton* button, Prepare prepare);

  // The page's own rule for the button: it is enabled while allowed and
  // not revealing.
  void setAllowed(bool allowed);
  bool revealing() const { return revealing_; }

 signals:
  // The check answered: `shown` when the file manager was asked.
  void settled(bool shown);

 private:
  RevealButton(QPushButton* button, Prepare prepare);
  void start();
  void finish(bool shown, const std::function<void()>& unavailable);
  void showState();

  QPointer<QPushButton> button_;
  Prepare prepare_;
  bool allowed_ = true;
  bool revealing_ = false;
};

// Shows a path in the file manager from a task, with `failed` for when
// nothing could show it; false when the path failed its check.
using RevealService = std::function<bool(const std::string& path, RevealFailed failed)>;

// The desktop's file manager, through revealFromTask.
RevealService fileManagerService(RevealTarget target, RevealStyle style = RevealStyle::selectItem,
                                 FileManagerCalls calls = desktopFileManagerCalls());

// A page's own way of showing a path when it was given one (tests give
// theirs), else the desktop's file manager.
RevealService pageRevealService(const std::function<bool(const std::string& path)>& own,
                                RevealTarget target, RevealStyle style = RevealStyle::selectItem);

// The request that shows `path` through `service`, with the page's notices:
// nothing could show it, or it failed its check.
RevealButton::Request revealRequest(QWidget* page, bool english, const std::string& path,
                                    RevealService service);

}  // namespace quarvel
