/*
 * Clicks through the history page over a model with fake storage and checks what the page shows,
 * what the model and storage hold, and what the page reports to its host. Page seeds three
 * readings, installs the busy callback, builds the view and waits for the first load. Clearing and
 * switching off open a confirmation that has to be answered first; the model works on after the
 * answer, so tests settle before checking. Expected texts come by key from an English localizer.
 * The last test checks instead that the dashboard window uses the model it was given.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <string>
#include <vector>

#include "Support/HangDeadline.h"
#include "UI/History/HistoryFakes.h"
#include "UI/History/HistoryModel.h"
#include "UI/History/HistoryView.h"
#include "UI/History/ReadingComparisonView.h"
#include "UI/Shell/DashboardWindowState.h"
#include "UI/Shell/ModulePresentation.h"
#include "UI/Window/DashboardFakes.h"
#include "UI/Window/InformationPage.h"

namespace quarvel {
namespace {

using testing::HistoryFixture;

// Language, locale list and region are all fixed, so the results do not depend on the settings of
// the machine running the tests.
Localizer english() {
  return Localizer(AppLanguage::english, {"en_US"}, "US");
}

// Looks the key up in a new English localizer, so the expected labels follow the catalog and no
// copy of its wording is kept here.
QString text(const char* key, std::initializer_list<TextArgument> arguments = {}) {
  return QString::fromStdString(english().text(key, arguments));
}

// The diagnostic id is derived from the section, so the two cannot disagree. n sets just the last
// byte of the id; give each entry in a list its own n.
HistoryEntry entry(int n, DiagnosticSection section, ReferenceDate capturedAt,
                   ReferenceDate savedAt, HistoryEntry::Metrics metrics) {
  HistoryEntry made;
  Uuid::Bytes bytes{};
  bytes[15] = static_cast<std::uint8_t>(n);
  made.id = Uuid(bytes);
  made.capturedAt = capturedAt;
  made.savedAt = savedAt;
  made.section = section;
  made.diagnosticID = std::string(HistoryEntry::sectionDiagnosticID(section));
  made.status = DiagnosticStatus::ok;
  made.metrics = std::move(metrics);
  return made;
}

// The history page inside a host that records the busy reports. Three saved
// readings, newest saved first: memory, then two storage readings taken 90
// seconds apart on a volume of the same capacity, the later one with 100
// more bytes free.
struct Page {
  HistoryFixture fixture;
  // Declared before host: members are destroyed in reverse order, so the host and the view inside
  // it go while the model they refer to still exists.
  std::unique_ptr<HistoryModel> model;
  QWidget host;
  // Owned by host as its Qt parent, so it is not deleted here.
  HistoryView* view = nullptr;
  std::vector<bool> busyReports;

  explicit Page(bool on = true) {
    const ReferenceDate now = fixture.now;
    fixture.storage->bytes = HistoryRepository::encode({
        entry(3, DiagnosticSection::memory, now.addingSeconds(-400), now.addingSeconds(-100),
              {{"physicalBytes", 8 << 20}, {"swapUsedBytes", 0}}),
        entry(2, DiagnosticSection::storage, now.addingSeconds(-510), now.addingSeconds(-200),
              {{"totalBytes", 5000}, {"freeBytes", 1500}}),
        entry(1, DiagnosticSection::storage, now.addingSeconds(-600), now.addingSeconds(-300),
              {{"totalBytes", 5000}, {"freeBytes", 1400}}),
    });
    // Written before the model is made, because a model takes its starting position from the
    // recorded switch.
    if (on) fixture.defaults->set(HistoryModel::enabledKey, "true");
    model = fixture.model();
    // Installed before the view exists, so the view finds it whenever it looks up through its
    // parents. Requests to navigate are ignored; busy reports are kept in order.
    ModulePresentation::install(
        host, {[](ModulePage) {}, [this](bool busy) { busyReports.push_back(busy); }});
    auto* layout = new QVBoxLayout(&host);
    view = new HistoryView(*model, english(), &host);
    layout->addWidget(view);
    host.resize(700, 900);
    host.show();
    // No test code calls reload: the view itself starts the load. Waiting here means that, with
    // the switch on, the three cards are present when a test begins.
    settle();
  }

  void settle() const {
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !model->busy(); }, quarvel::testing::hangMilliseconds));
  }
  // Qt delivers shortcuts only in the active window, so call this before sending one, and again
  // after a dialog has taken the activation.
  void activate() {
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
  }
  // Cards follow the saved order, newest first: index 0 is the memory reading, 1 the later storage
  // reading (entry 2) and 2 the earlier one (entry 1).
  QCheckBox* toggle(int index) const { return view->cardToggles().at(index); }
  // Clicks the button whose label matches the catalog key, then waits until the view has let go of
  // the dialog. If no label matches, nothing is clicked and the wait runs out, which fails the
  // test. It does not wait for the model; call settle for that.
  void answer(const char* button) {
    QMessageBox* box = view->confirmation();
    ASSERT_NE(box, nullptr);
    for (QAbstractButton* candidate : box->buttons()) {
      if (candidate->text() == text(button)) candidate->click();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->confirmation() == nullptr; },
                                quarvel::testing::hangMilliseconds));
  }
};

TEST(HistoryViewTest, TwoTickedReadingsAreComparedInPlace) {
  Page page;
  ASSERT_EQ(page.view->cardToggles().size(), 3);
  // Index 1 was captured 510 seconds before now, and its label names the section and that capture
  // time in UTC, not the time it was saved.
  EXPECT_EQ(page.toggle(1)->text(),
            text("comparison.select",
                 {"Storage",
                  english().date(
                      ReferenceDate{page.fixture.now.secondsSinceReferenceDate - 510}.systemTime(),
                      "UTC") +
                      " UTC"}));
  EXPECT_TRUE(page.view->comparisonBlock()->isVisible());
  EXPECT_FALSE(page.view->resetButton()->isVisible());

  page.toggle(1)->click();
  page.toggle(2)->click();
  ReadingComparisonView* panel = page.view->comparisonView();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_FALSE(page.view->incompatibleLine()->isVisible());
  // The captures lie 600 and 510 seconds before now, so the window between them is 90 seconds.
  EXPECT_EQ(panel->windowLine()->text(), text("comparison.window", {"90.0"}));
  EXPECT_EQ(panel->caveat()->text(), text("comparison.scope"));
  ASSERT_NE(panel->scopeToggle(), nullptr);
  EXPECT_EQ(panel->scopeToggle()->text(), text("comparison.sameVolume"));
  // Both readings have a capacity of 5000 bytes, yet no change is listed until the user confirms
  // that they come from the same volume.
  EXPECT_TRUE(panel->changeLines().isEmpty());
  panel->scopeToggle()->click();
  // Free space went from 1400 to 1500 bytes. The capacity did not change and gets no line.
  EXPECT_EQ(panel->changeLines(),
            QStringList{text("comparison.delta", {"Free space", "+100 bytes"})});

  // A third reading cannot be ticked until one of the two is unticked.
  EXPECT_FALSE(page.toggle(0)->isEnabled());
  page.toggle(2)->click();
  EXPECT_TRUE(page.toggle(0)->isEnabled());
  // The view drops the panel when a tick goes, so later checks ask the view again and do not use
  // the old pointer.
  EXPECT_EQ(page.view->comparisonView(), nullptr);

  // Readings of different kinds cannot be compared.
  page.toggle(0)->click();
  // Two readings are ticked now, memory and storage, and the page shows a line of explanation
  // where the panel would be.
  EXPECT_EQ(page.view->comparisonView(), nullptr);
  EXPECT_TRUE(page.view->incompatibleLine()->isVisible());

  // The same pair again starts unconfirmed.
  page.toggle(0)->click();
  page.toggle(2)->click();
  ASSERT_NE(page.view->comparisonView(), nullptr);
  // The confirmation belonged to the earlier panel and is not remembered for the pair.
  EXPECT_FALSE(page.view->comparisonView()->scopeToggle()->isChecked());
  EXPECT_TRUE(page.view->comparisonView()->changeLines().isEmpty());
}

TEST(HistoryViewTest, TheShortcutClearsTheTicksOnlyWithoutAConfirmationOpen) {
  Page page;
  page.activate();
  page.toggle(1)->click();
  page.toggle(2)->click();
  ASSERT_EQ(page.view->selected().size(), 2u);

  // The click returns while the confirmation is still open, which lets the next line send the
  // shortcut behind it.
  page.view->clearButton()->click();
  QTest::keyClick(page.view, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(page.view->selected().size(), 2u);
  page.answer("cancel");

  page.activate();
  QTest::keyClick(page.view, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(page.view->selected().empty());
  EXPECT_EQ(page.view->comparisonView(), nullptr);
  EXPECT_FALSE(page.view->resetButton()->isVisible());
  EXPECT_TRUE(page.toggle(0)->isEnabled());
}

TEST(HistoryViewTest, ClearingAsksFirstAndEmptiesTheListAndTheTicks) {
  Page page;
  page.toggle(1)->click();
  // Drops the reports made during loading, so the lists expected below begin with the dialog.
  page.busyReports.clear();

  page.view->clearButton()->click();
  EXPECT_EQ(page.view->confirmation()->text(), text("history.clearConfirm"));
  // An open confirmation alone counts as busy, although the model has not started anything yet.
  EXPECT_EQ(page.busyReports, std::vector<bool>{true});
  page.answer("cancel");
  EXPECT_EQ(page.busyReports, (std::vector<bool>{true, false}));
  EXPECT_EQ(page.view->cardToggles().size(), 3);

  page.view->clearButton()->click();
  page.answer("history.clear");
  page.settle();
  EXPECT_TRUE(page.view->cardToggles().isEmpty());
  EXPECT_TRUE(page.view->selected().empty());
  EXPECT_FALSE(page.fixture.storage->bytes.has_value());
  EXPECT_EQ(page.view->messageLine()->text(), text("history.deleted"));
  EXPECT_EQ(page.view->countLine()->text(), text("history.count", {std::int64_t{0}}));
  EXPECT_EQ(page.view->stateLine()->text(), text("history.empty"));
  EXPECT_FALSE(page.view->comparisonBlock()->isVisible());
  // The switch stays on; the page stopped reporting itself busy.
  EXPECT_TRUE(page.view->enableSwitch()->isChecked());
  // Only the last report is checked, which leaves open how many the dialog and the removal send in
  // between.
  EXPECT_EQ(page.busyReports.back(), false);
}

TEST(HistoryViewTest, TheSwitchTurnsOffOnlyAfterConfirmationAndSpringsBackOnFailure) {
  Page page;
  page.view->enableSwitch()->click();
  // A click toggles a checkbox by itself, so a box that is still ticked here shows that the page
  // put it back to wait for the answer.
  EXPECT_TRUE(page.view->enableSwitch()->isChecked());
  EXPECT_EQ(page.view->confirmation()->text(), text("history.disableConfirm"));
  page.answer("cancel");
  EXPECT_TRUE(page.view->enableSwitch()->isChecked());
  EXPECT_TRUE(page.model->enabled());

  page.view->enableSwitch()->click();
  page.answer("history.disableDelete");
  page.settle();
  EXPECT_FALSE(page.view->enableSwitch()->isChecked());
  EXPECT_EQ(page.fixture.defaults->get(HistoryModel::enabledKey), "false");
  EXPECT_FALSE(page.fixture.storage->bytes.has_value());
  EXPECT_EQ(page.view->stateLine()->text(), text("history.off"));
  EXPECT_FALSE(page.view->countLine()->isVisible());
  EXPECT_FALSE(page.view->comparisonBlock()->isVisible());
  EXPECT_TRUE(page.view->cardToggles().isEmpty());
  // Clearing stays possible with the history off, so that a file left behind can still be deleted.
  EXPECT_TRUE(page.view->clearButton()->isEnabled());

  // Switching on reads the history first; when that fails it stays off.
  page.fixture.storage->failRead = true;
  // Switching on deletes nothing and asks for no confirmation, so no answer is given here.
  page.view->enableSwitch()->click();
  page.settle();
  EXPECT_FALSE(page.view->enableSwitch()->isChecked());
  EXPECT_EQ(page.view->messageLine()->text(), text("history.failed"));
  EXPECT_EQ(page.fixture.defaults->get(HistoryModel::enabledKey), "false");
}

TEST(HistoryViewTest, TheWindowShowsItsOwnHistoryOnTheHistoryPage) {
  HistoryFixture fixture;
  auto model = fixture.model();
  // Kept before ownership moves into the options, so that the window's model can be compared by
  // address.
  HistoryModel* shared = model.get();
  DashboardView::Options options;
  options.model = std::make_unique<testing::FakeDashboardModel>();
  options.languages = testing::fixedLanguages(AppLanguage::english);
  options.appInfo = AppInfo::fromPropertyList(
      "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict></dict></plist>");
  options.scopeProvider = [](const std::optional<QString>&) { return std::nullopt; };
  options.history = std::move(model);
  options.assistant = testing::offlineAssistant();
  DashboardView window(std::move(options));
  EXPECT_EQ(&window.history(), shared);

  window.state().setPrimaryPage(DashboardPage::history);
  auto* page = qobject_cast<HistoryView*>(window.informationPage()->content());
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(page->closeButton()->isVisible());
  // The new fixture has no recorded switch, so the page starts with the history off.
  EXPECT_FALSE(page->enableSwitch()->isChecked());
}

}  // namespace
}  // namespace quarvel
