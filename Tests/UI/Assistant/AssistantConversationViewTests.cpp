/*
 * Runs the assistant page from typed question to shown answer or error, with a scripted reader and
 * a fake transport in place of the real ones. Asking makes the pilot read the context through the
 * reader, build a preview and send it; the rows of the view follow the pilot's state. Tests that
 * need to look at a running question give the reader a closed gate before asking, then open it and
 * wait until sending has ended.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "AssistantFakes.h"
#include "UI/Assistant/AssistantConversationView.h"
#include "UI/Assistant/AssistantPanelModel.h"
#include "UI/Assistant/AssistantView.h"
#include "UI/Pages/DisclosureGroup.h"

namespace quarvel {
namespace {

using testing::FakeTransport;
using testing::Gate;
using testing::PilotParts;
using testing::ScriptedReader;
using testing::settle;
using testing::validKey;

// The assistant page over a panel model whose pilot lives in memory.
struct Page {
  explicit Page(bool sendingOn, bool english = true,
                std::shared_ptr<FakeTransport> transport = nullptr) {
    // The key, the switch and the transport must be in place before make builds the pilot from
    // them. Every page has a stored key, so sendingOn alone decides whether it can ask.
    parts.storeKey(validKey);
    if (sendingOn) parts.preferences->set(AssistantOpenAIPilot::sendOnQuestionKey, "true");
    if (transport) parts.transport = std::move(transport);
    auto owned = parts.make();
    // The panel model takes ownership of the pilot below; this plain pointer lets the view and the
    // tests reach it afterwards.
    pilot = owned.get();
    model = std::make_unique<AssistantPanelModel>(nullptr, std::move(owned), reader);
    view = std::make_unique<AssistantView>(english, *model, *pilot, [this] { ++settingsOpened; });
    view->resize(900, 700);
    view->show();
  }

  template <typename Widget = QWidget>
  Widget* find(const char* name) const {
    return testing::namedChild<Widget>(*view, name);
  }
  bool shown(const char* name) const { return find(name)->isVisibleTo(view.get()); }
  QPlainTextEdit* editor() const { return find<QPlainTextEdit>("question"); }
  QPushButton* ask() const { return find<QPushButton>("ask"); }
  void ctrlReturn() const { QTest::keyClick(editor(), Qt::Key_Return, Qt::ControlModifier); }
  // Window shortcuts reach only the active window.
  void activate() const {
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    editor()->setFocus();
  }

  // The order matters: the reader must exist before the constructor body hands it to the model,
  // and the view, declared last, is destroyed before the model and pilot it refers to.
  PilotParts parts;
  std::shared_ptr<ScriptedReader> reader = std::make_shared<ScriptedReader>();
  AssistantOpenAIPilot* pilot = nullptr;
  std::unique_ptr<AssistantPanelModel> model;
  int settingsOpened = 0;
  std::unique_ptr<AssistantView> view;
};

TEST(AssistantConversationViewTest, TheRowsFollowThePilot) {
  Page off(false);
  EXPECT_FALSE(off.ask()->isEnabled());
  EXPECT_TRUE(off.shown("connectRow"));
  EXPECT_TRUE(off.shown("askRow"));
  EXPECT_FALSE(off.shown("checkingRow"));
  EXPECT_FALSE(off.shown("errorRow"));
  EXPECT_FALSE(off.shown("answer"));
  EXPECT_FALSE(off.shown("information"));
  off.find<QPushButton>("configure")->click();
  EXPECT_EQ(off.settingsOpened, 1);

  Page on(true);
  EXPECT_TRUE(on.ask()->isEnabled());
  EXPECT_FALSE(on.shown("connectRow"));
  // With the gate closed the question cannot finish, so the checking row can be observed before
  // the answer replaces it.
  on.reader->gate = std::make_shared<Gate>();
  on.ask()->click();
  EXPECT_TRUE(on.shown("checkingRow"));
  EXPECT_FALSE(on.shown("askRow"));
  EXPECT_FALSE(on.shown("information"));
  on.reader->gate->open();
  ASSERT_TRUE(settle([&] { return !on.pilot->sending(); }));
  EXPECT_TRUE(on.shown("askRow"));
  EXPECT_TRUE(on.shown("answer"));
  EXPECT_EQ(on.find<QLabel>("answerText")->text(), QStringLiteral("12 GB"));
  // Plain text keeps the label from interpreting markup that an answer might contain.
  EXPECT_EQ(on.find<QLabel>("answerText")->textFormat(), Qt::PlainText);
  EXPECT_TRUE(on.shown("information"));
  EXPECT_FALSE(on.find<DisclosureGroup>("information")->isOpen());

  // New question empties the answer, the preview and the draft.
  on.editor()->setPlainText(QStringLiteral("kept until New question"));
  on.find<QPushButton>("newQuestion")->click();
  EXPECT_EQ(on.editor()->toPlainText(), QString());
  EXPECT_EQ(on.model->draft(), QString());
  EXPECT_FALSE(on.shown("answer"));
  EXPECT_FALSE(on.shown("information"));
}

TEST(AssistantConversationViewTest, CancelAbandonsTheQuestionAndKeepsTheDraft) {
  Page page(true);
  page.reader->gate = std::make_shared<Gate>();
  page.editor()->setPlainText(QStringLiteral("Why so full?"));
  page.ask()->click();
  page.find<QPushButton>("cancel")->click();
  EXPECT_FALSE(page.pilot->sending());
  EXPECT_TRUE(page.shown("askRow"));
  EXPECT_EQ(page.model->draft(), QStringLiteral("Why so full?"));
  // Lets the abandoned read finish late. Its result must be ignored: no preview appears and
  // nothing reaches the transport.
  page.reader->gate->open();
  testing::drain();
  EXPECT_FALSE(page.shown("information"));
  EXPECT_TRUE(page.parts.transport->seen().empty());
}

TEST(AssistantConversationViewTest, TheDraftKeepsTheFirst2000Characters) {
  struct Case {
    const char* name;
    QString character;  // one user-perceived character
  };
  // The limit counts characters as a reader sees them, not QString units. An accented letter here
  // takes 2 units, so 2000 of them are 4000 units; a flag takes 4, so 2000 are 8000. Cutting at
  // 2000 units would keep just 500 flags.
  const Case cases[] = {
      {"plain letters", QStringLiteral("a")},
      {"a letter and a combining accent", QStringLiteral("e\u0301")},
      {"a flag of two code points", QStringLiteral("\U0001F1EA\U0001F1F8")},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Page page(true);
    QApplication::clipboard()->setText(test.character.repeated(2500));
    page.editor()->setFocus();
    // Pasting brings in all 2500 characters in one edit, so the excess has to be cut from the
    // inserted text rather than refused key by key.
    page.editor()->paste();
    EXPECT_EQ(page.model->draft(), test.character.repeated(2000));
    EXPECT_EQ(page.editor()->toPlainText(), page.model->draft());
  }
}

TEST(AssistantConversationViewTest, ABlankDraftAsksTheDefaultQuestionUnderItsOwnLabel) {
  struct Case {
    bool english;
    const char* draft;
    const char* label;
    const char* asked;
  };
  // A draft of nothing but white space counts as blank and gets the longer default question, under
  // a label of its own. Otherwise the draft is trimmed for sending: "  How much swap?\n" is asked
  // as "How much swap?".
  const Case cases[] = {
      {true, " \n\t", "What is using the most?",
       "What is using the most storage and memory, based on the available evidence?"},
      {false, "", "¿Qué está consumiendo más?",
       "¿Qué está consumiendo más espacio y memoria, según la información disponible?"},
      {true, "  How much swap?\n", "Ask", "How much swap?"},
      {false, "¿Y la memoria?", "Preguntar", "¿Y la memoria?"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.draft);
    Page page(true, test.english);
    page.editor()->setPlainText(QString::fromUtf8(test.draft));
    EXPECT_EQ(page.ask()->text(), QString::fromUtf8(test.label));
    page.ask()->click();
    ASSERT_TRUE(settle([&] { return !page.pilot->sending(); }));
    // The preview is optional, so its presence is confirmed before the request in it is read.
    ASSERT_TRUE(page.pilot->preview());
    EXPECT_EQ(page.pilot->preview()->request.question, test.asked);
    // Trimming and the default question affect the request alone; the draft keeps exactly what was
    // typed.
    EXPECT_EQ(page.model->draft(), QString::fromUtf8(test.draft));
  }
}

TEST(AssistantConversationViewTest, ControlReturnAsksOnlyWhileSendingIsOnAndNothingRuns) {
  Page off(false);
  // Without an active window the shortcut would not arrive, and the checks for no calls would pass
  // for the wrong reason.
  off.activate();
  off.ctrlReturn();
  testing::drain();
  EXPECT_EQ(off.reader->calls, 0);
  // The key press is ignored outright, rather than tried and reported as an error.
  EXPECT_EQ(off.pilot->failure(), std::nullopt);

  Page on(true);
  on.reader->gate = std::make_shared<Gate>();
  on.activate();
  on.ctrlReturn();
  EXPECT_TRUE(on.pilot->sending());
  // Pressed again while the first question is held at the gate; the counts of one below show that
  // it neither starts nor queues a second.
  on.ctrlReturn();
  on.reader->gate->open();
  ASSERT_TRUE(settle([&] { return !on.pilot->sending(); }));
  EXPECT_EQ(on.reader->calls, 1);
  EXPECT_EQ(on.parts.transport->seen().size(), 1u);
  // While Ask is not offered the key does nothing, not even break the line.
  EXPECT_FALSE(on.editor()->toPlainText().contains(QLatin1Char('\n')));
}

TEST(AssistantConversationViewTest, AnErrorLeadsToSettingsOnlyForTheKey) {
  struct Case {
    std::int64_t status;
    bool english;
    const char* text;
    bool review;
  };
  // Of these statuses 401 alone concerns the key, so it alone offers the way to Settings. A 429
  // points to the account, and a 500 gets the general text.
  const Case cases[] = {
      {401, true, "OpenAI rejected the saved key. Review it in Settings.", true},
      {401, false, "OpenAI rechazó la clave guardada. Revísala en Ajustes.", true},
      {429, true, "OpenAI reports a usage or credit limit. Review your account and ask again.",
       false},
      {500, true,
       "The answer could not be completed. You can ask again; no automatic retry was made.", false},
      {500, false,
       "No se pudo completar la respuesta. Puedes volver a preguntar; no se hizo un reintento "
       "automático.",
       false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.status);
    // The fake transport answers with the given status and an empty JSON object, so the status
    // decides the error.
    Page page(true, test.english, FakeTransport::replying(test.status, "{}"));
    page.ask()->click();
    ASSERT_TRUE(settle([&] { return !page.pilot->sending(); }));
    EXPECT_TRUE(page.shown("errorRow"));
    EXPECT_EQ(page.find<QLabel>("errorText")->text(), QString::fromUtf8(test.text));
    EXPECT_EQ(page.shown("reviewConnection"), test.review);
    // The preview stays beside the error.
    EXPECT_TRUE(page.shown("information"));
    if (test.review) {
      page.find<QPushButton>("reviewConnection")->click();
      EXPECT_EQ(page.settingsOpened, 1);
    }
  }
}

TEST(AssistantConversationViewTest, TheInformationUsedIsTheContextDocumentOnly) {
  Page page(true);
  page.editor()->setPlainText(QStringLiteral("Which folder is biggest?"));
  page.ask()->click();
  ASSERT_TRUE(settle([&] { return !page.pilot->sending(); }));
  auto* group = page.find<DisclosureGroup>("information");
  // The group starts closed; its header opens it as a user would.
  group->header()->click();
  const QString shown = page.find<QPlainTextEdit>("informationText")->toPlainText();
  EXPECT_EQ(shown.toStdString(), testing::contextDocument);
  // Equality alone would still hold if the expected document itself contained the question or the
  // model name, so both are ruled out separately.
  EXPECT_FALSE(shown.contains(QStringLiteral("Which folder")));
  EXPECT_FALSE(shown.contains(QStringLiteral("gpt-4.1-mini")));
}

TEST(AssistantConversationViewTest, EveryErrorHasItsTextInBothLanguages) {
  struct Case {
    OpenAIPilotError error;
    const char* english;
    const char* spanish;
  };
  // The texts are asked for directly, without a page or a failed request. The last two errors
  // share the general wording that a 500 status also gives, so they look the same to the user.
  const Case cases[] = {
      {OpenAIPilotError::invalidInput, "Review your question; do not include keys or secrets.",
       "Revisa tu pregunta; no incluyas claves o secretos."},
      {OpenAIPilotError::missingKey,
       "Configure the connection in Settings. If you already saved the key, you do not need to "
       "enter it again.",
       "La conexión necesita configurarse en Ajustes. Si ya guardaste la clave, no hace falta "
       "volver a escribirla."},
      {OpenAIPilotError::unavailableModel, "The model is not available for your API project.",
       "El modelo no está disponible para tu proyecto API."},
      {OpenAIPilotError::consentRequired,
       "The answer could not be completed. You can ask again; no automatic retry was made.",
       "No se pudo completar la respuesta. Puedes volver a preguntar; no se hizo un reintento "
       "automático."},
      {OpenAIPilotError::tooLarge,
       "The answer could not be completed. You can ask again; no automatic retry was made.",
       "No se pudo completar la respuesta. Puedes volver a preguntar; no se hizo un reintento "
       "automático."},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(AssistantConversationView::errorText(test.error, true),
              QString::fromUtf8(test.english));
    EXPECT_EQ(AssistantConversationView::errorText(test.error, false),
              QString::fromUtf8(test.spanish));
  }
}

}  // namespace
}  // namespace quarvel
