#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <string>
#include <vector>

#include "QuarvelCore/InMemoryPreferenceStore.h"
#include "UI/Shell/DashboardWindowState.h"
#include "UI/Shell/ModuleNavigation.h"
#include "UI/Shell/PlannedCategoryRow.h"
#include "UI/Window/DashboardFakes.h"
#include "UI/Window/Sidebar.h"
#include "UI/Window/SidebarEntry.h"

namespace quarvel {
namespace {

using Log = std::vector<std::string>;

// A diagnostics model that records every section it is asked for, busy or
// not, so a test sees whether the sidebar asked at all.
class SelectionRecordingModel final : public DashboardModel {
 public:
  std::optional<QString> folder() const override { return std::nullopt; }
  std::optional<QUuid> readingID() const override { return std::nullopt; }
  bool isBusy() const override { return busy; }
  // Only the request is noted: the model does not become busy by itself, so a test decides with
  // setBusy when a reading is running.
  void select(DiagnosticSection section) override { selected.push_back(section); }
  void chooseFolder(const QString&) override {}
  std::optional<QString> compatibilityNotice(const Localizer&) const override { return {}; }

  // The flag changes before the signal goes out, so a slot that asks isBusy() gets the new value.
  // The signal is sent even when the value is the same as before.
  void setBusy(bool value) {
    busy = value;
    emit busyChanged();
  }

  bool busy = false;
  // Requests in the order they came, repeats included. A test that wants to show that nothing more
  // was asked must clear the list first.
  std::vector<DiagnosticSection> selected;
};

// Wraps the entries in a minimal property list. They go in as they are, without escaping, so the
// caller passes well-formed XML; an empty string gives an empty dictionary.
std::string plist(const std::string& entries) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>" + entries +
         "</dict></plist>";
}

// A complete dashboard for one test. The view owns the model and the language settings, so `model`
// and `languages` are valid only while `view` lives. `view` is declared last and is therefore
// destroyed first, while the log and the store are still there.
struct Window {
  std::shared_ptr<Log> log = std::make_shared<Log>();
  std::shared_ptr<InMemoryPreferenceStore> store = std::make_shared<InMemoryPreferenceStore>();
  LanguageSettingsObject* languages = nullptr;
  SelectionRecordingModel* model = nullptr;
  std::unique_ptr<DashboardView> view;

  explicit Window(AppLanguage language = AppLanguage::english, const std::string& info = "") {
    // The system prefers French: following it falls back to English.
    auto settings = std::make_unique<LanguageSettings>(
        store, [] { return std::vector<std::string>{"fr_FR"}; }, [] { return std::string("FR"); });
    // The language is chosen before the view exists, so the labels are built in it from the start
    // and no change signal is involved.
    settings->select(language);
    auto object = std::make_unique<LanguageSettingsObject>(std::move(settings));
    // The plain pointer is taken before ownership moves into the options; afterwards the
    // unique_ptr is empty. The same goes for `model` below.
    languages = object.get();
    DashboardView::Options options;
    auto recording = std::make_unique<SelectionRecordingModel>();
    model = recording.get();
    options.model = std::move(recording);
    // The features share this log with the test, which can then check that no feature was asked to
    // do anything.
    options.features = std::make_unique<testing::RecordingFeatures>(log);
    options.languages = std::move(object);
    options.appInfo = AppInfo::fromPropertyList(plist(info));
    options.scopeProvider = [](const std::optional<QString>&) { return std::nullopt; };
    options.history = testing::unusedHistory();
    options.assistant = testing::offlineAssistant();
    view = std::make_unique<DashboardView>(std::move(options));
  }

  // The view hands its sidebar out under a more general type. The cast gives the tests the
  // accessors of Sidebar itself.
  Sidebar& sidebar() const { return *static_cast<Sidebar*>(view->sidebar()); }
  DashboardWindowState& state() const { return view->state(); }

