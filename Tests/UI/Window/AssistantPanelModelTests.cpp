/*
 * Drives AssistantPanelModel through recording doubles of its pilot and its context. Both doubles
 * append to one shared log, so a single comparison checks which calls were made and in what order
 * across the two. Panel wires them to a model and keeps plain pointers to them, and the tests then
 * look at the log, the doubles' state and the model's own draft and selection.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "UI/Assistant/AssistantPanelModel.h"

namespace quarvel {
namespace {

using Log = std::vector<std::string>;

class RecordingPilot final : public AssistantPilot {
 public:
  explicit RecordingPilot(std::shared_ptr<Log> log) : log_(std::move(log)) {}
  void ask(const QString& question, std::shared_ptr<AssistantQuestionReading> reader) override {
    log_->push_back("ask:" + question.toStdString());
    lastReader = std::move(reader);
  }
  void invalidate() override { log_->push_back("invalidate"); }
  std::shared_ptr<AssistantQuestionReading> lastReader;

 private:
  std::shared_ptr<Log> log_;
};

class RecordingContext final : public AssistantContext {
 public:
  explicit RecordingContext(std::shared_ptr<Log> log) : log_(std::move(log)) {}
  void clear() override { log_->push_back("context.clear"); }
  bool includePaths() const override { return includePaths_; }
  // Logs even when the value stays the same, so a needless call would show in the log.
  void setIncludePaths(bool include) override {
    log_->push_back(include ? "includePaths:on" : "includePaths:off");
    includePaths_ = include;
  }

 private:
  std::shared_ptr<Log> log_;
  bool includePaths_ = false;
};

// A question reader the panel only hands on; it is never asked here.
class UnusedQuestionReader final : public AssistantQuestionReading {
 public:
  std::expected<OpenAIRequestPreview, AssistantError> prepare(
      const std::string&, const DiagnosticCancellation&) const override {
    // The value only satisfies the signature; the tests compare the reader's pointer and never its
    // answer.
    return std::unexpected(AssistantCancelled{});
  }
};

// The model receives ownership of both doubles, so `pilot` and `context` are borrowed and must not
// be used once `model` is reset.
struct Panel {
  std::shared_ptr<Log> log = std::make_shared<Log>();
  RecordingPilot* pilot;
  RecordingContext* context;
  std::shared_ptr<AssistantQuestionReading> reader = std::make_shared<UnusedQuestionReader>();
  std::unique_ptr<AssistantPanelModel> model;

  Panel() {
    auto ownedPilot = std::make_unique<RecordingPilot>(log);
    auto ownedContext = std::make_unique<RecordingContext>(log);
    // The plain pointers are taken before the moves below, which leave both unique_ptrs empty.
    pilot = ownedPilot.get();
    context = ownedContext.get();
    model = std::make_unique<AssistantPanelModel>(std::move(ownedContext), std::move(ownedPilot),
                                                  reader);
  }
};

struct AskCase {
  const char* draft;
  bool english;
  const char* asked;
};

TEST(AssistantPanelModelTest, AsksTheTrimmedDraftOrTheDefaultQuestion) {
  const AskCase cases[] = {
      {"", true, "What is using the most storage and memory, based on the available evidence?"},
      {" \n\t \r\n", false,
       "\u00BFQu\u00E9 est\u00E1 consumiendo m\u00E1s espacio y memoria, seg\u00FAn la "
       "informaci\u00F3n disponible?"},
      {"   Why is swap high?\n", true, "Why is swap high?"},
      {"\u00BFCach\u00E9s?  \n", false, "\u00BFCach\u00E9s?"},
  };
  // A new panel for each case keeps the log to that case alone. The whole log is compared, so
  // setDraft must log nothing and ask must reach the pilot exactly once, with "   Why is swap
  // high?\n" arriving as "Why is swap high?".
  for (const AskCase& item : cases) {
    SCOPED_TRACE(item.draft);
    Panel panel;
    panel.model->setDraft(QString::fromUtf8(item.draft));
    panel.model->ask(item.english);
    EXPECT_EQ(*panel.log, Log{std::string("ask:") + item.asked});
    EXPECT_EQ(panel.pilot->lastReader, panel.reader);
    // The draft stays as typed.
    EXPECT_EQ(panel.model->draft(), QString::fromUtf8(item.draft));
  }
}

TEST(AssistantPanelModelTest, ClearStartsANewQuestionAndNeverKeepsIncludedPaths) {
  Panel panel;
  panel.model->setDraft(QStringLiteral("old question"));
  panel.model->setSelection({AssistantProviderKind::remote, "gpt"});
  panel.context->setIncludePaths(true);
  // Drops the "includePaths:on" entry the setup just made, leaving only what clear causes.
  panel.log->clear();

  panel.model->clear();
  // With paths included, a second "context.clear" comes before "includePaths:off". The repeated
  // clear further down finds them already off and must log just the first two entries.
  EXPECT_EQ(*panel.log, (Log{"invalidate", "context.clear", "context.clear", "includePaths:off"}));
  EXPECT_TRUE(panel.model->draft().isEmpty());
  EXPECT_EQ(panel.model->selection(), AssistantModelSelection{});
  EXPECT_FALSE(panel.context->includePaths());

  panel.log->clear();
  panel.model->clear();
  EXPECT_EQ(*panel.log, (Log{"invalidate", "context.clear"}));
}

TEST(AssistantPanelModelTest, WithoutServicesNothingIsSent) {
  // With no services, context() must still return an object that can be called, and clear must
  // still reset both its paths setting and the draft.
  AssistantPanelModel model(nullptr, nullptr, nullptr);
  model.setDraft(QStringLiteral("question"));
  model.ask(true);
  model.context().setIncludePaths(true);
  model.clear();
  EXPECT_FALSE(model.context().includePaths());
  EXPECT_TRUE(model.draft().isEmpty());
}

}  // namespace
}  // namespace quarvel
