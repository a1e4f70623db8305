/*
 * Drives the connection settings block through its widgets, as a user would, and checks what it
 * shows against what the key store and the preferences hold. A Settings makes a pilot from
 * in-memory parts, puts the view over it and shows it. Showing the view starts the search for a
 * stored key, so a key, preference or store failure meant for that search has to be set up before
 * Settings is built. The press helper waits for the pilot's key work, so the checks after it see
 * the outcome.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "AssistantFakes.h"
#include "QuarvelAssistant/OpenAIService.h"
#include "UI/Assistant/AssistantConnectionSettingsView.h"
#include "UI/Pages/DisclosureGroup.h"

namespace quarvel {
namespace {

using testing::Gate;
using testing::PilotParts;
using testing::ScriptedReader;
using testing::validKey;

// The settings block, shown, over a pilot in memory.
struct Settings {
  explicit Settings(PilotParts given = {}, bool english = true) : parts(std::move(given)) {
    pilot = parts.make();
    view = std::make_unique<AssistantConnectionSettingsView>(
        english, *pilot, nullptr, [this](const QUrl& url) { opened.push_back(url); });
    view->show();
    settle();
  }

  template <typename Widget = QWidget>
  Widget* find(const char* name) const {
    return testing::namedChild<Widget>(*view, name);
  }
  // Asks about visibility relative to the view, so a widget counts as shown when nothing between
  // it and the view hides it, even if the view itself is hidden.
  bool shown(const char* name) const { return find(name)->isVisibleTo(view.get()); }
  QLineEdit* field() const { return find<QLineEdit>("keyField"); }
  QCheckBox* sendSwitch() const { return find<QCheckBox>("sendSwitch"); }
  void type(const std::string& key) const {
    // Real key events add to what the field already holds and build up its undo history, which the
    // tests on forgetting a key rely on.
    QTest::keyClicks(field(), QString::fromStdString(key));
  }
  // Presses a button and lets what it asked of the key store be applied.
  void press(const char* name) const {
    // A click on a disabled button does nothing and reports nothing, so a test that cares must
    // check isEnabled itself.
    find<QPushButton>(name)->click();
    settle();
  }
  void settle() const { ASSERT_TRUE(testing::keysSettled(*pilot)); }

  // Members are destroyed in reverse order: the view goes first, while the pilot it refers to and
  // the list its callback fills still exist.
  PilotParts parts;
  std::unique_ptr<AssistantOpenAIPilot> pilot;
  std::vector<QUrl> opened;
  std::unique_ptr<AssistantConnectionSettingsView> view;
};

TEST(AssistantConnectionSettingsViewTest, FirstVisitAsksForAKeyInAMaskedField) {
  Settings settings;
  EXPECT_TRUE(settings.shown("entryForm"));
  EXPECT_FALSE(settings.shown("savedForm"));
  EXPECT_FALSE(settings.shown("cancelChange"));
  EXPECT_EQ(settings.field()->echoMode(), QLineEdit::Password);
  EXPECT_FALSE(settings.find<QPushButton>("saveKey")->isEnabled());
  EXPECT_FALSE(settings.sendSwitch()->isChecked());
  EXPECT_FALSE(settings.sendSwitch()->isEnabled());
  EXPECT_FALSE(settings.shown("accessNotice"));

  // Even a blank counts as typed; the pilot judges it.
  settings.type(" ");
  EXPECT_TRUE(settings.find<QPushButton>("saveKey")->isEnabled());
  // Return in the field saves nothing.
  QTest::keyClick(settings.field(), Qt::Key_Return);
  EXPECT_FALSE(settings.parts.hasKey());
  EXPECT_EQ(settings.field()->text(), QStringLiteral(" "));
}

TEST(AssistantConnectionSettingsViewTest, SavingDecidesTheFormTheSwitchAndTheNotice) {
  struct Case {
    const char* name;
    std::string typed;
    bool storeRefuses;
    bool savedForm;
    bool switchOn;
    bool notice;
  };
  // The first key is typed with a blank on each side and must still be accepted. The other two
  // fail at different points: one key does not pass the checks, the other is valid but the store
  // will not take it.
  const Case cases[] = {
      {"a valid key connects at once", " " + validKey + " ", false, true, true, false},
      {"a key that fails the checks", "sk-short", false, false, false, true},
      {"a store that refuses", validKey, true, false, false, true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Settings settings;
    // The store refuses only during the save; it works again before the results are read.
    settings.parts.store->setUnavailable(test.storeRefuses);
    settings.type(test.typed);
    settings.press("saveKey");
    settings.parts.store->setUnavailable(false);
    // The field is emptied after a failed save too, and its undo history goes with it, so the
    // typed key cannot be brought back.
    EXPECT_EQ(settings.field()->text(), QString());
    EXPECT_FALSE(settings.field()->isUndoAvailable());
    EXPECT_EQ(settings.shown("savedForm"), test.savedForm);
    EXPECT_EQ(settings.shown("entryForm"), !test.savedForm);
    EXPECT_EQ(settings.sendSwitch()->isChecked(), test.switchOn);
    EXPECT_EQ(settings.shown("accessNotice"), test.notice);
    EXPECT_EQ(settings.parts.hasKey(), test.savedForm);
    EXPECT_EQ(settings.parts.switchValue(), test.switchOn ? "true" : "false");
  }
}

TEST(AssistantConnectionSettingsViewTest,
     ChangingTheKeyCanBeCancelledAndAFailedChangeKeepsTheItem) {
  PilotParts parts;
  // Stored before Settings is built, because its constructor shows the view and waits for the
  // search to end.
  parts.storeKey(validKey);
  Settings settings(parts);
  ASSERT_TRUE(settings.shown("savedForm"));  // found when shown

  // Cancel is offered here because there is a saved form to go back to; on a first visit it stays
  // hidden.
  settings.press("changeKey");
  EXPECT_TRUE(settings.shown("entryForm"));
  EXPECT_TRUE(settings.shown("cancelChange"));
  settings.type("sk-typed-but-abandoned-0123");
  settings.press("cancelChange");
  EXPECT_TRUE(settings.shown("savedForm"));
  EXPECT_EQ(settings.field()->text(), QString());

  settings.press("changeKey");
  settings.type("sk-short");
  settings.press("saveKey");
  EXPECT_TRUE(settings.shown("entryForm"));
  EXPECT_TRUE(settings.shown("cancelChange"));
  EXPECT_TRUE(settings.shown("accessNotice"));
  // Reads the stored item directly: the rejected "sk-short" must not have replaced or erased the
  // earlier key.
  EXPECT_EQ(settings.parts.store
                ->item(AssistantAPIKeyStore::itemService, AssistantAPIKeyStore::itemAccount)
                ->bytes,
            validKey);
  // No ready key any more: cancelling leaves the entry form, without Cancel.
  settings.press("cancelChange");
  EXPECT_TRUE(settings.shown("entryForm"));
  EXPECT_FALSE(settings.shown("cancelChange"));
  // Shown again, detection finds the stored key.
  settings.view->hide();
  settings.view->show();
  settings.settle();
  EXPECT_TRUE(settings.shown("savedForm"));
}

TEST(AssistantConnectionSettingsViewTest, RemovingTheKeyFollowsTheStore) {
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "store refuses" : "removed");
    PilotParts parts;
    parts.storeKey(validKey);
    Settings settings(parts);
    // A stored key alone leaves the switch off, so this click turns it on and gives the removal
    // something to switch off.
    settings.sendSwitch()->click();
    ASSERT_TRUE(settings.sendSwitch()->isChecked());
    settings.parts.store->setUnavailable(refused);
    settings.press("removeKey");
    settings.parts.store->setUnavailable(false);
    // Sending goes off in both runs. When the store refuses, the key is still there, so the saved
    // form stays and the notice appears.
    EXPECT_FALSE(settings.sendSwitch()->isChecked());
    EXPECT_EQ(settings.shown("savedForm"), refused);
    EXPECT_EQ(settings.shown("accessNotice"), refused);
    EXPECT_EQ(settings.parts.hasKey(), refused);
  }
}

TEST(AssistantConnectionSettingsViewTest, WhileAQuestionRunsOnlyChangeAndRemoveAreOffered) {
  PilotParts parts;
  parts.storeKey(validKey);
  parts.preferences->set(AssistantOpenAIPilot::sendOnQuestionKey, "true");
  Settings settings(parts);
  auto reader = std::make_shared<ScriptedReader>();
  // The closed gate holds the reader, which keeps the question running. It is never opened here,
  // so the end of sending seen below comes from the removal.
  reader->gate = std::make_shared<Gate>();
  settings.pilot->ask(QStringLiteral("Why?"), reader);
  ASSERT_TRUE(settings.pilot->sending());
  EXPECT_FALSE(settings.sendSwitch()->isEnabled());
  EXPECT_TRUE(settings.find<QPushButton>("changeKey")->isEnabled());
  EXPECT_TRUE(settings.find<QPushButton>("removeKey")->isEnabled());
  settings.press("changeKey");
  settings.type(validKey);
  // The field holds a valid key, yet saving is blocked for as long as the question runs; once it
  // is dropped the same button is enabled.
  EXPECT_FALSE(settings.find<QPushButton>("saveKey")->isEnabled());
  // Removing switches sending off, which drops the question.
  settings.press("removeKey");
  EXPECT_FALSE(settings.pilot->sending());
  EXPECT_TRUE(settings.find<QPushButton>("saveKey")->isEnabled());
}

TEST(AssistantConnectionSettingsViewTest, ARestartWithTheSwitchOnShowsTheSavedFormWithoutTheStore) {
  PilotParts parts;
  parts.preferences->set(AssistantOpenAIPilot::sendOnQuestionKey, "true");
  // The store would refuse any request during this start, so the saved form and the switch have to
  // come from the preference alone, with no notice.
  parts.store->setUnavailable(true);
  Settings settings(parts);
  EXPECT_TRUE(settings.shown("savedForm"));
  EXPECT_TRUE(settings.sendSwitch()->isChecked());
  EXPECT_TRUE(settings.sendSwitch()->isEnabled());
  EXPECT_FALSE(settings.shown("accessNotice"));
}

TEST(AssistantConnectionSettingsViewTest, AHalfTypedKeyIsForgottenWhenTheBlockIsHidden) {
  Settings settings;
  settings.type("sk-half-typed");
  // Hiding must clear the undo history as well as the text, or undo could restore the half-typed
  // key when the block is shown again.
  settings.view->hide();
  EXPECT_EQ(settings.field()->text(), QString());
  EXPECT_FALSE(settings.field()->isUndoAvailable());
}

TEST(AssistantConnectionSettingsViewTest, TheDetailsNameTheModelAndLinkTheServicesPage) {
  struct Case {
    bool english;
    const char* title;
    const char* toggle;
    const char* caption;
  };
  const Case cases[] = {
      {true, "Assistant · connection", "Use OpenAI when I press Ask",
       "OpenAI · gpt-4.1-mini · up to 600 output tokens; no automatic retries"},
      {false, "Asistente · conexión", "Usar OpenAI cuando pulse Preguntar",
       "OpenAI · gpt-4.1-mini · máximo 600 tokens de salida; sin reintentos automáticos"},
  };
  for (const Case& test : cases) {
    Settings settings({}, test.english);
    EXPECT_EQ(settings.find<QLabel>("title")->text(), QString::fromUtf8(test.title));
    EXPECT_EQ(settings.sendSwitch()->text(), QString::fromUtf8(test.toggle));
    EXPECT_EQ(settings.find<QLabel>("modelCaption")->text(), QString::fromUtf8(test.caption));
    auto* details = settings.find<DisclosureGroup>("details");
    EXPECT_FALSE(details->isOpen());
    details->header()->click();
    settings.press("dataUseLink");
    // Stops the test when no page or more than one was opened, since the next lines read the first
    // entry. The callback records the address instead of starting a browser.
    ASSERT_EQ(settings.opened.size(), 1u);
    EXPECT_EQ(settings.opened[0].toString().toStdString(), OpenAIService::dataUsePage);
    EXPECT_EQ(settings.opened[0].scheme(), QStringLiteral("https"));
  }
}

}  // namespace
}  // namespace quarvel
