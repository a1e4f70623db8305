// The window with a file system that never answers mounted where a page
// reads: each page opens, starts its reading, cancels it and is left, while
// a timer on the main thread measures the longest stretch the window did not
// answer. A worker may stay stuck in the kernel; the window may not.

#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Platform/UserLocations.h"
#include "Support/ScopedVariable.h"
#include "Support/TemporaryFolder.h"
#include "UI/Applications/ApplicationsInventoryModel.h"
#include "UI/Backup/BackupView.h"
#include "UI/CacheCleanup/CacheCleanupRun.h"
#include "UI/CacheCleanup/CleanupFindingsView.h"
#include "UI/CacheCleanup/SimpleCacheCleanupView.h"
#include "UI/Codex/CodexCleanupSession.h"
#include "UI/Codex/CodexProjectCleanupController.h"
#include "UI/Codex/CodexProjectCleanupView.h"
#include "UI/DeveloperTools/JavaCategoryModel.h"
#include "UI/Diagnostics/DiagnosticsDashboardModel.h"
#include "UI/Shell/DashboardWindowState.h"
#include "UI/StorageAreas/StorageAreaModel.h"
#include "UI/Window/DashboardFakes.h"
#include "UI/Window/DashboardView.h"
#include "UI/Window/PlistDocument.h"
#include "UI/Window/StalledMounts.h"

namespace quarvel {
namespace {

using namespace std::chrono_literals;

using testing::longestGap;
using testing::StalledMounts;

// A process of the user whose root and working folder are the stalled mount:
// it takes a mount namespace of its own and makes the mount its root with
// pivot_root, which, unlike chroot or chdir, asks the file system nothing.
class RootedProcess {
 public:
  explicit RootedProcess(const std::string& root) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      char failed = 0;
      if (::unshare(CLONE_NEWNS) != 0 ||
          ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 || ::chdir("/") != 0 ||
          ::syscall(SYS_pivot_root, root.c_str(), root.c_str()) != 0) {
        failed = 1;
      }
      (void)!::write(ready[1], &failed, 1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char failed = 1;
    started_ = pid_ > 0 && ::read(ready[0], &failed, 1) == 1 && failed == 0;
    ::close(ready[0]);
  }
  ~RootedProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  bool started() const { return started_; }

 private:
  pid_t pid_ = -1;
  bool started_ = false;
};

using testing::plist;

// The production features, with the storage models in reach of the test.
class OpenFeatures final : public DashboardFeatures {
 public:
  OpenFeatures() = default;
  explicit OpenFeatures(StorageAreaModel::Services services)
      : DashboardFeatures(std::move(services), {}) {}
  using DashboardFeatures::storageAreaModel;
};

class StalledMountTest : public ::testing::Test {
 public:
  void SetUp() override {
    if (const auto missing = testing::fuseMissing()) GTEST_SKIP() << *missing;
  }
  ~StalledMountTest() override {
    view.reset();
    QCoreApplication::processEvents();
  }

  void openWindow(std::unique_ptr<OpenFeatures> features = std::make_unique<OpenFeatures>()) {
    DashboardView::Options options;
    options.model = DiagnosticsDashboardModel::production();
    options.languages = testing::fixedLanguages(AppLanguage::english);
    options.appInfo = AppInfo::fromPropertyList(plist(""));
    options.history = testing::unusedHistory();
    options.assistant = testing::offlineAssistant();
    this->features = features.get();
    options.features = std::move(features);
    view = std::make_unique<DashboardView>(std::move(options));
    view->resize(1100, 800);
    view->show();
    QCoreApplication::processEvents();
  }

  DiagnosticsDashboardModel& diagnostics() const {
    return static_cast<DiagnosticsDashboardModel&>(view->model());
  }

  // Leaves the page for the Trash page, which reads nothing of the mounts.
  bool leave() {
    view->selectCategory(CleaningCategory::trash, false);
    return view->state().primaryPage() == DashboardPage::storageArea;
  }

