#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "QuarvelAssistant/AssistantAPIKeyStore.h"
#include "QuarvelAssistant/AssistantQuestionReading.h"
#include "QuarvelAssistant/FakeTransport.h"
#include "QuarvelCore/InMemoryPreferenceStore.h"
#include "QuarvelSystem/InMemoryKeyStore.h"
#include "Support/Gate.h"
#include "Support/HangDeadline.h"
#include "UI/Assistant/AssistantOpenAIPilot.h"

namespace quarvel::testing {

inline const std::string validKey = "sk-proj-ABCDEFGHIJ0123456789";
inline const std::string contextDocument = "{\n  \"index_available\" : false\n}";

// The child of `view` named `name`; a missing one fails the test.
template <typename Widget = QWidget>
Widget* namedChild(const QWidget& view, const char* name) {
  auto* found = view.findChild<Widget*>(QLatin1String(name));
  EXPECT_NE(found, nullptr) << name;
  return found;
}

inline std::string completedReply(const std::string& text) {
  return R"({"status":"completed","output":[{"type":"message","role":"assistant",)"
         R"("content":[{"type":"output_text","text":")" +
         text + R"("}]}]})";
}

inline OpenAIRequestPreview previewOf(const std::string& question,
                                      const std::string& context = contextDocument) {
  return *OpenAIRequestPreview::make({question, context}, OpenAIRequestPreview::model);
}

// A question reader that answers with the preview of the question, after
// its gate opens when it has one.
class ScriptedReader final : public AssistantQuestionReading {
 public:
  using Script =
      std::function<std::expected<OpenAIRequestPreview, AssistantError>(const std::string&)>;

  ScriptedReader() : script_([](const std::string& question) { return previewOf(question); }) {}
  explicit ScriptedReader(Script script) : script_(std::move(script)) {}

  std::shared_ptr<Gate> gate;
  mutable std::atomic<int> calls = 0;

  std::expected<OpenAIRequestPreview, AssistantError> prepare(
      const std::string& question, const DiagnosticCancellation& cancellation) const override {
    ++calls;
    if (gate) gate->pass(&cancellation);
    return script_(question);
  }

 private:
  Script script_;
};

// The pilot over a key store, preferences and a transport that live in
// memory only.
struct PilotParts {
  std::shared_ptr<InMemoryKeyStore> store = std::make_shared<InMemoryKeyStore>();
  std::shared_ptr<InMemoryPreferenceStore> preferences =
      std::make_shared<InMemoryPreferenceStore>();
  std::shared_ptr<FakeTransport> transport = FakeTransport::replying(200, completedReply("12 GB"));

  std::unique_ptr<AssistantOpenAIPilot> make() const {
    return std::make_unique<AssistantOpenAIPilot>(std::make_shared<AssistantAPIKeyStore>(store),
                                                  transport, preferences);
  }
  void storeKey(const std::string& key) const {
    (void)store->add(AssistantAPIKeyStore::itemService, AssistantAPIKeyStore::itemAccount,
                     AssistantAPIKeyStore::itemLabel, SecretBytes(key));
  }
  bool hasKey() const {
    return store->item(AssistantAPIKeyStore::itemService, AssistantAPIKeyStore::itemAccount)
        .has_value();
  }
  std::optional<std::string> switchValue() const {
    return preferences->get(AssistantOpenAIPilot::sendOnQuestionKey);
  }
};

// Lets queued results arrive until `done` holds; false only on a hang.
template <typename Condition>
bool settle(Condition done) {
  return QTest::qWaitFor(done, quarvel::testing::hangMilliseconds);
}

// Waits for the pilot's key-store calls to be applied; false after the
// deadline only a hang reaches.
inline bool keysSettled(const AssistantOpenAIPilot& pilot) {
  return QTest::qWaitFor([&] { return !pilot.keyWorking(); }, 60000);
}

// Lets whatever is queued arrive, for checks that nothing more happens.
inline void drain() {
  for (int round = 0; round < 5; ++round) {
    QTest::qWait(20);
    QCoreApplication::processEvents();
  }
}

}  // namespace quarvel::testing
