/*
 * Drives the window's files section through exploring a folder, picking rows, preparing a Trash
 * review and opening the resulting sheet. PickingWindow builds a DashboardView over a held
 * exploration, a recording review engine and a sheet factory that notes each panel it is asked
 * for. A click on a review button reaches FakeReview away from the test's thread, and its plan or
 * failure comes back through the window's state, so tests wait for preparingTrash() to clear
 * before they read results. A folder must have been explored to a clean end before rows can be
 * picked. The last test uses the real services instead and checks the outcome with trash-list.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Support/HangDeadline.h"
#include "Support/ScopedVariable.h"
#include "Support/TemporaryFolder.h"
#include "UI/Diagnostics/DiagnosticsPageFixture.h"
#include "UI/TrashReview/TrashReviewView.h"

namespace quarvel {
namespace {

using testing::HeldExploration;
using testing::HeldService;
using testing::TemporaryFolder;

// The first field is fixed at 1, so two identities are equal exactly when their inode arguments
// are.
FileIdentity identity(std::uint64_t inode) {
  return FileIdentity{1, inode};
}

// A finished walk of a folder with two subfolders (one without identity)
// and 120 files over three pages.
FolderScanProgress explored() {
  FolderScanProgress progress(500, 0, 1);
  progress.rootIdentity = identity(1);
  // "Sin id" carries no identity and is the row that must stay unpickable, even after a clean
  // walk.
  progress.largestFolders = {{"Fotos", 4000, identity(2)}, {"Sin id", 3000, std::nullopt}};
  for (int index = 0; index < 120; ++index) {
    char name[16];
    std::snprintf(name, sizeof name, "f%03d.txt", index);
    // Sizes fall from 1000 to 881, so order by size and order by name agree. Identities run from
    // 100 to 219 and cannot collide with the root's 1 or the 2 of Fotos.
    progress.directFiles.push_back({name, 1000 - index, identity(100 + index)});
  }
  // The count is a field of its own, not derived from the list; a test that shortens directFiles
  // has to set it again.
  progress.directFileCount = 120;
  return progress;
}

// The engine as the page calls it: records each call and answers what the
// test set, optionally only once the test lets it.
struct FakeReview {
  // What one call received. Folders and files are reduced to their paths, which is enough to
  // compare with the picked names.
  struct Call {
    std::vector<std::string> folders;
    std::vector<std::string> files;
    TrashAdvancedOptions options;
    FileIdentity root;
  };
  // Guards calls, which the engine callback appends to while the test's thread may be asking for
  // callCount().
  std::mutex mutex;
  std::vector<Call> calls;
  // While true, a call that has been recorded does not return. It is atomic because the test
  // clears it while the callback is polling it.
  std::atomic<bool> held = false;
  // Read by the callback without the lock, so it has to be set before the click that starts a
  // preparation.
  std::optional<TrashReviewFailure> failure;

  // The callback captures this, so the FakeReview must outlive every page that holds the returned
  // services. The second member stays empty unless a test fills it in.
  DiagnosticsPage::TrashServices services() {
    return {[this](const TrashDemoScope& scope, const FileIdentity& root,
                   const std::vector<FolderSize>& folders, const std::vector<ImmediateFile>& files,
                   const TrashAdvancedOptions& options)
                -> std::expected<TrashReviewPlan, TrashReviewFailure> {
              Call call{{}, {}, options, root};
              for (const auto& folder : folders) call.folders.push_back(folder.path);
              for (const auto& file : files) call.files.push_back(file.path);
              {
                // The lock covers the append alone. Kept through the wait below, it would block
                // callCount() for as long as the call is held.
                std::lock_guard lock(mutex);
                calls.push_back(call);
              }
              while (held) std::this_thread::sleep_for(std::chrono::milliseconds(2));
              // Checked after the hold, so a held call can still end either way.
              if (failure) return std::unexpected(*failure);
              TrashReviewPlan plan;
              // A fresh id for each plan lets a test prove that a sheet was opened for this very
              // plan.
              plan.id = Uuid::unique();
              plan.scope = scope;
              plan.rootIdentity = root;
              return plan;
            },
            {}};
  }
  std::size_t callCount() {
    std::lock_guard lock(mutex);
    return calls.size();
  }
};

// Pages over the test's exploration and review; the sheets the window asks
// for are recorded, and built for real only when the test wants them.
class PickingFeatures final : public DashboardFeatures {
 public:
  PickingFeatures(LocationContext context, DiagnosticsPage::TrashServices trash,
                  std::shared_ptr<std::vector<DashboardPanel>> sheets, bool realSheets)
      : context_(std::move(context)),
        trash_(std::move(trash)),
        sheets_(std::move(sheets)),
        realSheets_(realSheets) {}

  // The cast result is dereferenced unchecked: this factory works only for a window whose model is
  // a DiagnosticsDashboardModel, as PickingWindow arranges.
  QWidget* makeDiagnosticsPage(DashboardView& window, QWidget* parent) override {
    auto* model = qobject_cast<DiagnosticsDashboardModel*>(&window.model());
    return new DiagnosticsPage(
        window, *model, context_, parent, [](const std::string&, bool) { return true; }, trash_);
  }
  // The panel is recorded before the choice between a real sheet and none, so sheets_ lists every
  // request in both modes.
  QDialog* makeSheet(const DashboardPanel& panel, bool english, std::function<void()> onAttempt,
                     QWidget* parent) override {
    sheets_->push_back(panel);
    return realSheets_ ? DashboardFeatures::makeSheet(panel, english, std::move(onAttempt), parent)
                       : nullptr;
  }

 private:
  LocationContext context_;
  DiagnosticsPage::TrashServices trash_;
  // Shared with PickingWindow, because this object is moved into the view's options and the test
  // keeps no direct access to it.
  std::shared_ptr<std::vector<DashboardPanel>> sheets_;
  bool realSheets_;
};

struct PickingWindow {
  testing::HistoryFixture history;
  std::shared_ptr<HeldService> service = std::make_shared<HeldService>();
  std::shared_ptr<HeldExploration> exploration = std::make_shared<HeldExploration>();
  std::shared_ptr<FakeReview> review = std::make_shared<FakeReview>();
  std::shared_ptr<std::vector<DashboardPanel>> sheets =
      std::make_shared<std::vector<DashboardPanel>>();
  // Not owned: the view's options take the model over, so this pointer is valid only as long as
  // view is.
  DiagnosticsDashboardModel* model = nullptr;
  // Declared last and therefore destroyed first, while the fakes its page and model call into
  // still exist.
  std::unique_ptr<DashboardView> view;

  // Overrides for one test. A member left unset gets the fake or the neutral default chosen in the
  // constructor.
  struct Setup {
    AppLanguage language = AppLanguage::english;
    // Empty: every chosen folder has a scope of its own.
    DashboardView::ScopeProvider scopeProvider;
    std::optional<DiagnosticsPage::TrashServices> trash;
    bool realSheets = false;
    std::optional<AppInfo> appInfo;
    std::optional<DiagnosticsDashboardModel::Explore> explore;
  };

  PickingWindow(const LocationContext& context, Setup setup) {
    DashboardView::Options options;
    auto diagnostics =
        std::make_unique<DiagnosticsDashboardModel>(DiagnosticsDashboardModel::Dependencies{
            service, MacExecutionEnvironment::nativeIntel, context,
            setup.explore ? *setup.explore : exploration->function()});
    // Taken before the move below, after which diagnostics is empty.
    model = diagnostics.get();
    options.model = std::move(diagnostics);
    options.features = std::make_unique<PickingFeatures>(
        context, setup.trash ? *setup.trash : review->services(), sheets, setup.realSheets);
    options.languages = testing::fixedLanguages(setup.language);
    // The default is a property list with an empty dictionary, so none of the keys that the Trash
    // demo test supplies are present.
    options.appInfo = setup.appInfo ? *setup.appInfo
                                    : AppInfo::fromPropertyList(
                                          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist "
                                          "version=\"1.0\"><dict></dict></plist>");
    // The fallback makes the chosen folder its own scope root, marked personal, and gives no scope
    // while no folder is chosen.
    options.scopeProvider =
        setup.scopeProvider
            ? setup.scopeProvider
            : [](const std::optional<QString>& folder) -> std::optional<TrashDemoScope> {
      if (!folder) return std::nullopt;
      TrashDemoScope scope;
      scope.root = folder->toStdString();
      scope.personal = true;
      return scope;
    };
    options.history = history.model();
    view = std::make_unique<DashboardView>(std::move(options));
  }
  // Releases everything a test may have left held, then waits for the work to end. Without the
  // release a held review call would keep looping, and without the wait it could touch a fake that
  // is already gone.
  ~PickingWindow() {
    review->held = false;
    service->gate.open();
    exploration->finished = true;
    wait([this] { return !model->isBusy() && !view->state().preparingTrash(); });
  }

  // Keeps the event loop running while it polls, which results delivered from other threads need.
  // False means the condition was still unmet at the deadline.
  static bool wait(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, quarvel::testing::hangMilliseconds);
  }
  template <typename T = QWidget>
  T* find(const char* name) const {
    // A redraw can leave replaced widgets waiting for deletion under the same object name. They
    // are deleted first, so the search cannot return a stale one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return view->diagnosticsPage()->findChild<T*>(QString::fromUtf8(name));
  }
  QList<QCheckBox*> toggles() const {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return view->diagnosticsPage()->findChildren<QCheckBox*>(QStringLiteral("trashToggle"));
  }
  // Matches the spoken name, which depends on the language: "Select Fotos" in English,
  // "Seleccionar Fotos" in Spanish. Null when no such row is on the current page.
  QCheckBox* toggle(const QString& accessibleName) const {
    for (QCheckBox* box : toggles()) {
      if (box->accessibleName() == accessibleName) return box;
    }
    return nullptr;
  }
  // A missing label reads as empty text, so a test can poll for a message that has not been drawn
  // yet.
  QString text(const char* name) const {
    auto* label = find<QLabel>(name);
    return label == nullptr ? QString() : label->text();
  }
  // Explores `folder`, publishing `progress`, and ends the walk unless asked not to.
  void explore(const std::string& folder, FolderScanProgress progress, bool finish = true) {
    // The snapshot has to be in place before run is clicked, since the exploration publishes it
    // from there.
    exploration->progress = std::move(progress);
    model->select(DiagnosticSection::files);
    model->chooseFolder(QString::fromStdString(folder));
    find<QPushButton>("run")->click();
    ASSERT_TRUE(wait([this] { return model->folderProgress().has_value(); }));
    // The walk then stays open, with its snapshot already shown, until the destructor sets
    // finished.
    if (!finish) return;
    exploration->finished = true;
    ASSERT_TRUE(wait([this] { return !model->isBusy(); }));
  }
};

TEST(TrashPickingTest, PickingOpensOnlyAfterAWalkThatEndedCleanly) {
  // change edits the snapshot before it is published and may be empty; open is whether picking and
  // reviewing are expected to be possible afterwards.
  struct Case {
    const char* name;
    std::function<void(FolderScanProgress&)> change;
    bool finish;
    bool pause;
    bool open;
  };
  const Case cases[] = {
      {"still running", {}, false, false, false},
      {"paused", {}, false, true, false},
      {"stopped at the folder limit",
       [](FolderScanProgress& progress) { progress.directoryLimit = true; }, true, false, false},
      {"holding a recovery folder",
       [](FolderScanProgress& progress) { progress.recoveryDirectories = {".quarvel-recovery-1"}; },
       true, false, false},
      {"finished", {}, true, false, true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    TemporaryFolder home;
    const std::string folder = home.folder("Documents", 0700).string();
    PickingWindow window(LocationContext{home.path().string(), {}}, {});
    FolderScanProgress progress = explored();
    if (test.change) test.change(progress);
    window.explore(folder, progress, test.finish);
    if (test.pause) {
      window.model->pause();
      ASSERT_TRUE(PickingWindow::wait([&] { return window.model->folderProgress()->paused; }));
    }
    // Set through the state because a disabled toggle ignores clicks. With a valid pick present in
    // every case, only the walk's condition can keep the review button closed.
    window.view->state().setSelectedTrashNames({QStringLiteral("Fotos")});
    // A running walk's snapshot may be drawn up to a quarter of a second
    // after it arrived.
    ASSERT_TRUE(PickingWindow::wait([&] { return window.toggles().size() == 2 + 50; }))
        << window.toggles().size() << " toggles";
    for (QCheckBox* box : window.toggles()) {
      const bool withoutIdentity = box->accessibleName() == QStringLiteral("Select Sin id");
      EXPECT_EQ(box->isEnabled(), test.open && !withoutIdentity)
          << box->accessibleName().toStdString();
    }
    for (const char* control : {"selectAllShown", "reviewForTrash"}) {
      EXPECT_EQ(window.find<QWidget>(control)->isEnabled(), test.open) << control;
    }
    // Closed even in the finished case, because the fake services report no saved backup folder.
    EXPECT_FALSE(window.find<QWidget>("backUpSelection")->isEnabled());
    EXPECT_FALSE(window.find<QWidget>("deleteWithBackup")->isEnabled());
    EXPECT_NE(window.find<QWidget>("backupDestinationMissing"), nullptr);
    // A click on a disabled button does nothing, so the closed cases must leave the engine
    // uncalled and the open one must call it once.
    window.find<QPushButton>("reviewForTrash")->click();
    ASSERT_TRUE(PickingWindow::wait([&] { return !window.view->state().preparingTrash(); }));
    EXPECT_EQ(window.review->callCount(), test.open ? 1u : 0u);
  }
}

TEST(TrashPickingTest, SelectAllOnALaterPageKeepsThePicksOfOtherPages) {
  TemporaryFolder home;
  const std::string folder = home.folder("Documents", 0700).string();
  PickingWindow window(LocationContext{home.path().string(), {}}, {});
  window.explore(folder, explored());
  // The picks are one file that paging will hide and one folder that stays listed on each page.
  window.toggle(QStringLiteral("Select file f000.txt"))->click();
  window.toggle(QStringLiteral("Select Fotos"))->click();
  EXPECT_EQ(window.view->state().selectedTrashNames(),
            (QSet<QString>{QStringLiteral("f000.txt"), QStringLiteral("Fotos")}));

  window.find<QPushButton>("nextFiles")->click();
  auto* all = window.find<QCheckBox>("selectAllShown");
  // Fotos and the 50 files of this page; the folder without identity is not counted.
  EXPECT_EQ(all->text(), QStringLiteral("Select all shown items (51)"));
  EXPECT_FALSE(all->isChecked());
  all->click();
  // The 51 items of this view already include Fotos; f000.txt from the first page makes 52.
  EXPECT_EQ(window.view->state().selectedTrashNames().size(), 52);
  // Looked up again, since the change of selection may have redrawn the page and replaced the
  // earlier check box.
  EXPECT_TRUE(window.find<QCheckBox>("selectAllShown")->isChecked());
  EXPECT_EQ(window.text("selectionCounts"),
            QStringLiteral("Total selected: 52 · In this view: 51 / 51. This control only "
                           "changes items listed on this page; selections on other pages are "
                           "retained."));

  window.find<QCheckBox>("selectAllShown")->click();
  // Clearing removes the 51 shown items, Fotos among them, and leaves the file picked on the first
  // page.
  EXPECT_EQ(window.view->state().selectedTrashNames(), QSet<QString>{QStringLiteral("f000.txt")});
  EXPECT_TRUE(window.text("selectionCounts")
                  .startsWith(QStringLiteral("Total selected: 1 · In this view: 0 / 51. ")));
}

TEST(TrashPickingTest, ReviewHandsThePickedRowsToTheEngineAndOpensTheSheet) {
  TemporaryFolder home;
  const std::string folder = home.folder("Documents", 0700).string();
  PickingWindow window(LocationContext{home.path().string(), {}}, {});
  window.explore(folder, explored());

  // A picked name that is no longer listed: nothing happens.
  window.view->state().setSelectedTrashNames({QStringLiteral("Fotos"), QStringLiteral("gone")});
  window.find<QPushButton>("reviewForTrash")->click();
  EXPECT_FALSE(window.view->state().preparingTrash());
  EXPECT_EQ(window.review->callCount(), 0u);

  // Given out of order on purpose: the engine is expected to get the files in listing order,
  // f001.txt before f119.txt, with the folder in a list of its own.
  window.view->state().setSelectedTrashNames(
      {QStringLiteral("f119.txt"), QStringLiteral("Fotos"), QStringLiteral("f001.txt")});
  window.view->state().setAdvancedOptions({true, false});
  // Holds the engine inside its call so that the page can be inspected while it prepares; it must
  // be released before the wait that follows these checks.
  window.review->held = true;
  window.find<QPushButton>("reviewForTrash")->click();
  ASSERT_TRUE(window.view->state().preparingTrash());
  EXPECT_NE(window.find("preparingTrash"), nullptr);
  EXPECT_FALSE(window.find<QWidget>("advancedReview")->isEnabled());
  // The picks are frozen during preparation, so the selection cannot drift from what the engine
  // was given.
  for (QCheckBox* box : window.toggles()) EXPECT_FALSE(box->isEnabled());
  window.review->held = false;
  ASSERT_TRUE(PickingWindow::wait([&] { return !window.view->state().preparingTrash(); }));

  ASSERT_EQ(window.review->callCount(), 1u);
  const FakeReview::Call& call = window.review->calls.front();
  EXPECT_EQ(call.folders, std::vector<std::string>{"Fotos"});
  EXPECT_EQ(call.files, (std::vector<std::string>{"f001.txt", "f119.txt"}));
  EXPECT_TRUE(call.options.includeProjectItems);
  // The root identity comes from the walk's snapshot, so the engine can tell which folder was
  // explored rather than just its path.
  EXPECT_EQ(call.root, identity(1));
  ASSERT_EQ(window.sheets->size(), 1u);
  const DashboardPanel& panel = window.sheets->front();
  EXPECT_EQ(panel.kind(), DashboardPanel::Kind::trash);
  EXPECT_EQ(panel.scopeRoot(), QString::fromStdString(folder));
  // The pointer form of any_cast gives null on a payload of another type instead of throwing, so
  // the next line can report it.
  const auto* plan = std::any_cast<TrashReviewPlan>(&panel.payload());
  ASSERT_NE(plan, nullptr);
  EXPECT_EQ(panel.id(), QString::fromStdString(plan->id.toString()));
  // Opening the sheet keeps the selection.
  EXPECT_EQ(window.view->state().selectedTrashNames().size(), 3);
}

TEST(TrashPickingTest, WithABackupFolderSavedTheBackupButtonsOpenTheirSheets) {
  TemporaryFolder home;
  const std::string folder = home.folder("Documents", 0700).string();
  // Declared before the window, hence destroyed after it: the services hold a plain pointer to
  // this object. The window's own review is not used here.
  auto review = std::make_shared<FakeReview>();
  DiagnosticsPage::TrashServices trash = review->services();
  // The condition that opens both backup buttons and removes the notice about a missing
  // destination.
  trash.backupDestinationSaved = [] { return true; };
  PickingWindow::Setup setup;
  setup.trash = trash;
  PickingWindow picking(LocationContext{home.path().string(), {}}, std::move(setup));
  picking.explore(folder, explored());
  picking.view->state().setSelectedTrashNames({QStringLiteral("Fotos")});
  EXPECT_EQ(picking.find("backupDestinationMissing"), nullptr);

  const std::pair<const char*, DashboardPanel::Kind> buttons[] = {
      {"backUpSelection", DashboardPanel::Kind::backup},
      {"deleteWithBackup", DashboardPanel::Kind::permanent},
  };
  // Both buttons go through the same preparation as the Trash review and differ only in the kind
  // of panel that receives the plan.
  for (const auto& [button, kind] : buttons) {
    SCOPED_TRACE(button);
    // Found anew for each button, because the first preparation may have redrawn the page.
    auto* control = picking.find<QPushButton>(button);
    ASSERT_TRUE(control->isEnabled());
    control->click();
    ASSERT_TRUE(PickingWindow::wait([&] { return !picking.view->state().preparingTrash(); }));
    ASSERT_FALSE(picking.sheets->empty());
    // The list grows across iterations, so the newest request is at the back.
    EXPECT_EQ(picking.sheets->back().kind(), kind);
    EXPECT_NE(std::any_cast<TrashReviewPlan>(&picking.sheets->back().payload()), nullptr);
  }
}

TEST(TrashPickingTest, RestoreBackupOpensTheRestoreSheetUnlessAReadingRuns) {
  TemporaryFolder home;
  const std::string folder = home.folder("Documents", 0700).string();
  PickingWindow::Setup setup;
  setup.language = AppLanguage::spanish;
  PickingWindow window(LocationContext{home.path().string(), {}}, std::move(setup));
  window.model->select(DiagnosticSection::files);
  window.model->chooseFolder(QString::fromStdString(folder));
  auto* restore = window.find<QPushButton>("restoreBackup");
  // The folder's Trash scope is worked out in a task; the button follows it.
  ASSERT_TRUE(PickingWindow::wait(
      [&] { return restore->isVisibleTo(window.view->diagnosticsPage()); }));
  EXPECT_EQ(restore->text(), QStringLiteral("Restaurar respaldo…"));
  restore->click();
  ASSERT_EQ(window.sheets->size(), 1u);
  EXPECT_EQ(window.sheets->front().kind(), DashboardPanel::Kind::backup);
  // Restoring starts from no plan. The empty payload and the fixed id set this panel apart from
  // the backup panel opened for a selection.
  EXPECT_FALSE(window.sheets->front().payload().has_value());
  EXPECT_EQ(window.sheets->front().id(), QStringLiteral("backup-restore"));

  // Leaves the walk running, which is the reading that has to close the restore button.
  window.explore(folder, explored(), false);
  EXPECT_FALSE(restore->isEnabled());
}

TEST(TrashPickingTest, AFailedPreparationShowsItsMessageUntilAnOptionChanges) {
  TemporaryFolder home;
  const std::string folder = home.folder("Documents", 0700).string();
  PickingWindow::Setup setup;
  setup.language = AppLanguage::spanish;
  PickingWindow window(LocationContext{home.path().string(), {}}, std::move(setup));
  window.explore(folder, explored());
  window.review->failure =
      TrashReviewFailure{TrashReviewFailure::Reason::scope, "Documents", std::nullopt};
  window.toggle(QStringLiteral("Seleccionar Fotos"))->click();
  window.find<QPushButton>("reviewForTrash")->click();
  ASSERT_TRUE(PickingWindow::wait([&] { return !window.text("trashFailure").isEmpty(); }));
  // Only the quoted item name and the closing sentence are pinned; the reason between them is free
  // to change its wording.
  EXPECT_TRUE(window.text("trashFailure").startsWith(QStringLiteral("«Documents»: ")));
  EXPECT_TRUE(
      window.text("trashFailure")
          .endsWith(QStringLiteral(" No se movió ningún elemento durante esta preparación.")));
  EXPECT_TRUE(window.sheets->empty());
  // The selection survives a failure.
  EXPECT_EQ(window.view->state().selectedTrashNames(), QSet<QString>{QStringLiteral("Fotos")});

  // The group starts closed; a click on its first button opens it before the option inside is
  // used.
  window.find<QWidget>("advancedReview")->findChild<QAbstractButton*>()->click();
  window.find<QCheckBox>("allowOwnedSharedWrite")->click();
  EXPECT_TRUE(window.view->state().advancedOptions().allowOwnedSharedWrite);
  // Changing an option makes the old failure out of date, so its label has to be gone and not
  // merely blank.
  EXPECT_EQ(window.find("trashFailure"), nullptr);
  EXPECT_NE(window.find("advancedEnabled"), nullptr);
  // The group stays open across the redraw.
  EXPECT_TRUE(
      window.find<QWidget>("allowOwnedSharedWrite")->isVisibleTo(window.find("advancedReview")));
}

// A name that is not valid UTF-8 cannot come back whole through the window,
// so it is never pickable.
TEST(TrashPickingTest, ANameThatIsNotValidUtf8CannotBePicked) {
  TemporaryFolder home;
  const std::string folder = home.folder("Documents", 0700).string();
  PickingWindow window(LocationContext{home.path().string(), {}}, {});
  FolderScanProgress progress = explored();
  // Keeps f000.txt and f001.txt; the second is then renamed, which leaves one valid file beside
  // the broken one.
  progress.directFiles.resize(2);
  // The byte 0xff never occurs in valid UTF-8. The escape ends at the dot, which is not a
  // hexadecimal digit.
  progress.directFiles[1].path = "bad\xff.txt";
  progress.directFileCount = 2;
  window.explore(folder, progress);
  const auto toggles = window.toggles();
  // Folders come first: indexes 0 and 1 are Fotos and "Sin id", 2 is f000.txt and 3 is the broken
  // name.
  ASSERT_EQ(toggles.size(), 4);
  EXPECT_TRUE(toggles[2]->isEnabled());
  EXPECT_FALSE(toggles[3]->isEnabled());
  // Two of the four rows count, Fotos and f000.txt; the row without identity and the broken name
  // are left out.
  EXPECT_EQ(window.find<QCheckBox>("selectAllShown")->text(),
            QStringLiteral("Select all shown items (2)"));
}

TEST(TrashPickingTest, TheTrashDemoButtonChoosesTheSandboxFolder) {
  TemporaryFolder home;
  const std::string sandbox = home.folder("TrashDemo", 0700).string();
  // The demo root has to be this test's own folder, so the property list is put together at run
  // time.
  const std::string plist =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
      "<key>QuarvelLocalValidation</key><true/>"
      "<key>QuarvelTrashDemoRoot</key><string>" +
      sandbox +
      "</string><key>QuarvelTrashDemoToken</key>"
      "<string>6C1F3A52-9D84-4B7E-A0C3-2E5D8F71B946</string></dict></plist>";
  PickingWindow::Setup setup;
  setup.appInfo = AppInfo::fromPropertyList(plist);
  PickingWindow window(LocationContext{home.path().string(), {}}, std::move(setup));
  auto* demo = window.find<QPushButton>("trashDemo");
  // The property list alone does not show the button; it appears once the files section is
  // selected.
  EXPECT_TRUE(demo->isHidden());
  window.model->select(DiagnosticSection::files);
  ASSERT_TRUE(demo->isVisibleTo(window.view->diagnosticsPage()));
  EXPECT_EQ(demo->text(), QStringLiteral("Use Trash Demo"));
  // Moves away from manual first, so the check after the click proves that the button itself set
  // the mode.
  window.model->setScanMode(FolderScanMode::assisted);
  demo->click();
  EXPECT_EQ(window.model->folder(), QString::fromStdString(sandbox));
  EXPECT_EQ(window.model->scanMode(), FolderScanMode::manual);

  // The exploration is not marked finished, so the model stays busy while the button is checked.
  window.exploration->progress = explored();
  window.find<QPushButton>("run")->click();
  ASSERT_TRUE(PickingWindow::wait([&] { return window.model->isBusy(); }));
  EXPECT_FALSE(demo->isEnabled());
}

using testing::ScopedVariable;

// The real exploration, review, sheet and Trash mover, in a home of the
// test's own: what a person does from the window, checked with trash-list.
TEST(TrashPickingTest, ExploreReviewAndMoveToTheTrashEndToEnd) {
  TemporaryFolder home;
  const std::string documents = home.folder("Documents", 0700).string();
  home.folder(".local/share", 0700);
  home.file("Documents/Fotos/a.jpg", "jpeg");
  home.file("Documents/informe.pdf", "pdf!");
  home.file("Documents/queda.txt", "stays");
  const std::string data = home.path().string() + "/.local/share";
  // Both variables are set before the window exists and, being declared earlier, outlast it, so
  // the mover sees this home for its whole life.
  const ScopedVariable homeVariable("HOME", home.path().string());
  const ScopedVariable dataVariable("XDG_DATA_HOME", data);

  LocationContext context{home.path().string(), {}};
  // Passed on only when set; constructing a string from a null pointer would be undefined.
  if (const char* temporary = std::getenv("TMPDIR")) context.environment["TMPDIR"] = temporary;
  const TrashReviewSwitches switches{.directCleanupEnabled = true};
  PickingWindow::Setup setup;
  // Captures copies, since the provider is stored in the window. The empty result is spelled as a
  // full optional because both returns of the lambda must have the same type.
  setup.scopeProvider = [switches, context](const std::optional<QString>& folder) {
    if (!folder) return std::optional<TrashDemoScope>();
    return TrashDemoScope::selection(folder->toStdString(), switches, context);
  };
  // Default services with no callback of the test's in them, so the review does not go through
  // FakeReview.
  setup.trash = DiagnosticsPage::TrashServices{};
  setup.realSheets = true;
  setup.explore = DiagnosticsDashboardModel::scannerExploration();
  PickingWindow window(context, std::move(setup));
  window.model->select(DiagnosticSection::files);
  window.model->chooseFolder(QString::fromStdString(documents));
  window.find<QPushButton>("run")->click();
  ASSERT_TRUE(PickingWindow::wait([&] { return !window.model->isBusy(); }));
  ASSERT_TRUE(window.model->folderProgress().has_value());
  ASSERT_TRUE(window.model->folderProgress()->traversalFinished);

  window.toggle(QStringLiteral("Select Fotos"))->click();
  window.toggle(QStringLiteral("Select file informe.pdf"))->click();
  window.find<QPushButton>("reviewForTrash")->click();
  // If no sheet opens in time, the page's failure text is printed as the likely cause.
  ASSERT_TRUE(PickingWindow::wait([&] { return window.view->sheet() != nullptr; }))
      << window.text("trashFailure").toStdString();
  auto* sheet = qobject_cast<TrashReviewView*>(window.view->sheet());
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->findChildren<QWidget*>(QStringLiteral("itemRow")).size(), 2);
  // The confirmation is ticked before the move button is clicked, as a person would have to do.
  sheet->findChild<QCheckBox*>(QStringLiteral("confirmMove"))->click();
  sheet->findChild<QPushButton*>(QStringLiteral("moveToTrash"))->click();
  ASSERT_TRUE(PickingWindow::wait([&] { return sheet->outcomes().has_value(); }));
  for (const TrashMoveOutcome& outcome : *sheet->outcomes()) {
    EXPECT_TRUE(outcome.moved) << outcome.name;
  }

  const QString listed = testing::unguarded("the test's check with trash-list", [&] {
    QProcess list;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), QString::fromStdString(home.path().string()));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(data));
    list.setProcessEnvironment(environment);
    list.start(QStringLiteral("trash-list"), {});
    list.waitForFinished(quarvel::testing::hangMilliseconds);
    return QString::fromUtf8(list.readAllStandardOutput());
  });
  // trash-list prints the original path at the end of each line. The space before it and the line
  // break after it make the whole path match, so a longer name cannot pass for it.
  for (const char* name : {"/Fotos", "/informe.pdf"}) {
    EXPECT_TRUE(listed.contains(" " + QString::fromStdString(documents) + name + "\n"))
        << name << " in:\n"
        << listed.toStdString();
  }
  EXPECT_FALSE(testing::pathExists(documents + "/Fotos"));
  // The file that was explored but not picked has to stay where it was.
  EXPECT_TRUE(testing::pathExists(documents + "/queda.txt"));

  // The attempt chose the folder again: nothing picked, nothing explored.
  EXPECT_EQ(window.model->folder(), QString::fromStdString(documents));
  EXPECT_FALSE(window.model->folderProgress().has_value());
  EXPECT_TRUE(window.view->state().selectedTrashNames().isEmpty());
  EXPECT_TRUE(window.toggles().isEmpty());
  sheet->findChild<QPushButton*>(QStringLiteral("closeSheet"))->click();
  EXPECT_TRUE(PickingWindow::wait([&] { return window.view->sheet() == nullptr; }));
}

}  // namespace
}  // namespace quarvel