  // Needed by tests that press keys, since window shortcuts answer only in the active window. A
  // failed assertion leaves this function but not the test that called it.
  void showActive() const {
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
  }
};

// Where a widget is drawn in its window, top to bottom.
int positionOf(const QWidget* widget) {
  // The position is taken in window coordinates, so entries that sit in different containers can
  // be compared with one another.
  return widget->mapTo(widget->window(), QPoint(0, 0)).y();
}

QStringList entryTexts(const Sidebar& sidebar) {
  QStringList texts;
  // The texts follow the order of `availableCategories`. Each of these categories must have an
  // entry, because the pointer is used without a check.
  for (CleaningCategory category : Sidebar::availableCategories) {
    texts << sidebar.categoryEntry(category)->text();
  }
  return texts;
}

TEST(SidebarTest, ListsTheCategoriesInTheHomeGroupsOrderAndThePlannedOnesDisabled) {
  Window window;
  window.view->resize(1000, 1400);
  window.view->show();
  // Positions mean something only once the layout has been applied, so the window is given a size
  // and shown before any of them is read.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.view.get()));
  Sidebar& sidebar = window.sidebar();
  EXPECT_EQ(sidebar.width(), 228);
  EXPECT_EQ(entryTexts(sidebar), QStringList({"Temporary files", "Browsers", "Python", "Java",
                                              "Applications", "Codex", "Docker", "Trash"}));
  // Drawn in that order, top to bottom, below the overview.
  int previous = positionOf(sidebar.overviewEntry());
  // Each entry must lie strictly below the one before it. The chain starts at the overview, so a
  // category drawn above the overview would fail as well.
  for (CleaningCategory category : Sidebar::availableCategories) {
    const int position = positionOf(sidebar.categoryEntry(category));
    EXPECT_GT(position, previous) << toString(category);
    previous = position;
  }
  // An assertion, because the two lines after it index the rows and must not run on a shorter
  // list.
  ASSERT_EQ(sidebar.plannedRows().size(), 2);
  EXPECT_EQ(sidebar.plannedRows()[0]->category(), CleaningCategory::chatgpt);
  EXPECT_EQ(sidebar.plannedRows()[1]->category(), CleaningCategory::whatsapp);
  for (PlannedCategoryRow* row : sidebar.plannedRows()) {
    EXPECT_FALSE(row->isEnabled());
    // `previous` still holds the position of the last available category and is not moved on here.
    // Both planned rows must lie below that category; their order between themselves is checked by
    // index above.
    EXPECT_GT(positionOf(row), previous);
  }
  // A planned category has a row but no entry, and asking for its entry gives null. Code that
  // looks up an entry for an arbitrary category must allow for that.
  EXPECT_EQ(sidebar.categoryEntry(CleaningCategory::chatgpt), nullptr);
  EXPECT_EQ(sidebar.categoryEntry(CleaningCategory::whatsapp), nullptr);

  // The earlier tools start folded away.
  EXPECT_FALSE(sidebar.readingEntry(DiagnosticSection::storage)->isVisible());
  // The tools have to be unfolded before their positions are compared, since hidden entries are
  // not laid out with the rest.
  sidebar.toolsToggle()->click();
  EXPECT_TRUE(sidebar.readingEntry(DiagnosticSection::storage)->isVisible());
  // The chain starts again from the last planned row, so the tools must come below the whole list
  // of categories.
  previous = positionOf(sidebar.plannedRows().back());
  // The element type is written out so that the entries go in as plain QWidget pointers, whatever
  // their own classes are.
  for (QWidget* entry : std::initializer_list<QWidget*>{
           sidebar.readingEntry(DiagnosticSection::storage),
           sidebar.readingEntry(DiagnosticSection::memory),
           sidebar.readingEntry(DiagnosticSection::processes),
           sidebar.readingEntry(DiagnosticSection::files), sidebar.modulesEntry(),
           sidebar.historyEntry(), sidebar.keyboardEntry(), sidebar.privacyEntry()}) {
    const int position = positionOf(entry);
    EXPECT_GT(position, previous) << entry->accessibleName().toStdString();
    previous = position;
  }
}

// Checks the labels as first built, with a new window for each language. Changing the language of
// a window that is already open is covered by the picker test.
TEST(SidebarTest, FollowsTheLanguageInEveryLabel) {
  struct Case {
    AppLanguage language;
    QStringList headings;
    QString overview;
    QString firstCategory;
    QString tools;
    QString modules;
    QString history;
    QString picker;
  };
  // The third case expects exactly the English texts. `Window` reports fr_FR as the only system
  // language, so following the system must end in the fallback.
  const Case cases[] = {
      {AppLanguage::spanish,
       {"CATEGOR\u00CDAS", "EN PREPARACI\u00D3N"},
       "Vista general",
       "Temporales",
       "Herramientas anteriores",
       "M\u00F3dulos existentes",
       "Historial local",
       "Seguir al sistema"},
      {AppLanguage::english,
       {"CATEGORIES", "IN PREPARATION"},
       "Overview",
       "Temporary files",
       "Previous tools",
       "Existing modules",
       "Local history",
       "Follow system"},
      // French is neither language: English, also in the inline texts.
      {AppLanguage::system,
       {"CATEGORIES", "IN PREPARATION"},
       "Overview",
       "Temporary files",
       "Previous tools",
       "Existing modules",
       "Local history",
       "Follow system"},
  };
  for (const Case& test : cases) {
    Window window(test.language);
    Sidebar& sidebar = window.sidebar();
    QStringList headings;
    // The headings are compared as one list, so a missing, extra or swapped heading fails too.
    for (QLabel* heading : sidebar.headings()) headings << heading->text();
    EXPECT_EQ(headings, test.headings);
    EXPECT_EQ(sidebar.overviewEntry()->text(), test.overview);
    EXPECT_EQ(sidebar.categoryEntry(CleaningCategory::temporary)->text(), test.firstCategory);
    EXPECT_EQ(sidebar.toolsToggle()->text(), test.tools);
    EXPECT_EQ(sidebar.modulesEntry()->text(), test.modules);
    EXPECT_EQ(sidebar.historyEntry()->text(), test.history);
    EXPECT_EQ(sidebar.languagePicker()->itemText(0), test.picker);
    // The two languages keep their own names in every case; only the first item is translated. The
    // indexes 0, 1 and 2 stand for system, Spanish and English, and the picker test relies on the
    // same order.
    EXPECT_EQ(sidebar.languagePicker()->itemText(1), "Espa\u00F1ol");
    EXPECT_EQ(sidebar.languagePicker()->itemText(2), "English");
  }
}

TEST(SidebarTest, HighlightsTheOverviewOrTheCategoryOfTheShownPage) {
  // `selected` is the category stored in the state and `category` the one expected to light up.
  // They are kept apart because a stored category must not light up on a page that does not show
  // it.
  struct Case {
    DashboardPage page;
    CleaningCategory selected;
    bool overview;
    std::optional<CleaningCategory> category;
  };
  // The second case has the page and the stored category disagree: Docker is stored, but the
  // applications page lights up Applications. On the storage and preparation pages the stored
  // category decides, and on the pages from diagnostics onwards nothing lights up.
  const Case cases[] = {
      {DashboardPage::categories, CleaningCategory::applications, true, std::nullopt},
      {DashboardPage::applications, CleaningCategory::docker, false,
       CleaningCategory::applications},
      {DashboardPage::storageArea, CleaningCategory::browsers, false, CleaningCategory::browsers},
      {DashboardPage::categoryPreparation, CleaningCategory::java, false, CleaningCategory::java},
      {DashboardPage::diagnostics, CleaningCategory::java, false, std::nullopt},
      {DashboardPage::modules, CleaningCategory::applications, false, std::nullopt},
      {DashboardPage::assistant, CleaningCategory::applications, false, std::nullopt},
      {DashboardPage::settings, CleaningCategory::applications, false, std::nullopt},
      {DashboardPage::history, CleaningCategory::applications, false, std::nullopt},
      {DashboardPage::keyboardGuide, CleaningCategory::trash, false, std::nullopt},
      {DashboardPage::privacyData, CleaningCategory::applications, false, std::nullopt},
  };
  // One window goes through all the cases, so each step also shows that the highlight of the step
  // before has been taken away.
  Window window;
  Sidebar& sidebar = window.sidebar();
  for (const Case& test : cases) {
    window.state().setSelectedCategory(test.selected);
    window.state().setPrimaryPage(test.page);
    SCOPED_TRACE(static_cast<int>(test.page));
    EXPECT_EQ(sidebar.overviewEntry()->highlighted(), test.overview);
    // The highlight is only a matter of looks, so the same fact must reach screen readers through
    // the description, which has to be empty again when the overview is not selected.
    EXPECT_EQ(sidebar.overviewEntry()->accessibleDescription(),
              test.overview ? QString("Selected") : QString());
    for (CleaningCategory category : Sidebar::availableCategories) {
      // An empty optional equals no category, so in those cases every entry is expected to be
      // unlit.
      EXPECT_EQ(sidebar.categoryEntry(category)->highlighted(), test.category == category)
          << toString(category);
    }
  }
}

TEST(SidebarTest, EntriesChangeThePageAndOpenCategoriesWithoutReadingThem) {
  Window window;
  Sidebar& sidebar = window.sidebar();

  // Three categories are clicked because they lead to three different pages: Docker to the
  // preparation page, Applications to its own page and the temporary files to the storage area.
  sidebar.categoryEntry(CleaningCategory::docker)->click();
  EXPECT_EQ(window.state().primaryPage(), DashboardPage::categoryPreparation);
  EXPECT_EQ(window.state().selectedCategory(), CleaningCategory::docker);
  sidebar.categoryEntry(CleaningCategory::applications)->click();
  EXPECT_EQ(window.state().primaryPage(), DashboardPage::applications);
  sidebar.categoryEntry(CleaningCategory::temporary)->click();
  EXPECT_EQ(window.state().primaryPage(), DashboardPage::storageArea);
  // The message is evaluated only when the expectation fails, that is when the log has a first
  // element. On success front() is not called on the empty log.
  EXPECT_TRUE(window.log->empty()) << window.log->front();

  struct Case {
    QAbstractButton* entry;
    DashboardPage page;
  };
  const Case cases[] = {
      {sidebar.overviewEntry(), DashboardPage::categories},
      {sidebar.historyEntry(), DashboardPage::history},
      {sidebar.keyboardEntry(), DashboardPage::keyboardGuide},
      {sidebar.privacyEntry(), DashboardPage::privacyData},
      {sidebar.assistantButton(), DashboardPage::assistant},
      {sidebar.settingsButton(), DashboardPage::settings},
  };
  // All clicks go to the same window, and neighbouring cases expect different pages, so an entry
  // that did nothing would leave the previous page showing and fail.
  for (const Case& test : cases) {
    test.entry->click();
    EXPECT_EQ(window.state().primaryPage(), test.page) << test.entry->text().toStdString();
  }
  // None of the clicks so far may have asked the model for a reading. The click on a reading entry
  // that follows shows that the list does record when something is asked.
  EXPECT_TRUE(window.model->selected.empty());

  sidebar.readingEntry(DiagnosticSection::files)->click();
  EXPECT_EQ(window.state().primaryPage(), DashboardPage::diagnostics);
  EXPECT_EQ(window.model->selected, std::vector{DiagnosticSection::files});

  // Moving between the other pages must not mount the modules; this is checked just before the
  // click that does.
  EXPECT_FALSE(window.state().modulesMounted());
  sidebar.modulesEntry()->click();
  EXPECT_TRUE(window.state().modulesMounted());
  EXPECT_EQ(window.state().primaryPage(), DashboardPage::modules);
}

TEST(SidebarTest, LocksEveryControlWhileAPageIsBusyAReadingRunsOrTrashIsPrepared) {
  struct Case {
    const char* name;
    // Turns one cause of the lock on or off. The three causes live in different objects, the
    // model, the module navigation and the window state, and each must be enough by itself.
    std::function<void(Window&, bool)> set;
  };
  const Case cases[] = {
      {"reading", [](Window& window, bool on) { window.model->setBusy(on); }},
      {"busy page",
       [](Window& window, bool on) {
         window.view->moduleNavigation().setBusy(ModulePage::docker, on);
       }},
      {"trash preparation", [](Window& window, bool on) { window.state().setPreparingTrash(on); }},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // Each cause gets a new window, so a lock left over from one cannot hide a missing lock in the
    // next.
    Window window;
    window.view->show();
    Sidebar& sidebar = window.sidebar();
    // A sample from each group of controls. The reading entry is still folded away here, which
    // does not matter: a widget can be enabled while it is hidden.
    const std::vector<QWidget*> controls = {
        sidebar.overviewEntry(),   sidebar.categoryEntry(CleaningCategory::java),
        sidebar.historyEntry(),    sidebar.readingEntry(DiagnosticSection::memory),
        sidebar.assistantButton(), sidebar.settingsButton(),
        sidebar.languagePicker()};
    test.set(window, true);
    EXPECT_TRUE(sidebar.locked());
    for (QWidget* control : controls) EXPECT_FALSE(control->isEnabled());
    // A click on a disabled button does nothing in Qt. The page therefore stays on diagnostics,
    // where the window started, and the model is not asked.
    sidebar.overviewEntry()->click();
    sidebar.readingEntry(DiagnosticSection::memory)->click();
    EXPECT_EQ(window.state().primaryPage(), DashboardPage::diagnostics);
    EXPECT_TRUE(window.model->selected.empty());

    test.set(window, false);
    EXPECT_FALSE(sidebar.locked());
    for (QWidget* control : controls) EXPECT_TRUE(control->isEnabled());
    // Unlocking must not simply enable everything: the planned rows were disabled before the lock
    // and have to stay so.
    for (PlannedCategoryRow* row : sidebar.plannedRows()) EXPECT_FALSE(row->isEnabled());
    // The click that had no effect under the lock now works, which shows that the entry answers
    // again and does not just look enabled.
    sidebar.overviewEntry()->click();
    EXPECT_EQ(window.state().primaryPage(), DashboardPage::categories);
  }
}

TEST(SidebarTest, CommandDigitsSwitchTheReadingOnlyOnTheDiagnosticsPageWhileTheGateIsOpen) {
  Window window;
  window.showActive();
  const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
    // The key goes to the window and not to a particular entry, so the shortcut has to find its
    // own target. Events are processed afterwards so that queued effects have happened before the
    // test looks.
    QTest::keyClick(window.view.get(), key, modifiers);
    QApplication::processEvents();
  };

