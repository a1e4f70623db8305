#pragma once

#include <QObject>
#include <QString>
#include <QUuid>

#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "QuarvelAssistant/AssistantAPIKeyStoring.h"
#include "QuarvelAssistant/AssistantError.h"
#include "QuarvelAssistant/AssistantRequest.h"
#include "QuarvelAssistant/OpenAIHTTPTransport.h"
#include "QuarvelAssistant/OpenAIRequestPreview.h"
#include "QuarvelCore/DiagnosticCancellation.h"
#include "QuarvelCore/PreferenceStore.h"
#include "UI/Assistant/AssistantServices.h"

namespace quarvel {

// The assistant's connection to the Responses service, shared by the
// assistant page and the settings page: the sending switch, whether a
// usable key is stored, and the preview, progress, answer and failure of the
// current question. Only the switch (in the preferences) and the key (in the
// key store) outlive the process. Nothing is sent unless the switch is on
// and the user asked.
//
// Main thread only. A question is prepared and exchanged on a worker thread
// and its results applied here only while its generation is still the
// current one; `invalidate` takes a new generation and cancels the worker's
// token, so a late result is never shown.
class AssistantOpenAIPilot final : public QObject, public AssistantPilot {
  Q_OBJECT

 public:
  static constexpr std::string_view sendOnQuestionKey =
      "Quarvel.Assistant.OpenAI.sendOnQuestion.v1";

  // Reads the switch from `preferences` (absent: off, and never written);
  // a switch left on is trusted to have a key until a question says
  // otherwise, so the key store is not touched here.
  AssistantOpenAIPilot(std::shared_ptr<AssistantAPIKeyStoring> keys,
                       std::shared_ptr<const OpenAIHTTPTransport> transport,
                       std::shared_ptr<PreferenceStore> preferences, QObject* parent = nullptr);
  ~AssistantOpenAIPilot() override;

  bool enabled() const { return enabled_; }
  bool keyReady() const { return keyReady_; }
  const std::optional<OpenAIRequestPreview>& preview() const { return preview_; }
  bool sending() const { return sending_; }
  const QString& response() const { return response_; }
  std::optional<OpenAIPilotError> failure() const { return failure_; }
  const QUuid& generation() const { return generation_; }

  // The key store is reached over the bus and may ask the user to unlock
  // it, so its calls run on a thread of their own, one at a time and in the
  // order asked; each applies its outcome here. True while one is pending.
  bool keyWorking() const { return keyTaskRunning_ || !keyTasks_.empty(); }
  // Confirms a stored key unless one is already known to be ready.
  void detectSavedKey();
  // Stores the key as typed. A failure switches sending off, for good.
  // `then` runs here once the outcome is applied.
  void saveKey(const QString& key, std::function<void()> then = {});
  // Switches sending off and deletes the stored key.
  void removeKey();
  // Switching on takes effect only with a ready key. Persisted.
  void setEnabled(bool enabled);

  void invalidate() override;
  // Ignored while a question runs; reported as `missingKey` while sending is
  // off. Otherwise prepares the question, publishes the preview, then sends
  // exactly that request.
  void ask(const QString& question, std::shared_ptr<AssistantQuestionReading> reader) override;

 signals:
  // Any of the published values changed.
  void changed();

 private:
  using Token = std::shared_ptr<DiagnosticCancellation>;

  void prepared(const QUuid& generation, const Token& token,
                std::expected<OpenAIRequestPreview, AssistantError> preview);
  void answered(const QUuid& generation, const Token& token,
                std::expected<AssistantResponse, AssistantError> answer);
  void fail(const AssistantError& error);
  void persist();
  // A key-store call: its worker half returns what applies its outcome.
  using KeyTask = std::function<std::function<void(AssistantOpenAIPilot&)>()>;
  void queueKeyTask(KeyTask task);
  void runNextKeyTask();

  bool enabled_ = false;
  bool keyReady_ = false;
  std::optional<OpenAIRequestPreview> preview_;
  bool sending_ = false;
  QString response_;
  std::optional<OpenAIPilotError> failure_;
  std::shared_ptr<PreferenceStore> preferences_;
  std::shared_ptr<AssistantAPIKeyStoring> keys_;
  std::shared_ptr<const OpenAIHTTPTransport> transport_;
  Token task_;
  std::deque<KeyTask> keyTasks_;
  bool keyTaskRunning_ = false;
  QUuid generation_ = QUuid::createUuid();
};

}  // namespace quarvel
