/*
 * Runs a question in two worker steps, each reporting back to the main thread: prepare a preview,
 * then send its request and take the answer. Every result carries the generation and token it
 * started with, and is dropped if either is out of date. Key-store calls go through a separate
 * queue that runs one task at a time and applies its outcome before starting the next. The key is
 * loaded anew for each exchange and is not kept in a member. State changes end in changed, which
 * is what views follow.
 */
#include "UI/Assistant/AssistantOpenAIPilot.h"

#include <QByteArray>
#include <QPointer>
#include <QThreadPool>

#include <openssl/crypto.h>

#include "QuarvelAssistant/AssistantConnection.h"
#include "QuarvelAssistant/OpenAIResponsesAdapter.h"
#include "UI/Shell/ApplicationCalls.h"
#include "UI/Shell/DetachedTask.h"

namespace quarvel {
namespace {

// Loads the key, builds the adapter and sends the request through the gate:
// the worker's half of a question.
std::expected<AssistantResponse, AssistantError> exchange(
    const AssistantAPIKeyStoring& keys, std::shared_ptr<const OpenAIHTTPTransport> transport,
    const AssistantRequest& request, const DiagnosticCancellation& cancellation) {
  // Any failure up to the adapter returns before respond is called, so a missing or unusable key
  // ends the question with nothing sent.
  const auto key = keys.load();
  if (!key) return std::unexpected(AssistantError(key.error()));
  const auto adapter = OpenAIResponsesAdapter::make(key->view(), std::move(transport));
  if (!adapter) return std::unexpected(AssistantError(adapter.error()));
  const AssistantConnection connection{.inferenceEnabled = true};
  const AssistantModelSelection selection{AssistantProviderKind::remote,
                                          std::string(OpenAIRequestPreview::model)};
  return connection.respond(request, selection, &*adapter, cancellation);
}

}  // namespace

AssistantOpenAIPilot::AssistantOpenAIPilot(std::shared_ptr<AssistantAPIKeyStoring> keys,
                                           std::shared_ptr<const OpenAIHTTPTransport> transport,
                                           std::shared_ptr<PreferenceStore> preferences,
                                           QObject* parent)
    : QObject(parent),
      preferences_(std::move(preferences)),
      keys_(std::move(keys)),
      transport_(std::move(transport)) {
  if (preferences_) enabled_ = preferences_->get(sendOnQuestionKey) == "true";
  keyReady_ = enabled_;
}

AssistantOpenAIPilot::~AssistantOpenAIPilot() {
  // Nobody is left to show the answer: stop the exchange at its next check.
  if (task_) task_->cancel();
}

void AssistantOpenAIPilot::detectSavedKey() {
  // A pending key task also ends the check here, so repeated calls do not pile up loads.
  if (keyReady_ || keyWorking()) return;
  queueKeyTask([keys = keys_, transport = transport_] {
    const auto key = keys ? keys->load() : std::unexpected(OpenAIPilotError::missingKey);
    // The adapter is built only to learn whether it accepts the key, then discarded; no request is
    // made.
    const bool usable = key && OpenAIResponsesAdapter::make(key->view(), transport).has_value();
    return std::function<void(AssistantOpenAIPilot&)>([usable](AssistantOpenAIPilot& pilot) {
      pilot.keyReady_ = usable;
      if (usable) pilot.failure_.reset();
    });
  });
}

void AssistantOpenAIPilot::saveKey(const QString& key, std::function<void()> then) {
  // Ends the running question and clears the old failure, so a failure seen after the save comes
  // from the save.
  invalidate();
  // The typed key crosses to the worker in one buffer, wiped there once saved.
  auto bytes = std::make_shared<QByteArray>(key.toUtf8());
  queueKeyTask([keys = keys_, bytes, then = std::move(then)] {
    const auto saved = keys ? keys->save(std::string_view(bytes->constData(), bytes->size()))
                            : std::unexpected(OpenAIPilotError::missingKey);
    OPENSSL_cleanse(bytes->data(), static_cast<std::size_t>(bytes->size()));
    const bool stored = saved.has_value();
    return std::function<void(AssistantOpenAIPilot&)>([stored, then](AssistantOpenAIPilot& pilot) {
      if (!stored) {
        pilot.keyReady_ = false;
        pilot.failure_ = OpenAIPilotError::missingKey;
        // Set directly because setEnabled would call invalidate and erase the failure recorded
        // just above.
        pilot.enabled_ = false;
        pilot.persist();
      } else {
        pilot.keyReady_ = true;
        pilot.failure_.reset();
      }
      if (then) then();
    });
  });
}

void AssistantOpenAIPilot::removeKey() {
  // Takes effect at once, while the deletion may wait behind other key tasks. No question can
  // start in between.
  setEnabled(false);
  queueKeyTask([keys = keys_] {
    const bool removed =
        (keys ? keys->remove() : std::unexpected(OpenAIPilotError::missingKey)).has_value();
    return std::function<void(AssistantOpenAIPilot&)>([removed](AssistantOpenAIPilot& pilot) {
      if (removed) {
        pilot.keyReady_ = false;
      } else {
        // The key may still be stored, so keyReady_ keeps its value.
        pilot.failure_ = OpenAIPilotError::missingKey;
      }
    });
  });
}

void AssistantOpenAIPilot::queueKeyTask(KeyTask task) {
  keyTasks_.push_back(std::move(task));
  runNextKeyTask();
  emit changed();
}

void AssistantOpenAIPilot::runNextKeyTask() {
  if (keyTaskRunning_ || keyTasks_.empty()) return;
  KeyTask task = std::move(keyTasks_.front());
  keyTasks_.pop_front();
  keyTaskRunning_ = true;
  // The running flag is cleared first, or runNextKeyTask would return at once and the queue would
  // stall. The outcome is applied before the next task starts, so tasks take effect in the order
  // they were queued.
  const auto apply = [this](std::function<void(AssistantOpenAIPilot&)> outcome) {
    keyTaskRunning_ = false;
    outcome(*this);
    runNextKeyTask();
    emit changed();
  };
  // If startDetached returns false, the task runs on this thread instead, so the queue still moves
  // on.
  if (!startDetached(this, task, apply)) apply(task());
}

void AssistantOpenAIPilot::setEnabled(bool enabled) {
  invalidate();
  // Asking for on without a ready key gives off, and that is also what gets saved.
  enabled_ = enabled && keyReady_;
  persist();
  emit changed();
}

void AssistantOpenAIPilot::persist() {
  if (preferences_) preferences_->set(sendOnQuestionKey, enabled_ ? "true" : "false");
}

void AssistantOpenAIPilot::invalidate() {
  // Replaced even when nothing is running, so a result already on its way to this thread no longer
  // matches.
  generation_ = QUuid::createUuid();
  if (task_) task_->cancel();
  task_.reset();
  sending_ = false;
  preview_.reset();
  response_.clear();
  failure_.reset();
  emit changed();
}

void AssistantOpenAIPilot::ask(const QString& question,
                               std::shared_ptr<AssistantQuestionReading> reader) {
  if (sending_) return;
  if (!enabled_) {
    failure_ = OpenAIPilotError::missingKey;
    emit changed();
    return;
  }
  // Must come before the lines below, since it clears sending_ and the token that they set.
  invalidate();
  sending_ = true;
  generation_ = QUuid::createUuid();
  task_ = std::make_shared<DiagnosticCancellation>();
  emit changed();

  // The worker only carries this pointer. It is tested in the posted call, and is null there if
  // the pilot has been destroyed.
  QPointer<AssistantOpenAIPilot> pilot(this);
  QThreadPool::globalInstance()->start([pilot, generation = generation_, token = task_,
                                        reader = std::move(reader),
                                        question = question.toStdString()] {
    auto preview = reader ? reader->prepare(question, *token)
                          : std::unexpected(AssistantError(OpenAIPilotError::unavailable));
    postToApplication([pilot, generation, token, preview = std::move(preview)]() mutable {
      if (pilot) pilot->prepared(generation, token, std::move(preview));
    });
  });
}

void AssistantOpenAIPilot::prepared(const QUuid& generation, const Token& token,
                                    std::expected<OpenAIRequestPreview, AssistantError> preview) {
  // Drops late results. If the user cancels and asks again, the first question's preview arrives
  // with the old generation and cannot replace the second's.
  if (token->isCancelled() || generation != generation_) return;
  if (!preview) {
    fail(preview.error());
    return;
  }
  if (!enabled_) return;
  // Shown before the key is read, so the user sees what goes out.
  preview_ = std::move(*preview);
  emit changed();

  QPointer<AssistantOpenAIPilot> pilot(this);
  // The request and the shared pointers are copied into the task, so clearing the preview or
  // destroying the pilot does not pull them from under the worker.
  QThreadPool::globalInstance()->start([pilot, generation, token, keys = keys_,
                                        transport = transport_, request = preview_->request] {
    auto answer = exchange(*keys, transport, request, *token);
    postToApplication([pilot, generation, token, answer = std::move(answer)]() mutable {
      if (pilot) pilot->answered(generation, token, std::move(answer));
    });
  });
}

void AssistantOpenAIPilot::answered(const QUuid& generation, const Token& token,
                                    std::expected<AssistantResponse, AssistantError> answer) {
  if (token->isCancelled() || generation != generation_) return;
  if (!answer) {
    fail(answer.error());
    return;
  }
  // The preview stays in place, so the information used can still be read beside the answer.
  response_ = QString::fromStdString(answer->text);
  sending_ = false;
  task_.reset();
  emit changed();
}

// Ends the question for both steps. An error that is neither a cancellation nor a pilot error is
// shown as unavailable.
void AssistantOpenAIPilot::fail(const AssistantError& error) {
  if (std::holds_alternative<AssistantCancelled>(error)) {
    // Cancellation is never reported; it only ends the question.
    failure_.reset();
  } else if (const auto* pilotError = std::get_if<OpenAIPilotError>(&error)) {
    failure_ = *pilotError;
  } else {
    failure_ = OpenAIPilotError::unavailable;
  }
  if (failure_ == OpenAIPilotError::missingKey || failure_ == OpenAIPilotError::invalidKey) {
    // From here setEnabled(true) has no effect until a key task finds or saves a usable key.
    keyReady_ = false;
  }
  sending_ = false;
  task_.reset();
  emit changed();
}

}  // namespace quarvel
