// Closing or destroying the main window while a module page is busy: the page
// reports "not busy" from inside Qt's walk of the hidden tree, or from its
// destructor, and nothing may be freed under that walk.

#include <gtest/gtest.h>

#include <unistd.h>

#include <QPushButton>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "Support/HangDeadline.h"
#include "Support/TemporaryFolder.h"
#include "UI/Codex/CodexInventoryView.h"
#include "UI/Codex/CodexProjectCleanupFixture.h"
#include "UI/Codex/CodexProjectCleanupView.h"
#include "UI/Docker/DockerCategoryView.h"
#include "UI/Docker/ScriptedDockerReading.h"
#include "UI/Modules/OptionalModulesView.h"
#include "UI/Shell/ModuleNavigation.h"
#include "UI/Window/DashboardFakes.h"
#include "UI/Window/PlistDocument.h"

namespace quarvel {
namespace {

// Pumps the main thread until `done` holds or a hang is plain. Unlike the
// fixtures' settle, an idle pool is no reason to stop: the review hands over
// from one worker to the next through the main thread, and on a loaded
// machine the pool can look idle in between.
bool waitUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + testing::hangDeadline;
  while (std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

using testing::plist;

// The window's real modules host, over engines the test holds.
class ModulesFeatures final : public DashboardFeatures {
 public:
  std::function<QWidget*(DashboardView&, QWidget*)> build;
  QWidget* makeModulesHost(DashboardView& window, QWidget* parent) override {
    return build(window, parent);
  }
  void checkBackupRetention(std::chrono::system_clock::time_point) override {}
};

class DashboardClosingTest : public ::testing::Test {
 protected:
  DashboardClosingTest() {
    tree.folder("home/.codex/sessions", 0700);
    CodexInventoryView::Services inventory = CodexInventoryView::systemServices(home);
    inventory.scan = [this, scan = inventory.scan](const std::string& root,
                                                   const CodexInventoryLimits& limits,
                                                   const CodexInventoryCancellation& cancellation) {
      while (holdScan && !cancellation.isCancelled()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      return scan(root, limits, cancellation);
    };
    CodexProjectCleanupView::Services projects;
    projects.controller = engines.controllerServices();
    projects.session = engines.sessionServices();
    projects.chooseFolder = [](QWidget*, bool) { return std::optional<std::string>(); };
    projects.reveal = [](const std::string&, std::function<void()>) { return true; };
    projects.appInfo = &appInfo;

    buildHost = [this, inventory, projects](DashboardView& window, QWidget* parent) {
      AssistedMetadataView::Services metadata = AssistedMetadataView::systemServices();
      metadata.reveal = [](const std::string&, std::function<void()>) { return true; };
      auto* made = new OptionalModulesView(
          window.moduleNavigation(), (tree / "modules").native(),
          PlatformLocations::forLinux(home, {}, ::geteuid()), window.languages().localizer(),
          parent, metadata, CodexPageSetup{{}, true, inventory, projects}, docker.reading());
      host = made;
      return made;
    };
    openWindow();
  }
  ~DashboardClosingTest() override {
    // No worker may outlive what it reads.
    holdScan = false;
    engines.holdBatch = false;
    docker.holding = false;
    view.reset();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
  }

  // A shown window on its modules page.
  void openWindow() {
    auto features = std::make_unique<ModulesFeatures>();
    features->build = buildHost;
    DashboardView::Options options;
    options.model = std::make_unique<testing::FakeDashboardModel>();
    options.features = std::move(features);
    options.languages = testing::fixedLanguages(AppLanguage::english);
    options.appInfo = appInfo;
    options.scopeProvider = [](const std::optional<QString>&) { return std::nullopt; };
    options.history = testing::unusedHistory();
    options.assistant = testing::offlineAssistant();
    view = std::make_unique<DashboardView>(std::move(options));
    view->resize(1100, 800);
    view->show();
    view->openModules();
  }

  ModuleNavigation& navigation() const { return view->moduleNavigation(); }

  // Opens `page` and starts its long work, held until the test lets it go.
  // True when the page works; `busy` says whether the host must show it.
  bool startWork(ModulePage page) {
    navigation().go(page);
    QCoreApplication::processEvents();
    QWidget* shown = host->page(page);
    if (auto* codex = qobject_cast<CodexInventoryView*>(shown)) {
      holdScan = true;
      shown->findChild<QPushButton*>("inspect")->click();
      return codex->isBusy();
    }
    if (auto* projects = qobject_cast<CodexProjectCleanupView*>(shown)) {
      // Showing the page starts its project search, and while that runs the
      // page drops a chosen project, as its disabled controls do: choosing
      // before the search has landed would leave nothing to review.
      if (!waitUntil([&] { return !projects->controller().discovering(); })) return false;
      const std::string project = tree.folder("home/Projects/app").string();
      projects->controller().chooseProject(project);
      if (projects->session().root() != project) return false;
      projects->controller().review();
      const auto reviewed = [&] {
        return projects->session().phase() == CodexCleanupPhase::reviewed;
      };
      if (!waitUntil(reviewed)) return false;
      projects->controller().setAllSelected(true);
      projects->controller().setAcknowledged(true);
      engines.holdBatch = true;
      projects->controller().requestMove();
      projects->controller().confirmMove();
      return waitUntil([&] { return engines.batchStarted.load(); });
    }
    if (qobject_cast<DockerCategoryView*>(shown) != nullptr) {
      docker.holding = true;
      shown->findChild<QPushButton*>("analyze")->click();
      return true;
    }
    return false;
  }

  // Lets every held worker finish and its result land.
  void release() {
    holdScan = false;
    engines.holdBatch = false;
    docker.holding = false;
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
  }

  testing::TemporaryFolder tree;
  std::string home = tree.folder("home", 0700);
  AppInfo appInfo = AppInfo::fromPropertyList(plist(""));
  std::atomic<bool> holdScan = false;
  testing::FakeCodexEngines engines;
  testing::ScriptedDockerReading docker;
  std::function<QWidget*(DashboardView&, QWidget*)> buildHost;
  OptionalModulesView* host = nullptr;
  std::unique_ptr<DashboardView> view;
};

struct BusyPage {
  const char* name;
  ModulePage page;
  bool locksNavigation;  // the Docker page never holds navigation
};

const BusyPage busyPages[] = {
    {"Codex inventory scanning", ModulePage::codex, true},
    {"project clean-up moving", ModulePage::codexProjects, true},
    {"Docker reading", ModulePage::docker, false},
};

TEST_F(DashboardClosingTest, ClosingTheWindowWhileAPageWorksFreesNavigation) {
  for (const BusyPage& busy : busyPages) {
    SCOPED_TRACE(busy.name);
    if (!view->isVisible()) {
      view->show();
      navigation().go(ModulePage::catalog);
    }
    ASSERT_TRUE(startWork(busy.page));
    EXPECT_EQ(navigation().isBusy(), busy.locksNavigation);
    EXPECT_EQ(view->findChild<QWidget*>("busyNotice")->isVisibleTo(view.get()),
              busy.locksNavigation);

    EXPECT_TRUE(view->close());
    EXPECT_FALSE(view->isVisible());
    // The hidden page lets go of navigation; its work goes on and lands.
    EXPECT_FALSE(navigation().isBusy());
    EXPECT_FALSE(view->findChild<QWidget*>("busyNotice")->isVisibleTo(view.get()));
    EXPECT_TRUE(view->findChild<QWidget*>("back")->isEnabled());
    release();
    EXPECT_FALSE(navigation().isBusy());
  }
}

TEST_F(DashboardClosingTest, DestroyingTheWindowWhileAPageWorksLeavesTheWorkHarmless) {
  for (const BusyPage& busy : busyPages) {
    SCOPED_TRACE(busy.name);
    ASSERT_TRUE(startWork(busy.page));
    EXPECT_EQ(navigation().isBusy(), busy.locksNavigation);
    // The page dies busy, the window still shown; its work lands on nothing.
    view.reset();
    release();
    engines.batchStarted = false;
    openWindow();
  }
}

}  // namespace
}  // namespace quarvel
