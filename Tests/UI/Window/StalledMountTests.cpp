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
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Support/ScopedVariable.h"
#include "Support/StalledFileSystem.h"
#include "Support/TemporaryFolder.h"
#include "UI/Applications/ApplicationsInventoryModel.h"
#include "UI/Backup/BackupView.h"
#include "UI/Codex/CodexCleanupSession.h"
#include "UI/Codex/CodexProjectCleanupController.h"
#include "UI/Codex/CodexProjectCleanupView.h"
#include "UI/DeveloperTools/JavaCategoryModel.h"
#include "UI/Diagnostics/DiagnosticsDashboardModel.h"
#include "UI/Shell/DashboardWindowState.h"
#include "UI/StorageAreas/StorageAreaModel.h"
#include "UI/Window/DashboardFakes.h"
#include "UI/Window/DashboardView.h"

namespace quarvel {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The longest a main thread may not answer; a slow machine stays far below.
constexpr auto longestGap = 5s;
// What only a hang reaches.
constexpr auto hangDeadline = 60s;

// The stalled mounts of one case. A window frozen on one of them would never
// let the test go on, so a watcher thread takes them down once the main
// thread has not ticked for the hang deadline; the gap then fails the test.
class StalledMounts {
 public:
  StalledMounts() {
    ticker_.setInterval(20);
    QObject::connect(&ticker_, &QTimer::timeout, [this] { tick(); });
  }
  ~StalledMounts() { releaseAll(); }

  std::string mount(const std::string& folder) {
    auto mounted = testing::StalledFileSystem::mount(folder);
    if (!mounted) return mounted.error();
    std::lock_guard lock(mutex_);
    mounts_.push_back(std::make_unique<testing::StalledFileSystem>(std::move(*mounted)));
    return "";
  }

  void startMeasuring() {
    lastTick_ = Clock::now().time_since_epoch().count();
    longest_ = Clock::duration::zero();
    ticker_.start();
    watching_ = true;
    watcher_ = std::thread([this] {
      while (watching_) {
        std::this_thread::sleep_for(100ms);
        const Clock::time_point last{Clock::duration(lastTick_.load())};
        if (Clock::now() - last > hangDeadline) {
          releaseAll();
          return;
        }
      }
    });
  }

  // Pumps the main thread for a while, as a person would wait.
  void pump(std::chrono::milliseconds span) {
    const auto until = Clock::now() + span;
    while (Clock::now() < until) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      std::this_thread::sleep_for(2ms);
    }
  }

  // Pumps until `done` holds; false after the hang deadline.
  bool pumpUntil(const std::function<bool()>& done) {
    const auto until = Clock::now() + hangDeadline;
    while (!done()) {
      if (Clock::now() > until) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      std::this_thread::sleep_for(2ms);
    }
    return true;
  }

  Clock::duration stopMeasuring() {
    tick();
    ticker_.stop();
    watching_ = false;
    if (watcher_.joinable()) watcher_.join();
    return longest_;
  }

  void releaseAll() {
    std::lock_guard lock(mutex_);
    for (auto& mounted : mounts_) mounted->release();
  }

 private:
  void tick() {
    const auto now = Clock::now();
    const Clock::time_point last{
        Clock::duration(lastTick_.exchange(now.time_since_epoch().count()))};
    if (now - last > longest_) longest_ = now - last;
  }

  std::mutex mutex_;
  std::vector<std::unique_ptr<testing::StalledFileSystem>> mounts_;
  QTimer ticker_;
  std::atomic<Clock::rep> lastTick_{0};
  Clock::duration longest_{};
  std::atomic<bool> watching_{false};
  std::thread watcher_;
};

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

std::string plist(const std::string& entries) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>" + entries +
         "</dict></plist>";
}

// The production features, with the storage models in reach of the test.
class OpenFeatures final : public DashboardFeatures {
 public:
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

  void openWindow() {
    DashboardView::Options options;
    options.model = DiagnosticsDashboardModel::production();
    options.languages = testing::fixedLanguages(AppLanguage::english);
    options.appInfo = AppInfo::fromPropertyList(plist(""));
    options.history = testing::unusedHistory();
    options.assistant = testing::offlineAssistant();
    auto features = std::make_unique<OpenFeatures>();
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

}  // namespace
}  // namespace quarvel