  // Folded away, the reading entries still answer their keys.
  press(Qt::Key_2);
  // The digits follow the order of the entries: 1 storage, 2 memory, 3 processes, 4 files.
  EXPECT_EQ(window.model->selected, std::vector{DiagnosticSection::memory});
  EXPECT_EQ(window.state().primaryPage(), DashboardPage::diagnostics);
  press(Qt::Key_4);
  press(Qt::Key_1);
  press(Qt::Key_3);
  // The keys were pressed as 4, 1, 3 after the first 2, out of order on purpose: the list must
  // follow the keys and not the order of the entries.
  EXPECT_EQ(window.model->selected,
            (std::vector{DiagnosticSection::memory, DiagnosticSection::files,
                         DiagnosticSection::storage, DiagnosticSection::processes}));
  // Emptied here so that the later checks for an empty list speak only of the keys pressed after
  // this point.
  window.model->selected.clear();

  // On the home page the gate is closed.
  window.state().setPrimaryPage(DashboardPage::categories);
  press(Qt::Key_2);
  press(Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(window.model->selected.empty());
  EXPECT_EQ(window.state().primaryPage(), DashboardPage::categories);

  // While a reading runs the entries are locked.
  window.state().setPrimaryPage(DashboardPage::diagnostics);
  // The page is diagnostics again, so the busy model is the one thing left that can stop the key.
  window.model->setBusy(true);
  press(Qt::Key_2);
  EXPECT_TRUE(window.model->selected.empty());
  window.model->setBusy(false);

  // An alert that does not lock the sidebar still closes the gate.
  window.state().setFinderError(true);
  // The view is made active again before the key is pressed, so that the closed gate is what keeps
  // the key from working and not a lost focus.
  window.view->activateWindow();
  press(Qt::Key_2);
  EXPECT_TRUE(window.model->selected.empty());
  window.state().setFinderError(false);
  QApplication::processEvents();
  window.view->activateWindow();
  // The keys that follow are expected to work, so the test first waits until the window is active
  // again after the alert.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.view.get()));

  press(Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
  // This key did nothing on the home page and now opens the history, so the gate has opened again
  // after the alert.
  EXPECT_EQ(window.state().primaryPage(), DashboardPage::history);
  // The guide's key belongs to the diagnostics page only.
  press(Qt::Key_Slash);
  EXPECT_EQ(window.state().primaryPage(), DashboardPage::history);
  window.state().setPrimaryPage(DashboardPage::diagnostics);
  press(Qt::Key_Slash);
  EXPECT_EQ(window.state().primaryPage(), DashboardPage::keyboardGuide);
}

TEST(SidebarTest, LanguagePickerSelectsAndFollowsTheSettings) {
  Window window(AppLanguage::english);
  Sidebar& sidebar = window.sidebar();
  QComboBox* picker = sidebar.languagePicker();
  // English is the third item. The index must reflect the choice made before the view was built.
  EXPECT_EQ(picker->currentIndex(), 2);

  // The signal is sent by hand because it stands for a choice made by the user; setting the
  // current index from code does not send it.
  picker->activated(1);
  EXPECT_EQ(window.languages->selection(), AppLanguage::spanish);
  EXPECT_EQ(window.store->get(LanguageSettings::preferenceKey), "es");
  // The labels of the open window change with the choice, and so does the picker's own first item,
  // whose text depends on the language. The index is checked after that, since rewriting the items
  // must not lose the selection.
  EXPECT_EQ(sidebar.overviewEntry()->text(), "Vista general");
  EXPECT_EQ(picker->itemText(0), "Seguir al sistema");
  EXPECT_EQ(picker->currentIndex(), 1);

  // Following the system removes the stored choice; French falls back to English.
  picker->activated(0);
  EXPECT_EQ(window.languages->selection(), AppLanguage::system);
  // Following the system is stored as no value at all, not as a value of its own, so an absent
  // preference and this choice mean the same.
  EXPECT_FALSE(window.store->get(LanguageSettings::preferenceKey).has_value());
  EXPECT_EQ(sidebar.overviewEntry()->text(), "Overview");

  // A choice made elsewhere shows in the picker.
  window.languages->select(AppLanguage::spanish);
  // Here the change starts in the settings and the picker only follows. The rows and headings
  // checked next show that the rest of the sidebar hears of it too.
  EXPECT_EQ(picker->currentIndex(), 1);
  EXPECT_EQ(sidebar.plannedRows()[0]->accessibleName(),
            "ChatGPT, en preparaci\u00F3n, no disponible");
  EXPECT_EQ(sidebar.headings()[1]->text(), "EN PREPARACI\u00D3N");
}

// The line depends on the application's property list alone, so each case builds a window from its
// own entries.
TEST(SidebarTest, ShowsTheBuildLineOnlyInALocalTestBuild) {
  // An empty `line` means that the label must not exist at all, which is different from a label
  // with empty text.
  struct Case {
    std::string info;
    std::optional<QString> line;
  };
  // The flag counts only as a real boolean: the string "true" gives no line. The version counts
  // only as a string: 42 as a string is appended, while the integer 7 leaves the text ending after
  // the separator, just as a missing version does.
  const Case cases[] = {
      {"", std::nullopt},
      {"<key>QuarvelLocalValidation</key><false/><key>CFBundleVersion</key><string>7</string>",
       std::nullopt},
      {"<key>QuarvelLocalValidation</key><string>true</string>", std::nullopt},
      {"<key>QuarvelLocalValidation</key><true/>", QString("LOCAL \u00B7 ")},
      {"<key>QuarvelLocalValidation</key><true/><key>CFBundleVersion</key><integer>7</integer>",
       QString("LOCAL \u00B7 ")},
      {"<key>QuarvelLocalValidation</key><true/><key>CFBundleVersion</key><string>42</string>",
       QString("LOCAL \u00B7 42")},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.info);
    Window window(AppLanguage::english, test.info);
    QLabel* line = window.sidebar().buildLine();
    EXPECT_EQ(line != nullptr, test.line.has_value());
    // Both sides are checked because the expectation above does not stop the test; after a
    // mismatch one of them would be missing here.
    if (line != nullptr && test.line) {
      EXPECT_EQ(line->text(), *test.line);
      // The version comes from outside the code, so the label must show it literally and not read
      // it as rich text.
      EXPECT_EQ(line->textFormat(), Qt::PlainText);
    }
  }
}

}  // namespace
}  // namespace quarvel
