/*
 * Builds the applications page over a model and a removal state whose services are fakes, then
 * presses its buttons and reads its labels. A removal goes from selection to offer, prepared plan,
 * confirmation and outcome; the plan and its notice live in the state, so they outlast a page.
 * Preparation runs on a worker and can be held or made to fail, and the fake move returns a chosen
 * outcome without touching a file. Further tests cover notices, row texts, showing an installation
 * in the file manager and entries left by an interrupted removal.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "QuarvelApplications/ApplicationRemoval.h"
#include "Support/HangDeadline.h"
#include "Support/TemporaryFolder.h"
#include "UI/Applications/ApplicationRemovalState.h"
#include "UI/Applications/ApplicationsInventoryTexts.h"
#include "UI/Applications/ApplicationsInventoryView.h"
#include "UI/Pages/DisclosureGroup.h"
#include "UI/RevealClick.h"
#include "UI/StalledReveal.h"

namespace quarvel {
namespace {

using namespace std::chrono_literals;

// The folder of the user's own desktop entries, inside the data folder that page() gives to the
// policy. An entry here can be removed.
const std::string entries = "/home/u/.local/share/applications";

// Marks the metadata as readable and the Homebrew check as done, so the records look like those of
// a complete reading.
InstalledApplication desktopRecord(const std::string& path, const std::string& name,
                                   ApplicationKind kind = ApplicationKind::mac,
                                   std::optional<std::string> version = {}) {
  InstalledApplication application(path, name, kind, origin::unknown);
  application.bundleID = "org.example." + name;
  application.version = std::move(version);
  application.metadataReadable = true;
  application.homebrewAssociationChecked = true;
  return application;
}

// The user's own entry (removable), an older copy of it elsewhere, a
// formula and a system entry.
std::vector<InstalledApplication> desktopSampleRecords() {
  auto editor = desktopRecord(entries + "/editor.desktop", "Editor", ApplicationKind::mac, "1.9");
  auto newer = desktopRecord("/opt/editor/editor.desktop", "Editor", ApplicationKind::mac, "2.0");
  // A shared bundle identifier puts both Editor entries in one family, where 1.9 can be compared
  // with 2.0.
  newer.bundleID = editor.bundleID;
  auto wget = desktopRecord("/home/linuxbrew/.linuxbrew/Cellar/wget/1.21", "wget",
                            ApplicationKind::formula, "1.21");
  wget.brewToken = "wget";
  wget.origin = origin::homebrew;
  return {editor, newer, wget, desktopRecord("/usr/share/applications/vim.desktop", "Vim")};
}

// Owns the fake services and the values they answer with, which tests set before pressing a
// button. The model and the removal state last for the whole test, while pages are made and
// dropped as needed.
class ApplicationsInventoryViewTest : public ::testing::Test {
 protected:
  ApplicationsInventoryViewTest() {
    result.applications = desktopSampleRecords();
    // The fake preparation counts the call first, then waits while held, then fails or returns a
    // plan for the given application. Because the count comes first, a held preparation is already
    // included.
    services.prepare = [this](const InstalledApplication& application,
                              const ApplicationRemovalPolicy& policy)
        -> std::expected<ApplicationRemovalPlan, ApplicationRemovalFailure> {
      ++preparations;
      while (holdPreparation) std::this_thread::sleep_for(1ms);
      if (preparationFailure) return std::unexpected(*preparationFailure);
      return ApplicationRemovalPlan{Uuid::unique(), application, entries, {}, {}, policy};
    };
    services.holders = [this](const InstalledApplication&) { return holders; };
    // Answers with the outcome the test chose, under the planned application's name. Nothing is
    // moved on disk.
    services.move = [this](const ApplicationRemovalPlan& plan) {
      TrashMoveOutcome moved = outcome;
      moved.name = plan.snapshot.name;
      return moved;
    };
    // Built once the services above are filled in, since they are passed to it here.
    removal = std::make_unique<ApplicationRemovalState>(model, "/nowhere", "/nowhere/moves", services);
  }
  ~ApplicationsInventoryViewTest() override {
    // Releases a held preparation before waiting for the pool, which would otherwise wait for
    // good, and does so while the members the worker reads still exist.
    holdPreparation = false;
    QThreadPool::globalInstance()->waitForDone();
  }

  // Never a real file manager: the default one answers and records nothing.
  std::unique_ptr<ApplicationsInventoryView> page(bool english = true,
                                                  FileManagerCalls fileManager = {}) {
    // Each call makes a fresh page over the same model and removal state. The policy belongs to
    // user 1000 with home "/home/u", and the formats are fixed to US English and UTC so that the
    // machine's own settings do not show.
    return std::make_unique<ApplicationsInventoryView>(
        english, model, *removal,
        ApplicationRemovalPolicy::forLinux({"/home/u", {}, 1000}, "/home/u/.local/share"),
        ApplicationRemovalDemoSwitches{},
        PlatformFormats{Localizer(AppLanguage::english, {}, "US"), "UTC"}, nullptr,
        std::move(fileManager));
  }

  // Scans again and waits. The scanner returns result as it stands, so a test changes result first
  // and calls this afterwards.
  void read() {
    model.scan(ApplicationInventoryOptions({}, {}, {}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.busy(); }, quarvel::testing::hangMilliseconds));
  }
  // Waits for a preparation or a move alike, as removing() covers both.
  bool settled() {
    return QTest::qWaitFor([&] { return !removal->removing(); },
                           quarvel::testing::hangMilliseconds);
  }

  template <class T = QWidget>
  static T* named(QWidget& page, const QString& name) {
    // Visibility is judged relative to the page, so this works although most tests do not show the
    // page. A hidden widget counts as absent, and null means that none was visible.
    for (T* widget : page.findChildren<T*>(name)) {
      if (widget->isVisibleTo(&page)) return widget;
    }
    return nullptr;
  }
  static QAbstractButton* button(QWidget& page, const QString& name) {
    return named<QAbstractButton>(page, name);
  }
  // Rows are found by object name, made of "installation:" and the path. A row inside a closed
  // family is not visible and gives null.
  static QAbstractButton* entry(QWidget& page, const std::string& path) {
    return named<QAbstractButton>(page, QString::fromStdString("installation:" + path));
  }
  // Families start closed; opening one is remembered by the page.
  static void openFamilies(QWidget& page) {
    for (auto* family : page.findChildren<DisclosureGroup*>()) {
      // Clicking a header toggles its group, so groups already open are skipped.
      if (family->objectName().startsWith("family:") && !family->isOpen()) {
        family->header()->click();
      }
    }
  }
  // Matches the whole text of a visible label, not a part of it.
  static bool shows(QWidget& page, const QString& text) {
    for (QLabel* label : page.findChildren<QLabel*>()) {
      if (label->isVisibleTo(&page) && label->text() == text) return true;
    }
    return false;
  }

  // What the fake scanner returns. It is declared before the model, whose scanner reads it through
  // this.
  ApplicationInventoryResult result;
  ApplicationsInventoryModel model{
      {[this](const ApplicationInventoryOptions&, const DiagnosticCancellation&) { return result; },
       [](const std::string&) { return ApplicationInventoryOptions({}, {}, {}); },
       {}}};
  ApplicationRemovalState::Services services;
  // Declared after the model it refers to, so it is destroyed first.
  std::unique_ptr<ApplicationRemovalState> removal;
  std::atomic<int> preparations{0};
  // Atomic, like the counter, because the worker waits on it while the test thread changes it.
  std::atomic<bool> holdPreparation{false};
  std::optional<ApplicationRemovalFailure> preparationFailure;
  std::vector<ProcessHolder> holders;  // what runs the installation
  // By default the move succeeds, with no recovery folder and no error.
  TrashMoveOutcome outcome{"", true, std::nullopt, std::nullopt};
};

// Offer, review, confirm: the three forms of the removal block, the lock
// they put on the page, and the notice of each outcome of the move.
TEST_F(ApplicationsInventoryViewTest, TheRemovalBlockLeadsFromOfferToReviewToOutcome) {
  // One outcome of the move and what the page must show for it: the notice, whether the recovery
  // button appears, whether the row stays and the extent given to the headline.
  struct Case {
    const char* label;
    TrashMoveOutcome outcome;
    QString notice;
    bool recoveryShown;
    bool stillListed;
    // A move that left the application in place warns; one that moved it
    // reads as the plain notice it is.
    const char* extent;
  };
  const std::string path = entries + "/editor.desktop";
  // In the first case the move succeeds and the row goes. In the second it fails with an error and
  // leaves nothing behind. In the third it fails but names a staging folder, and that folder is
  // what brings the recovery button.
  const std::vector<Case> cases = {
      {"moved",
       {"", true, std::nullopt, std::nullopt},
       application_texts::movedNotice(path, true),
       false,
       false,
       "all"},
      {"not confirmed",
       {"", false, std::nullopt, CacheCleanupError::changed},
       application_texts::notConfirmedNotice(true),
       false,
       true,
       "none"},
      {"unfinished",
       {"", false, "/home/u/.local/share/applications/.Quarvel-Trash-X", {}},
       application_texts::unfinishedNotice(path, true),
       true,
       true,
       "none"},
  };
  for (const Case& test : cases) {
    // The first case takes the entry out of the model, so each pass reads the records again to
    // bring it back.
    read();
    outcome = test.outcome;
    auto view = page();
    // A new page starts with its families closed, even though the previous page had them open.
    EXPECT_FALSE(entry(*view, path)) << "inside its closed family";
    openFamilies(*view);
    ASSERT_TRUE(entry(*view, path)) << test.label;
    entry(*view, path)->click();
    ASSERT_TRUE(named(*view, "removalOffer")) << test.label;
    EXPECT_TRUE(shows(*view,
                      "It will be checked again before confirmation. Trash only; no "
                      "permanent deletion."));

    // The plan is prepared on a worker, so the confirmation can be looked for only after the state
    // settles.
    button(*view, "prepareMove")->click();
    ASSERT_TRUE(settled());
    ASSERT_TRUE(named(*view, "removalConfirmation")) << test.label;
    EXPECT_TRUE(shows(*view, "Move this application to Trash?"));
    EXPECT_TRUE(shows(*view,
                      "To restore it, drag it from Trash to the path above. Restore in the file "
                      "manager, or trash-restore, puts it back at the original path shown. For "
                      "web apps, this does not delete your account or browser data."));
    // The review stands alone in the pane, and nothing can change under it.
    EXPECT_FALSE(named(*view, "appDetails")) << test.label;
    // While a plan waits for confirmation, the rows, the analysis, the filter and the search are
    // all locked, so the selection under review cannot be changed from the page.
    EXPECT_FALSE(entry(*view, path)->isEnabled()) << test.label;
    EXPECT_FALSE(button(*view, "analyze")->isEnabled());
    EXPECT_FALSE(named(*view, "filter")->isEnabled());
    EXPECT_FALSE(named(*view, "search")->isEnabled());

    button(*view, "confirmMove")->click();
    ASSERT_TRUE(settled());
    // The plan is used up by the move, whether it succeeded or not.
    EXPECT_FALSE(removal->removalPlan()) << test.label;
    EXPECT_EQ(removal->removalNotice(), test.notice) << test.label;
    EXPECT_TRUE(shows(*view, test.notice)) << test.label;
    auto* headline = named(*view, "outcomeHeadline");
    ASSERT_TRUE(headline) << test.label;
    // Just the "moved" case has the extent "all"; the two with "none" must show the warning symbol
    // and the orange text.
    const bool warns = std::string(test.extent) != "all";
    EXPECT_EQ(headline->property("outcome").toString(), QString::fromLatin1(test.extent))
        << test.label;
    EXPECT_EQ(named(*headline, "symbol") != nullptr, warns) << test.label;
    EXPECT_EQ(headline->property("symbol").toString(),
              warns ? QStringLiteral("exclamationmark.triangle") : QString())
        << test.label;
    EXPECT_EQ(named<QLabel>(*view, "removalNotice")->palette().color(QPalette::WindowText) ==
                  QColor(255, 149, 0),
              warns)
        << test.label;
    EXPECT_EQ(button(*view, "recoveryButton") != nullptr, test.recoveryShown) << test.label;
    // The row disappears without a new reading, because the move takes the installation out of the
    // model's result.
    EXPECT_EQ(entry(*view, path) != nullptr, test.stillListed) << test.label;
    EXPECT_TRUE(button(*view, "analyze")->isEnabled()) << test.label;
  }
}

TEST_F(ApplicationsInventoryViewTest, CancelDropsTheReviewAndStartingOverClearsTheNotice) {
  read();
  auto view = page(false);
  const std::string path = entries + "/editor.desktop";
  openFamilies(*view);
  entry(*view, path)->click();
  button(*view, "prepareMove")->click();
  ASSERT_TRUE(settled());
  // Cancelling drops the plan and goes back to the offer, with the rows unlocked again.
  button(*view, "cancelMove")->click();
  EXPECT_FALSE(removal->removalPlan());
  ASSERT_TRUE(named(*view, "removalOffer"));
  EXPECT_TRUE(entry(*view, path)->isEnabled());

  preparationFailure = ApplicationRemovalError::running;
  button(*view, "prepareMove")->click();
  ASSERT_TRUE(settled());
  EXPECT_TRUE(shows(*view, "Cierra la aplicación y vuelve a analizar antes de retirarla."));
  // Below it, the processes found running it.
  holders = {{"sleeper", 4242}};
  button(*view, "prepareMove")->click();
  ASSERT_TRUE(settled());
  EXPECT_TRUE(shows(*view,
                    "Cierra la aplicación y vuelve a analizar antes de retirarla.\n"
                    "En uso por: sleeper (PID 4242)."));
  holders.clear();
  // A second press while one runs starts nothing more.
  preparationFailure.reset();
  // Keeps the fourth preparation running while the page is checked in its busy form.
  holdPreparation = true;
  button(*view, "prepareMove")->click();
  EXPECT_FALSE(removal->removalNotice()) << "a new preparation clears the notice";
  EXPECT_FALSE(button(*view, "prepareMove")->isEnabled());
  EXPECT_TRUE(named(*view, "removalProgress"));
  // Calls the state directly, since the disabled button could not start it. The state itself has
  // to refuse a second preparation.
  removal->prepare(model.selected().value(), ApplicationRemovalPolicy{}, false);
  holdPreparation = false;
  ASSERT_TRUE(settled());
  // Four presses reached the service: one cancelled, two that failed and the held one. The direct
  // call would have made it five.
  EXPECT_EQ(preparations, 4);
}

TEST_F(ApplicationsInventoryViewTest, EachPreparationFailureHasItsNotice) {
  // A failure can be a removal error, a trash safety error or a recovery folder with its path, and
  // each must end in a notice.
  struct Case {
    ApplicationRemovalFailure failure;
    const char* english;
  };
  // The "changed" and "budget" errors come from different enums but share one text, while the
  // recovery folder's own path appears inside its notice.
  const std::vector<Case> cases = {
      {ApplicationRemovalError::running,
       "Quit the application and analyze again before removing it."},
      {ApplicationRemovalError::permissions,
       "This app needs permissions Quarvel does not have. Nothing changed; you can review it in "
       "the file manager."},
      {ApplicationRemovalError::incompleteInventory,
       "The inventory did not complete the Homebrew check. Analyze again; removal will stay "
       "blocked until this check completes."},
      {ApplicationRemovalError::changed,
       "Could not prepare a safe removal. The app changed, is protected or could not be fully "
       "reviewed. Analyze again; nothing moved."},
      {TrashSafetyError::budget,
       "Could not prepare a safe removal. The app changed, is protected or could not be fully "
       "reviewed. Analyze again; nothing moved."},
      {ApplicationRecoveryFolder{"/h/Applications/.Quarvel-Trash-1"},
       "An interrupted move to Trash left the hidden recovery folder "
       "/h/Applications/.Quarvel-Trash-1, which "
       "may hold your data. Check it on the Trash page. Until then nothing beside that folder "
       "can be selected, so nothing else moves before your data is safe."},
  };
  read();
  // Selected before the page is built, so the page opens on this application's offer and no family
  // has to be opened.
  model.setSelectedID(entries + "/editor.desktop");
  auto view = page();
  for (const Case& test : cases) {
    // One page serves all the cases: each press replaces the earlier notice, and the offer stays
    // so that another attempt is possible.
    preparationFailure = test.failure;
    button(*view, "prepareMove")->click();
    ASSERT_TRUE(settled());
    EXPECT_EQ(removal->removalNotice(), QString::fromUtf8(test.english)) << toString(test.failure);
    EXPECT_FALSE(removal->removalPlan());
    EXPECT_TRUE(named(*view, "removalOffer"));
  }
}

TEST_F(ApplicationsInventoryViewTest, ProtectedInstallationsShowWhyAndOfferNothing) {
  read();
  struct Case {
    std::string path;
    const char* reason;
  };
  // Two different refusals: the first installation belongs to Homebrew, and the second is a system
  // entry outside the user's own folder.
  for (const Case& test : std::vector<Case>{
           {"/home/linuxbrew/.linuxbrew/Cellar/wget/1.21",
            "Managed by Homebrew. Requires its uninstall and dependency review flow; it will not "
            "be "
            "deleted manually."},
           {"/usr/share/applications/vim.desktop",
            "This app is protected or outside the allowed scope. Permissions will not be "
            "changed."}}) {
    model.setSelectedID(test.path);
    auto view = page();
    // The refusal takes the place of the offer, so the button that prepares a move is absent and
    // not merely disabled.
    EXPECT_TRUE(named(*view, "removalRefusal")) << test.path;
    EXPECT_TRUE(shows(*view, QString::fromUtf8(test.reason))) << test.path;
    EXPECT_FALSE(button(*view, "prepareMove")) << test.path;
  }
}

// The plan lives beside the model: it survives a new page, and goes when
// the selection changes or a reading starts elsewhere, unlocking the page.
TEST_F(ApplicationsInventoryViewTest, ThePlanOutlivesThePageButNotTheSelection) {
  read();
  const std::string path = entries + "/editor.desktop";
  model.setSelectedID(path);
  {
    // This page is destroyed at the end of the block, leaving the plan in the removal state.
    auto view = page();
    button(*view, "prepareMove")->click();
    ASSERT_TRUE(settled());
  }
  auto view = page();
  ASSERT_TRUE(named(*view, "removalConfirmation")) << "a rebuilt page shows the review";

  // Selecting another application drops the plan at once, and the page already on screen unlocks
  // its rows.
  model.setSelectedID("/usr/share/applications/vim.desktop");
  EXPECT_FALSE(removal->removalPlan());
  openFamilies(*view);
  EXPECT_TRUE(entry(*view, path)->isEnabled());

  model.setSelectedID(path);
  button(*view, "prepareMove")->click();
  ASSERT_TRUE(settled());
  ASSERT_TRUE(removal->removalPlan());
  // Starting a reading clears the selection, and the plan goes with it before the reading has
  // ended.
  model.scan();  // as the sidebar starts it
  EXPECT_FALSE(removal->removalPlan());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !model.busy(); }, quarvel::testing::hangMilliseconds));
  EXPECT_TRUE(button(*view, "analyze")->isEnabled());

  // A plan that arrives after the selection moved on is dropped silently.
  model.setSelectedID(path);
  holdPreparation = true;
  button(*view, "prepareMove")->click();
  // The selection goes while the preparation is still held, so its plan arrives for an application
  // that is no longer selected. Neither a plan nor a notice may appear.
  model.setSelectedID(std::nullopt);
  holdPreparation = false;
  ASSERT_TRUE(settled());
  EXPECT_FALSE(removal->removalPlan());
  EXPECT_FALSE(removal->removalNotice());
}

TEST_F(ApplicationsInventoryViewTest, SummaryAndReadingNoticesFollowTheResult) {
  struct Case {
    const char* label;
    bool cancelled;
    bool limited;
    std::int64_t omissions;
    std::optional<QString> notice;
  };
  // Omissions or a limit alone give the same notice about partial sizes. Cancellation wins over
  // both: the last case has all three and shows only the cancelled text.
  const std::vector<Case> cases = {
      {"complete", false, false, 0, std::nullopt},
      {"omissions", false, false, 2, "Reading limits: some sizes may be partial or not measured."},
      {"limited", false, true, 0, "Reading limits: some sizes may be partial or not measured."},
      {"cancelled and limited", true, true, 3, "Analysis cancelled · partial results"},
  };
  for (const Case& test : cases) {
    result.cancelled = test.cancelled;
    result.limited = test.limited;
    result.omissions = test.omissions;
    read();
    auto view = page();
    // The count stays at four in all the cases, because a partial reading still lists what it
    // found.
    EXPECT_TRUE(shows(*view, "4 applications found · select one to see available actions"))
        << test.label;
    QWidget* notice = named(*view, "readingNotice");
    EXPECT_EQ(notice != nullptr, test.notice.has_value()) << test.label;
    if (test.notice) {
      EXPECT_TRUE(shows(*view, *test.notice)) << test.label;
    }
  }
  auto view = page(false);
  // The search hides all the rows, but the summary keeps counting the four found, not the visible
  // ones.
  view->findChild<QLineEdit*>("search")->setText("nothing like it");
  EXPECT_TRUE(
      shows(*view, "4 aplicaciones encontradas · selecciona una para ver qué puedes hacer"));
  EXPECT_TRUE(shows(*view, "No hay elementos con este filtro."));
}

TEST_F(ApplicationsInventoryViewTest, WelcomeOnlyBeforeTheFirstReading) {
  // Nothing has been read yet, so the page offers to analyze and has no reading to cancel.
  auto view = page();
  EXPECT_TRUE(named(*view, "welcome"));
  EXPECT_TRUE(button(*view, "analyze"));
  EXPECT_FALSE(button(*view, "cancel"));
  EXPECT_FALSE(button(*view, "demo")) << "no sandbox configured";
}

TEST_F(ApplicationsInventoryViewTest, RowsShowOriginsAndComparisons) {
  read();
  auto view = page(false);
  openFamilies(*view);
  // The older copy is told apart, with its path; the formula has none.
  EXPECT_TRUE(shows(*view, "Posible versión anterior · se observó 2.0"));
  EXPECT_TRUE(shows(*view, "Origen no verificado · Versión 1.9"));
  EXPECT_TRUE(shows(*view, "Homebrew · Versión 1.21"));
  EXPECT_TRUE(shows(*view, "Origen no verificado · Versión sin dato"));
  EXPECT_TRUE(shows(*view, "Sin dato de uso"));
  EXPECT_TRUE(shows(*view, "Tamaño no medido"));
}

// "Show in file manager" selects an entry file or a Homebrew keg folder as
// it is, and says so when the installation is no longer there.
TEST_F(ApplicationsInventoryViewTest, ShowInFileManagerSelectsFilesAndKegsOrSaysTheyAreGone) {
  // The keg is a real folder and the entry a real file, while the third path is built without
  // creating anything.
  testing::TemporaryFolder tree;
  const std::string keg = tree.folder("Cellar/wget/1.21").string();
  const std::string entry = tree.file("applications/editor.desktop", "[Desktop Entry]").string();
  const std::string gone = (tree.path() / "applications/old.desktop").string();
  result.applications = {desktopRecord(entry, "Editor"),
                         desktopRecord(keg, "wget", ApplicationKind::formula),
                         desktopRecord(gone, "Old")};
  read();
  std::vector<std::string> asked;
  FileManagerCalls calls;
  calls.sessionBus = [] { return true; };
  // Records the request and answers at once that it worked. Opening a folder, the other way to
  // show something, is set to fail.
  calls.askFileManager = [&asked](const QString& method, const QString& uri,
                                  std::function<void(bool)> answered) {
    asked.push_back((method + " " + uri).toStdString());
    answered(true);
  };
  calls.openFolder = [](const std::string&) { return false; };
  for (const bool english : {true, false}) {
    for (const std::string& path : {entry, keg, gone}) {
      SCOPED_TRACE(path);
      model.setSelectedID(path);
      // A new page for each path, so a message box from an earlier one cannot be found by mistake.
      auto view = page(english, calls);
      auto* show = view->findChild<QAbstractButton*>(QStringLiteral("showInFileManager"));
      ASSERT_NE(show, nullptr);
      EXPECT_EQ(show->text(), english ? QStringLiteral("Show in file manager")
                                      : QStringLiteral("Mostrar en el gestor de archivos"));
      ASSERT_TRUE(testing::clickReveal(qobject_cast<QPushButton*>(show)));
      auto* box = view->findChild<QMessageBox*>(QStringLiteral("locationUnavailable"));
      // The message appears just for the missing installation, with its path at the end after a
      // blank line.
      ASSERT_EQ(box != nullptr, path == gone);
      if (box) {
        EXPECT_TRUE(box->text().endsWith(QString::fromStdString("\n\n" + gone)));
      }
    }
  }
  const std::vector<std::string> shown = {"ShowItems file://" + entry, "ShowItems file://" + keg};
  // Two languages with two existing paths each make four requests; the missing path reaches the
  // file manager in neither language.
  EXPECT_EQ(asked, (std::vector<std::string>{shown[0], shown[1], shown[0], shown[1]}));
}

// An installation on a mount that never answers, or answers late: the page
// checks it in a task while the window goes on.
TEST_F(ApplicationsInventoryViewTest, AnInstallationOnAStalledMountIsCheckedInATask) {
  // Kept outside the callback because the returned page holds a pointer to one of its buttons,
  // which must stay valid after the callback returns.
  std::unique_ptr<ApplicationsInventoryView> view;
  testing::expectRevealOverStalledMounts(
      [&](const std::string& folder, const FileManagerCalls& calls) -> testing::RevealPage {
        // Drops the previous page before the records and the selection change under it.
        view.reset();
        result.applications = {desktopRecord(folder, "wget", ApplicationKind::formula)};
        read();
        model.setSelectedID(folder);
        view = page(true, calls);
        view->show();
        return {view->findChild<QPushButton*>(QStringLiteral("showInFileManager")), folder};
      },
      "ShowItems");
}

TEST(ApplicationsInventoryTextsTest, OriginsComparisonsAndDates) {
  struct Origin {
    std::string stored;
    const char* en;
    const char* es;
  };
  // Stored origins are fixed English strings that get translated for display, some of them changed
  // in English too: "Unknown" reads "Source unverified". A Debian origin keeps its package name
  // after the translated part.
  for (const Origin& test : std::vector<Origin>{
           {"Chrome web app", "Chrome web app", "Aplicación web · Chrome"},
           {"Brave web app", "Brave web app", "Aplicación web · Brave"},
           {"Safari web app", "Safari web app", "Aplicación web · Safari"},
           {"Apple / System", "Apple · System", "Apple · Sistema"},
           {"Unknown", "Source unverified", "Origen no verificado"},
           {"App Store receipt", "App Store receipt", "Recibo App Store"},
           {"Homebrew cask metadata", "Homebrew cask metadata", "Metadatos Homebrew cask"},
           {"Homebrew", "Homebrew", "Homebrew"},
           {"Homebrew cask", "Homebrew cask", "Homebrew cask"},
           {"Debian package · firefox-esr", "Debian package · firefox-esr",
            "Paquete de Debian · firefox-esr"}}) {
    EXPECT_EQ(application_texts::origin(test.stored, true), QString::fromUtf8(test.en));
    EXPECT_EQ(application_texts::origin(test.stored, false), QString::fromUtf8(test.es));
  }

  // One comparison of each kind. Insufficient evidence gives no label, just like an identifier
  // that is not in the map at all.
  const std::map<std::string, ApplicationComparison> comparisons = {
      {"a", ApplicationComparison::possibleOlder("2.1", "/b")},
      {"s", ApplicationComparison::sameVersion("/b")},
      {"v", ApplicationComparison::differentVariant()},
      {"i", ApplicationComparison::insufficientEvidence()}};
  struct Label {
    std::string id;
    std::optional<QString> en;
    std::optional<QString> es;
  };
  for (const Label& test :
       std::vector<Label>{{"a", "Possible older version · observed 2.1",
                           "Posible versión anterior · se observó 2.1"},
                          {"s", "Same declared version · review copies",
                           "Misma versión declarada · revisar copias"},
                          {"v", "Different variant or identity", "Variante o identidad distinta"},
                          {"i", std::nullopt, std::nullopt},
                          {"missing", std::nullopt, std::nullopt}}) {
    EXPECT_EQ(application_texts::comparisonLabel(comparisons, test.id, true), test.en) << test.id;
    EXPECT_EQ(application_texts::comparisonLabel(comparisons, test.id, false), test.es) << test.id;
  }

  // 2024-01-02 16:04:00 UTC.
  const auto moment = std::chrono::system_clock::time_point(std::chrono::seconds(1704211440));
  struct Date {
    bool time;
    bool english;
    const char* text;
  };
  // The English time has a narrow no-break space, U+202F, before "PM", which an ordinary space
  // would not match. Spanish uses the 24-hour clock, so the same moment reads 4:04 PM or 16:04.
  for (const Date& test : std::vector<Date>{{false, true, "Jan 2, 2024"},
                                            {true, true, "Jan 2, 2024, 4:04\u202FPM"},
                                            {false, false, "2 ene 2024"},
                                            {true, false, "2 ene 2024, 16:04"}}) {
    // The time zone is passed in, so the result does not depend on the machine's own.
    EXPECT_EQ(application_texts::date(moment, test.time, test.english, "UTC"),
              QString::fromUtf8(test.text))
        << test.time << test.english;
  }
}

}  // namespace
}  // namespace quarvel

namespace quarvel {
namespace {

// A removal killed after the entry went into its staging folder: the list
// names what is left outside the Trash, and the Trash page that puts it back.
TEST(StrandedApplicationEntry, TheListShowsTheEntryAnInterruptedRemovalLeftOutsideTrash) {
  testing::TemporaryFolder home;
  // The staging folder sits beside the user's entries and not in the Trash, with access for its
  // owner alone.
  const std::string staging = home.folder(
      ".local/share/applications/.Quarvel-Trash-0F1E2D3C-"
      "4B5A-6978-8796-A5B4C3D2E1F0",
      0700);
  // The staging folder also holds this JSON file, which must not be listed as a stranded entry.
  home.file(
      ".local/share/applications/.Quarvel-Trash-0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0/"
      "RECUPERACION.json",
      "{}");
  home.file(
      ".local/share/applications/.Quarvel-Trash-0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0/"
      "editor.desktop",
      "[Desktop Entry]\n");
  // Uses the temporary home and the user running the test, so the files just made belong to the
  // policy's own user.
  const auto policy = ApplicationRemovalPolicy::forLinux({home.path(), {}, ::geteuid()},
                                                         home.path().native() + "/.local/share");
  // The scan finds no applications at all; what was stranded comes from the third service, which
  // looks at the real folder through the policy.
  ApplicationsInventoryModel model{
      {[](const ApplicationInventoryOptions&, const DiagnosticCancellation&) {
         return ApplicationInventoryResult{};
       },
       [](const std::string&) { return ApplicationInventoryOptions({}, {}, {}); },
       [policy] { return ApplicationRemoval::stranded(policy); }}};
  ApplicationRemovalState removal(model, "/nowhere", "/nowhere/moves");
  model.scan();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !model.busy(); }, 60000));
  EXPECT_EQ(model.stranded().recoveryFolders, std::vector<std::string>{staging});
  for (const bool english : {true, false}) {
    SCOPED_TRACE(english ? "English" : "Spanish");
    ApplicationsInventoryView view(
        english, model, removal, policy, {},
        PlatformFormats{Localizer(AppLanguage::english, {}, "US"), "UTC"});
    QStringList shown;
    // Collects the labels by object name. Exactly one is expected, for "editor.desktop", although
    // the folder holds two files.
    for (const QLabel* label : view.findChildren<QLabel*>(QStringLiteral("strandedEntry"))) {
      shown << label->text();
    }
    ASSERT_EQ(shown.size(), 1);
    // The quotation marks follow the language as well, curly in English and angled in Spanish.
    EXPECT_TRUE(shown.front().contains(english
                                           ? QStringLiteral("left “editor.desktop” outside Trash")
                                           : QStringLiteral("dejó «editor.desktop» fuera")))
        << shown.front().toStdString();
    EXPECT_TRUE(shown.front().contains(english ? QStringLiteral("Trash page")
                                               : QStringLiteral("página Papelera")));
  }
}

}  // namespace
}  // namespace quarvel
