/*
 * Runs one reveal at a time for a button. A click calls prepare_ for a request, marks the button
 * busy and hands the request's check to startDetached; finish() then restores the button, reports
 * a failure and emits settled. The free functions build the parts of such a request: a service
 * that shows a path, and the two notices for its failures.
 */
#include "UI/Pages/RevealButton.h"

#include <QPushButton>

#include <utility>

#include "UI/Pages/NoFileManagerNotice.h"
#include "UI/Shell/DetachedTask.h"

namespace quarvel {

RevealButton::RevealButton(QPushButton* button, Prepare prepare)
    : QObject(button), button_(button), prepare_(std::move(prepare)) {
  connect(button, &QPushButton::clicked, this, &RevealButton::start);
}

RevealButton* RevealButton::attach(QPushButton* button, Prepare prepare) {
  return new RevealButton(button, std::move(prepare));
}

void RevealButton::setAllowed(bool allowed) {
  // This does not stop a reveal in progress; the new rule shows on the button once finish() has
  // run.
  allowed_ = allowed;
  showState();
}

void RevealButton::start() {
  if (revealing_ || !allowed_ || !prepare_) return;
  auto request = prepare_();
  if (!request || !request->reveal) return;
  revealing_ = true;
  showState();
  auto unavailable = std::move(request->unavailable);
  const bool started = startDetached(this, std::move(request->reveal),
                                     [this, unavailable](bool shown) { finish(shown, unavailable); });
  // If the task could not start, no answer will come, so the failure is reported here and the
  // button does not stay busy.
  if (!started) finish(false, unavailable);
}

void RevealButton::finish(bool shown, const std::function<void()>& unavailable) {
  // Cleared before the callbacks, so a slot on settled already sees revealing() as false.
  revealing_ = false;
  showState();
  if (!shown && unavailable) unavailable();
  emit settled(shown);
}

void RevealButton::showState() {
  if (!button_) return;
  button_->setEnabled(allowed_ && !revealing_);
  if (revealing_) {
    button_->setCursor(Qt::BusyCursor);
  } else {
    button_->unsetCursor();
  }
}

RevealService fileManagerService(RevealTarget target, RevealStyle style, FileManagerCalls calls) {
  return [target, style, calls = std::move(calls)](const std::string& path, RevealFailed failed) {
    return revealFromTask(path, target, std::move(failed), style, calls);
  };
}

RevealService pageRevealService(const std::function<bool(const std::string& path)>& own,
                                RevealTarget target, RevealStyle style) {
  if (!own) return fileManagerService(target, style);
  // A page's own function answers only true or false, so the “no file manager” notice goes unused
  // here.
  return [own](const std::string& path, const RevealFailed&) { return own(path); };
}

RevealButton::Request revealRequest(QWidget* page, bool english, const std::string& path,
                                    RevealService service) {
  RevealButton::Request request;
  request.reveal = [path, failed = noFileManagerNotice(page, english, path),
                    service = std::move(service)] { return service(path, failed); };
  request.unavailable = locationUnavailableNotice(page, english, path);
  return request;
}

}  // namespace quarvel