  testing::TemporaryFolder tree;
  std::string home = tree.folder("home", 0700).string();
  testing::ScopedVariable homeVariable{"HOME", home};
  testing::ScopedVariable temporary{"TMPDIR", tree.folder("tmp", 0700).string()};
  StalledMounts stalled;
  std::unique_ptr<DashboardView> view;
  OpenFeatures* features = nullptr;
};

// Opens a storage page, starts its read, cancels it and leaves; its final
// state is the cancelled one, or its report when nothing held the read up.
bool cancelStorageRead(StalledMountTest& test, StalledMounts& stalled, DashboardView& view,
                       CleaningCategory category, StorageAreaModel& model) {
  (void)test;
  view.selectCategory(category, true);
  if (!model.busy()) return false;
  stalled.pump(1s);
  model.cancel();
  return stalled.pumpUntil([&] {
    return !model.busy() && (model.report().has_value() ||
                             model.interruption() == StorageAreaModel::ScanInterruption::cancelled);
  });
}

struct StalledCase {
  const char* name;
  std::vector<std::string> mounts;  // folders below the home, made first
  bool rootedProcess;               // a process of the user rooted in the first mount
  // Opens the page, starts its reading, cancels it and leaves the page; true
  // when the reading reached its final state and the page could be left.
  std::function<bool(StalledMountTest&)> drive;
};

}  // namespace

// The cases drive the window through the fixture's members.
class StalledMountCases : public StalledMountTest {
 public:
  bool explore() {
    auto& model = diagnostics();
    model.select(DiagnosticSection::files);
    model.chooseFolder(QString::fromStdString(home + "/Explore"));
    if (!model.run()) return false;
    stalled.pump(1s);
    model.cancel();
    if (!stalled.pumpUntil([&] { return !model.isBusy() && model.result().has_value(); })) {
      return false;
    }
    return leave();
  }
  bool storage(CleaningCategory category, StorageAreaModel& model) {
    return cancelStorageRead(*this, stalled, *view, category, model) && leave();
  }
  bool applications() {
    auto& model = view->features().applicationsInventory();
    view->selectCategory(CleaningCategory::applications, true);
    if (!model.busy()) return false;
    stalled.pump(1s);
    model.cancel();
    if (!stalled.pumpUntil([&] { return !model.busy() && model.result().has_value(); })) {
      return false;
    }
    return leave();
  }
  // The restore sheet's chooser: the chosen folder is read, found not to
  // answer and refused after the sheet's grace; the sheet is then closed.
  bool backupChooser() {
    BackupView::Services services;
    services.chooseFolder = [this](QWidget*, bool) -> std::optional<QString> {
      return QString::fromStdString(home +
                                    "/Backups/Quarvel-Backup-5A1F0C7E-0000-4000-8000-000000000001");
    };
    QPointer<BackupView> sheet = new BackupView(std::nullopt, true, view.get(), services);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    sheet->chooseBackup();
    if (!sheet->reading()) return false;
    stalled.pump(1s);
    const bool refused =
        stalled.pumpUntil([&] { return !sheet->reading(); }) && !sheet->manifest() &&
        sheet->message() == "Not a complete, compatible Quarvel backup. Nothing was restored.";
    sheet->close();
    return refused && stalled.pumpUntil([&] { return sheet.isNull(); });
  }
  // The folder block's "Show in file manager" on a chosen folder that does
  // not answer: nothing is shown, and the window goes on.
  bool revealFolder() {
    auto& model = diagnostics();
    model.select(DiagnosticSection::files);
    model.chooseFolder(QString::fromStdString(home + "/Shown"));
    QCoreApplication::processEvents();
    auto* button = view->findChild<QPushButton*>(QStringLiteral("revealFolder"));
    if (button == nullptr || !button->isEnabled()) return false;
    button->click();
    stalled.pump(2s);
    return leave();
  }
  bool codexProject() {
    view->selectCategory(CleaningCategory::codex, false);
    auto* page = view->findChild<CodexProjectCleanupView*>();
    if (page == nullptr) return false;
    page->controller().chooseProject(home + "/Projects/app");
    page->controller().review();
    stalled.pump(1s);
    if (!leave()) return false;
    auto& session = view->features().codexSession();
    return stalled.pumpUntil([&] {
      return session.phase() == CodexCleanupPhase::reviewed ||
             session.phase() == CodexCleanupPhase::failed;
    });
  }
};

namespace {

const StalledCase stalledCases[] = {
    {"a folder inside an explored folder",
     {"Explore/stalled"},
     false,
     [](StalledMountTest& test) { return static_cast<StalledMountCases&>(test).explore(); }},
    {"a subfolder of ~/.cache/pip",
     {".cache/pip/http"},
     false,
     [](StalledMountTest& test) {
       auto& cases = static_cast<StalledMountCases&>(test);
       return cases.storage(CleaningCategory::temporary,
                            cases.features->storageAreaModel(CleaningCategory::temporary));
     }},
    {"a folder inside ~/.m2/repository",
     {".m2/repository/org"},
     false,
     [](StalledMountTest& test) {
       auto& cases = static_cast<StalledMountCases&>(test);
       return cases.storage(CleaningCategory::java, cases.view->features().javaModel().cleanup());
     }},
    {"~/.local/share/applications",
     {".local/share/applications"},
     false,
     [](StalledMountTest& test) { return static_cast<StalledMountCases&>(test).applications(); }},
    {"a backup chosen for restoring",
     {"Backups/Quarvel-Backup-5A1F0C7E-0000-4000-8000-000000000001"},
     false,
     [](StalledMountTest& test) { return static_cast<StalledMountCases&>(test).backupChooser(); }},
    {"a chosen folder shown in the file manager",
     {"Shown"},
     false,
     [](StalledMountTest& test) { return static_cast<StalledMountCases&>(test).revealFolder(); }},
    {"inside a Codex project",
     {"Projects/app/node_modules"},
     false,
     [](StalledMountTest& test) { return static_cast<StalledMountCases&>(test).codexProject(); }},
    {"the cwd and root of a user process",
     {"rooted"},
     true,
     [](StalledMountTest& test) {
       auto& cases = static_cast<StalledMountCases&>(test);
       return cases.storage(CleaningCategory::browsers,
                            cases.features->storageAreaModel(CleaningCategory::browsers));
     }},
};

TEST_F(StalledMountCases, TheWindowAnswersAndEveryReadingEnds) {
  for (const auto& item : stalledCases) {
    SCOPED_TRACE(item.name);
    {
      // A fresh home and window for each place.
      for (const auto& folder : item.mounts) tree.folder("home/" + folder);
      tree.file("home/Projects/app/package.json", "{}");
      tree.folder("home/.codex/sessions", 0700);
      tree.file("home/Explore/big.bin", std::string(4096, 'x'));
      for (const auto& folder : item.mounts) {
        const std::string failure = stalled.mount(home + "/" + folder);
        ASSERT_EQ(failure, "");
      }
      std::optional<RootedProcess> process;
      if (item.rootedProcess) {
        process.emplace(home + "/" + item.mounts.front());
        ASSERT_TRUE(process->started()) << "no process could be rooted in the mount";
      }
      openWindow();
      stalled.startMeasuring();
      const bool ended = item.drive(*this);
      const auto gap = stalled.stopMeasuring();
      EXPECT_TRUE(ended) << "the reading did not reach its final state, or the page could not "
                            "be left";
      EXPECT_LT(gap, longestGap)
          << "the main thread did not answer for "
          << std::chrono::duration_cast<std::chrono::milliseconds>(gap).count() << " ms";
      std::cout << "[ stalled  ] " << item.name << ": longest main-thread gap "
                << std::chrono::duration_cast<std::chrono::milliseconds>(gap).count() << " ms\n";
      // The stuck workers are freed before the window and the tree go.
      stalled.releaseAll();
      view.reset();
      QCoreApplication::processEvents();
    }
  }
}

// $TMPDIR on a mount that never answers, or answers every request 30 s late.
class StalledTemporaryFolder : public StalledMountTest,
                               public ::testing::WithParamInterface<testing::MountKind> {
 public:
  void SetUp() override {
    StalledMountTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_EQ(stalled.mount(temporaryFolder, GetParam()), "");
  }

  std::string temporaryFolder = tree.folder("stalled-tmp", 0700).string();
  testing::ScopedVariable stalledTemporary{"TMPDIR", temporaryFolder};
};

std::string kindName(const ::testing::TestParamInfo<testing::MountKind>& info) {
  return info.param == testing::MountKind::never ? "NeverAnswers" : "AnswersLate";
}

INSTANTIATE_TEST_SUITE_P(Mounts, StalledTemporaryFolder,
                         ::testing::Values(testing::MountKind::never, testing::MountKind::late),
                         kindName);

// The window shows at once; the temporary folder, which the diagnostics
// page's guided choice needs, is unavailable after its grace; once a late
// folder has answered, the next choice uses it.
TEST_P(StalledTemporaryFolder, TheWindowShowsAtOnceAndTheFolderIsUnavailableUntilItAnswers) {
  {
    // Qt's fonts and style are loaded once per process, whatever the
    // temporary folder: not what the clock below is for.
    QLabel warmUp(QStringLiteral("Quarvel"));
    warmUp.show();
    QCoreApplication::processEvents();
  }
  stalled.startMeasuring();
  QElapsedTimer started;
  started.start();
  (void)UserLocations::current();
  openWindow();
  const qint64 shownAfter = started.elapsed();
  EXPECT_LT(shownAfter, 5000) << "the window took " << shownAfter << " ms to show";
  EXPECT_TRUE(view->isVisible());

  auto& model = diagnostics();
  model.select(DiagnosticSection::files);
  model.setScanMode(FolderScanMode::assisted);
  model.chooseAssisted(AssistedFolderLocation::temporary);
  EXPECT_TRUE(stalled.pumpUntil([&] { return !model.isBusy(); }));
  EXPECT_TRUE(model.assistedSelectionFailed());
  EXPECT_EQ(model.folder(), std::nullopt);
  auto* failure = view->findChild<QWidget*>(QStringLiteral("assistedFailure"));
  ASSERT_NE(failure, nullptr);
  EXPECT_TRUE(failure->isVisibleTo(view.get()));

  if (GetParam() == testing::MountKind::late) {
    EXPECT_TRUE(stalled.pumpUntil([] {
      return UserLocations::current().temporaryNow().state == UserLocations::Temporary::folder;
    }));
    model.chooseAssisted(AssistedFolderLocation::temporary);
    EXPECT_TRUE(stalled.pumpUntil([&] { return !model.isBusy(); }));
    EXPECT_FALSE(model.assistedSelectionFailed());
    EXPECT_EQ(model.folder(), QString::fromStdString(temporaryFolder));
  }
  const auto gap = stalled.stopMeasuring();
  EXPECT_LT(gap, longestGap) << "the main thread did not answer for " << testing::milliseconds(gap)
                             << " ms";
  std::cout << "[ stalled  ] start with TMPDIR on " << testing::nameOf(GetParam())
            << ": shown after " << shownAfter << " ms, longest main-thread gap "
            << testing::milliseconds(gap) << " ms\n";
  stalled.releaseAll();
}

// "Move to Trash" on the temporary files page never asks the temporary
// folder on the window's thread: the review is read after the folder's
// grace, and the move runs to its end.
TEST_P(StalledTemporaryFolder, MoveToTrashDoesNotWaitForTheFolder) {
  tree.file("home/.cache/pip/http/data", std::string(1200, 'c'), 0600);
  StorageAreaModel::Services services;
  // No process of this machine holds the caches: a test must not depend on
  // what else runs here.
  services.activity = [](CacheProvider, const std::vector<std::string>&)
      -> std::expected<void, CacheCleanupError> { return {}; };
  openWindow(std::make_unique<OpenFeatures>(std::move(services)));
  stalled.startMeasuring();
  view->selectCategory(CleaningCategory::temporary, true);
  auto* page = view->findChild<SimpleCacheCleanupView*>();
  ASSERT_NE(page, nullptr);
  StorageAreaModel& model = features->storageAreaModel(CleaningCategory::temporary);
  ASSERT_TRUE(stalled.pumpUntil([&] { return !model.busy() && !model.waitingForSystem(); }));
  stalled.pump(100ms);
  ASSERT_NE(page->findings(), nullptr);
  ASSERT_NE(page->findings()->moveButton(), nullptr);
  page->findings()->moveButton()->click();
  ASSERT_NE(page->confirmation(), nullptr);
  page->confirmation()->findChild<QPushButton*>(QStringLiteral("confirmMove"))->click();
  CacheCleanupRun& run = features->cleanupRun(CleaningCategory::temporary);
  EXPECT_TRUE(run.moving());
  EXPECT_TRUE(stalled.pumpUntil([&] { return !run.moving() && !model.busy(); }));
  ASSERT_EQ(run.outcomes().size(), 1u);
  EXPECT_EQ(run.outcomes().front().moved(), 1);
  EXPECT_FALSE(testing::pathExists(home + "/.cache/pip/http"));

  const auto gap = stalled.stopMeasuring();
  EXPECT_LT(gap, longestGap) << "the main thread did not answer for " << testing::milliseconds(gap)
                             << " ms";
  std::cout << "[ stalled  ] Move to Trash with TMPDIR on " << testing::nameOf(GetParam())
            << ": longest main-thread gap " << testing::milliseconds(gap) << " ms\n";
  stalled.releaseAll();
}

// The folder dialog over a folder that holds a mount that never answers:
// Qt's dialog lists the folder on its own thread, so the window answers
// while the mount holds the listing.
class StalledDialogFolder : public StalledMountTest {};

TEST_F(StalledDialogFolder, TheDialogListsTheFolderOnItsOwnThread) {
  const std::string network = tree.folder("home/Network").string();
  tree.folder("home/Documents");
  ASSERT_EQ(stalled.mount(network), "");
  openWindow();
  stalled.startMeasuring();
  view->state().setChoosingFolder(true);
  QCoreApplication::processEvents();
  auto* picker = view->findChild<QFileDialog*>();
  ASSERT_NE(picker, nullptr);
  auto* files = picker->findChild<QFileSystemModel*>();
  ASSERT_NE(files, nullptr);
  // The names the dialog lists in the home, as far as its thread got.
  const auto listed = [&] {
    QStringList names;
    const QModelIndex home = files->index(files->rootPath());
    for (int row = 0; row < files->rowCount(home); ++row) {
      names << files->fileName(files->index(row, 0, home));
    }
    return names;
  };
  stalled.pump(1500ms);
  EXPECT_FALSE(listed().contains(QStringLiteral("Network")));
  picker->reject();
  const auto gap = stalled.stopMeasuring();
  EXPECT_LT(gap, longestGap) << "the main thread did not answer for " << testing::milliseconds(gap)
                             << " ms";
  std::cout << "[ stalled  ] the folder dialog over a mount that never answers: longest "
               "main-thread gap " << testing::milliseconds(gap) << " ms\n";
  stalled.releaseAll();
}

}  // namespace
}  // namespace quarvel
