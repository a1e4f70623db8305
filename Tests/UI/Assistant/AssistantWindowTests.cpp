/*
 * Works the dashboard window through its widgets, by typing, clicking and changing pages, and
 * checks what reaches the fake transport and what the pages then show. Window builds the view over
 * in-memory parts and keeps a plain pointer to the pilot, so a test can wait for it and compare
 * its state with the request seen. Moving between pages is part of what is tested: leaving one
 * forgets a half-typed key and abandons a running question. Widgets are looked up again after a
 * page change, through on and child.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "AssistantFakes.h"
#include "QuarvelAssistant/OpenAIService.h"
#include "QuarvelAssistant/SavedAssistantQuestionReader.h"
#include "UI/Assistant/AssistantConnectionSettingsView.h"
#include "UI/Assistant/AssistantContextModel.h"
#include "UI/Assistant/AssistantView.h"
#include "UI/Shell/DashboardWindowState.h"
#include "UI/Window/DashboardFakes.h"
#include "UI/Window/InformationPage.h"

namespace quarvel {
namespace {

using testing::completedReply;
using testing::FakeTransport;
using testing::Gate;
using testing::PilotParts;
using testing::settle;
using testing::validKey;

// An index that cannot be read: the question still goes out, with the
// context document saying so.
class UnreadableIndex final : public AssistantContextReading {
 public:
  std::expected<IndexContextPage, AssistantContextError> read(
      std::int64_t, bool, const DiagnosticCancellation&) const override {
    return std::unexpected(MetadataIndexError::busy);
  }
};

AssistantReadings fixedReadings() {
  // Constant values and a clock fixed at its epoch keep the context document independent of the
  // machine and the time of the run.
  AssistantReadings readings;
  readings.memory = [] {
    return DiagnosticReport("memory.pressure", DiagnosticStatus::ok, {{"freeBytes", 1}}, "");
  };
  readings.storage = [] {
    return DiagnosticReport("storage.capacity", DiagnosticStatus::ok,
                            {{"totalBytes", 100}, {"freeBytes", 40}}, "");
  };
  readings.clock = [] { return std::chrono::system_clock::time_point{}; };
  return readings;
}

// The real window with the production features and question reader, over a
// key store, preferences and transport in memory.
struct Window {
  explicit Window(std::shared_ptr<FakeTransport> transport = nullptr) {
    // Has to come before parts.make(), which passes the transport to the pilot. Without an
    // argument the default stays, which replies "12 GB".
    if (transport) parts.transport = std::move(transport);
    auto pilot = parts.make();
    // Taken before the unique_ptr is moved into the panel model below. The pointer owns nothing
    // and is good only while the view lives.
    this->pilot = pilot.get();
    auto context = std::make_unique<AssistantContextModel>(std::make_shared<UnreadableIndex>());
    auto reader = std::make_shared<SavedAssistantQuestionReader>(
        std::make_shared<UnreadableIndex>(), fixedReadings());
    DashboardView::Options options;
    options.model = std::make_unique<testing::FakeDashboardModel>();
    options.features = std::make_unique<DashboardFeatures>();
    options.languages = testing::fixedLanguages(AppLanguage::english);
    options.appInfo = AppInfo();
    options.scopeProvider = [](const std::optional<QString>&) { return std::nullopt; };
    options.history = testing::unusedHistory();
    options.assistant =
        std::make_unique<AssistantPanelModel>(std::move(context), std::move(pilot), reader);
    view = std::make_unique<DashboardView>(std::move(options));
    view->resize(1100, 760);
    view->show();
  }

  void open(DashboardPage page) const {
    view->state().setPrimaryPage(page);
    // Handles the events queued by the page change, so that callers find the new page in place.
    QCoreApplication::processEvents();
  }
  template <typename Widget>
  Widget* on(DashboardPage page) const {
    open(page);
    EXPECT_NE(view->informationPage(), nullptr);
    auto* content = view->informationPage()->content();
    // findChild looks only at descendants, so the content widget itself is tried first.
    auto* found = qobject_cast<Widget*>(content);
    if (found == nullptr) found = content->findChild<Widget*>();
    EXPECT_NE(found, nullptr);
    return found;
  }
  template <typename Widget>
  Widget* child(QWidget* page, const char* name) const {
    return testing::namedChild<Widget>(*page, name);
  }

  PilotParts parts;
  AssistantOpenAIPilot* pilot = nullptr;
  // Declared last and so destroyed first, while the parts it works with still exist.
  std::unique_ptr<DashboardView> view;
};

TEST(AssistantWindowTest, NothingGoesOutUntilAskWithSendingOnThenExactlyThePreview) {
  Window window;
  // Opening the pages must send nothing by itself; the transport is checked further down, after
  // more actions that must not send either.
  for (const DashboardPage page : allDashboardPages) window.open(page);

  auto* assistant = window.on<AssistantView>(DashboardPage::assistant);
  window.child<QPlainTextEdit>(assistant, "question")->setPlainText(QStringLiteral("Swap?"));
  window.child<QPushButton>(assistant, "newQuestion")->click();
  window.view->languages().select(AppLanguage::spanish);
  QCoreApplication::processEvents();
  assistant = window.on<AssistantView>(DashboardPage::assistant);
  // No key is saved and sending is off, so the button stays disabled whatever was typed.
  EXPECT_FALSE(window.child<QPushButton>(assistant, "ask")->isEnabled());

  auto* settings = window.on<AssistantConnectionSettingsView>(DashboardPage::settings);
  // Typed but not saved: after leaving the page, neither the store nor the transport may have
  // received anything.
  QTest::keyClicks(window.child<QLineEdit>(settings, "keyField"),
                   QString::fromStdString("  " + validKey + " "));
  window.open(DashboardPage::history);
  testing::drain();
  EXPECT_TRUE(window.parts.transport->seen().empty());
  EXPECT_FALSE(window.parts.hasKey());

  settings = window.on<AssistantConnectionSettingsView>(DashboardPage::settings);
  // Shown, the page looks for a stored key first.
  ASSERT_TRUE(testing::keysSettled(*window.pilot));
  auto* field = window.child<QLineEdit>(settings, "keyField");
  EXPECT_EQ(field->text(), QString()) << "a half-typed key is forgotten on leaving";
  QTest::keyClicks(field, QString::fromStdString("  " + validKey + " "));
  window.child<QPushButton>(settings, "saveKey")->click();
  ASSERT_TRUE(testing::keysSettled(*window.pilot));
  // Saving through the page also leaves sending on, whereas the pilot's saveKey alone does not
  // touch the switch. Even so, nothing goes out before ask is clicked.
  EXPECT_TRUE(window.child<QCheckBox>(settings, "sendSwitch")->isChecked());
  testing::drain();
  EXPECT_TRUE(window.parts.transport->seen().empty());

  assistant = window.on<AssistantView>(DashboardPage::assistant);
  window.child<QPlainTextEdit>(assistant, "question")
      ->setPlainText(QStringLiteral("¿Qué ocupa más?"));
  window.child<QPushButton>(assistant, "ask")->click();
  ASSERT_TRUE(settle([&] { return !window.pilot->sending(); }));
  ASSERT_EQ(window.pilot->response(), QStringLiteral("12 GB"));
  const auto seen = window.parts.transport->seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].address, OpenAIService::endpoint);
  ASSERT_TRUE(window.pilot->preview());
  EXPECT_EQ(seen[0].body, window.pilot->preview()->body);
  // The index could not be read, and the context sent with the question has to say so instead of
  // blocking it.
  EXPECT_NE(window.pilot->preview()->request.contextSummary.find(
                SavedAssistantQuestionReader::indexUnavailable),
            std::string::npos);
  // Stays empty if the header is missing, which fails the comparison below. The key was typed with
  // two spaces before it and one after, and must arrive without them.
  std::optional<std::string> authorization;
  for (const auto& [name, value] : seen[0].headers) {
    if (name == "Authorization") authorization = value;
  }
  EXPECT_EQ(authorization, "Bearer " + validKey);
}

TEST(AssistantWindowTest, LeavingThePageWhileCheckingAbandonsTheQuestion) {
  auto release = std::make_shared<Gate>();
  Window window(std::make_shared<FakeTransport>(
      [release](const OpenAIHTTPRequest&, const DiagnosticCancellation& cancellation)
          -> std::expected<OpenAIHTTPResult, AssistantError> {
        // Holds the reply back, so the question is still running when the page is left.
        release->pass(&cancellation);
        return OpenAIHTTPResult{200, completedReply("late")};
      }));
  window.parts.storeKey(validKey);
  // The key was stored after the window was built, so the pilot has to detect it before
  // setEnabled(true) can take effect.
  window.pilot->detectSavedKey();
  ASSERT_TRUE(testing::keysSettled(*window.pilot));
  window.pilot->setEnabled(true);

  auto* assistant = window.on<AssistantView>(DashboardPage::assistant);
  window.child<QPushButton>(assistant, "ask")->click();
  // The preview appears before the reply, so from here the question is published and waiting on
  // the transport.
  ASSERT_TRUE(settle([&] { return window.pilot->preview().has_value(); }));
  // A language switch is no leaving.
  window.view->languages().select(AppLanguage::spanish);
  QCoreApplication::processEvents();
  EXPECT_TRUE(window.pilot->sending());

  window.open(DashboardPage::history);
  EXPECT_FALSE(window.pilot->sending());
  // Lets the held exchange finish, so that its "late" answer would show if it were not dropped.
  // The second ask below uses the same gate and is not held again.
  release->open();
  testing::drain();
  assistant = window.on<AssistantView>(DashboardPage::assistant);
  // isVisibleTo asks whether the widget would show if the page did, so the result does not depend
  // on the window being on screen. Only the row for asking is left, with no trace of the abandoned
  // question.
  EXPECT_TRUE(window.child<QWidget>(assistant, "askRow")->isVisibleTo(assistant));
  EXPECT_FALSE(window.child<QWidget>(assistant, "information")->isVisibleTo(assistant));
  EXPECT_FALSE(window.child<QWidget>(assistant, "answer")->isVisibleTo(assistant));
  EXPECT_FALSE(window.child<QWidget>(assistant, "errorRow")->isVisibleTo(assistant));

  // Leaving in any other state changes nothing.
  window.child<QPushButton>(assistant, "ask")->click();
  ASSERT_TRUE(settle([&] { return !window.pilot->sending(); }));
  // This time the question has finished before the page is left, so its answer and information are
  // still there on return.
  window.open(DashboardPage::settings);
  assistant = window.on<AssistantView>(DashboardPage::assistant);
  EXPECT_TRUE(window.child<QWidget>(assistant, "answer")->isVisibleTo(assistant));
  EXPECT_TRUE(window.child<QWidget>(assistant, "information")->isVisibleTo(assistant));
}

}  // namespace
}  // namespace quarvel
