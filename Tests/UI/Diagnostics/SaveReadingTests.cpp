/*
 * Checks when a finished reading can be saved to the history and what the save control says. The
 * first test is a table over the pure function that turns an action header state into controls.
 * The second drives a whole page: it enables the history, runs a reading, saves it, runs another,
 * and then saves by key into a store that fails. History changes and runs end later than the call
 * that starts them, so each step waits before the next one relies on it.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <string>

#include "Support/TemporaryFolder.h"
#include "UI/Diagnostics/ActionHeaderControls.h"
#include "UI/Diagnostics/DiagnosticsPageFixture.h"

namespace quarvel {
namespace {

using testing::PageWindow;
using testing::TemporaryFolder;

TEST(SaveReadingTest, TheControlFollowsTheHistoryAndTheSavedReading) {
  const Localizer english(AppLanguage::english, {}, "US");
  // The base state, in which saving is possible. Each case starts from a copy and spoils one or
  // two fields, so a wrong result points at those fields.
  ActionHeaderState finished;
  finished.canPrepareExport = true;
  finished.historyEnabled = true;
  struct Case {
    const char* name;
    std::function<void(ActionHeaderState&)> change;
    bool shown;
    bool enabled;
    const char* label;
    bool failure;
  };
  const Case cases[] = {
      {"ready", [](ActionHeaderState&) {}, true, true, "Save reading", false},
      {"history off", [](ActionHeaderState& s) { s.historyEnabled = false; }, false, false, "",
       false},
      {"no report", [](ActionHeaderState& s) { s.canPrepareExport = false; }, false, false, "",
       false},
      {"already saved", [](ActionHeaderState& s) { s.readingSaved = true; }, true, false,
       "Reading saved", false},
      {"history working", [](ActionHeaderState& s) { s.historyBusy = true; }, true, false,
       "Save reading", false},
      {"failed", [](ActionHeaderState& s) { s.historyFailed = true; }, true, true, "Save reading",
       true},
      {"failed with history off",
       [](ActionHeaderState& s) {
         // The failure message outlives switching the history off, although the button itself goes
         // away.
         s.historyFailed = true;
         s.historyEnabled = false;
       },
       false, false, "", true},
      {"failed without a report",
       [](ActionHeaderState& s) {
         // Without a report the message goes too, unlike in the case above: a failure alone is not
         // enough to show it.
         s.historyFailed = true;
         s.canPrepareExport = false;
       },
       false, false, "", false},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    ActionHeaderState state = finished;
    item.change(state);
    const ActionHeaderControls controls = actionHeaderControls(english, state);
    EXPECT_EQ(controls.saveReading.shown, item.shown);
    EXPECT_EQ(controls.saveReading.enabled, item.enabled);
    EXPECT_EQ(controls.saveReading.label, item.label);
    // The help text is compared only for a visible control; for a hidden one nothing is required
    // of it.
    if (item.shown) {
      EXPECT_EQ(controls.saveReading.help, english.text("history.saveHelp"));
    }
    EXPECT_EQ(controls.historyFailure,
              item.failure ? english.text("history.failed") : std::string());
  }
}

TEST(SaveReadingTest, SavesAFinishedReadingOnceAndAgainAfterANewRun) {
  TemporaryFolder home;
  PageWindow window(home.path().string());
  HistoryModel& history = window.view->history();
  history.changeEnabled(true);
  ASSERT_TRUE(PageWindow::waitFor([&] { return history.enabled() && !history.busy(); }));
  // Opened before the run, so the reading is not held and can finish while the test waits.
  window.service->gate.open();
  window.button("run")->click();
  ASSERT_TRUE(PageWindow::waitFor([&] { return window.model->canPrepareExport(); }));
  // Sets the history's time five seconds ahead, later than the moment the reading completed.
  window.history.now = ReferenceDate::now().addingSeconds(5);

  // This pointer is used until after the second run, so the page must keep the same button and
  // change only its text and enabled state.
  QPushButton* save = window.button("saveReading");
  ASSERT_TRUE(window.shown("saveReading"));
  EXPECT_EQ(save->text(), QStringLiteral("Save reading"));
  save->click();
  ASSERT_TRUE(PageWindow::waitFor([&] { return !history.busy(); }));
  ASSERT_EQ(history.entries().size(), 1u);
  EXPECT_EQ(history.entries()[0].section, DiagnosticSection::storage);
  EXPECT_EQ(save->text(), QStringLiteral("Reading saved"));
  EXPECT_FALSE(save->isEnabled());
  EXPECT_EQ(window.history.storage->writes, 1);

  // A new reading can be saved again.
  const auto first = window.model->readingID();
  window.button("run")->click();
  // The new identifier is required as well, so that the first reading's exportable state cannot
  // satisfy the wait.
  ASSERT_TRUE(PageWindow::waitFor(
      [&] { return window.model->canPrepareExport() && window.model->readingID() != first; }));
  EXPECT_EQ(save->text(), QStringLiteral("Save reading"));
  EXPECT_TRUE(save->isEnabled());

  // A store that fails shows the message under the report row. The key
  // saves too.
  window.history.storage->failWrite = true;
  window.view->show();
  window.view->activateWindow();
  // Key shortcuts depend on the active window, so the key is sent only once the window is active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.view.get()));
  QTest::keyClick(window.view.get(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  // The save may still be running or may already have failed by now; either one proves that the
  // key started it.
  EXPECT_TRUE(history.busy() || history.messageKey().has_value());
  ASSERT_TRUE(PageWindow::waitFor([&] { return !history.busy(); }));
  EXPECT_TRUE(window.shown("historyFailure"));
  // The failed write must not leave an entry: the one from the first save is still alone.
  EXPECT_EQ(history.entries().size(), 1u);
}

}  // namespace
}  // namespace quarvel
