/*
 * Drives the storage pages as a user would, by clicking Analyze, a check box, the move button and
 * the confirmation, then checks both the screen and the disk. The fixture lays out the files and
 * supplies services bound to one temporary folder; the page, its run and its model work through
 * them. Both tests go through open, analyze and move in that order, since move needs the findings
 * an analysis leaves. The work outlasts the click that starts it, so the helpers wait on the model
 * and run flags before anything is checked.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "QuarvelCacheCleanup/CacheCleanupActivity.h"
#include "QuarvelCacheCleanup/CacheCleanupPolicy.h"
#include "QuarvelSystem/OpenFileReader.h"
#include "QuarvelTrash/TrashMover.h"
#include "Support/HangDeadline.h"
#include "Support/ShownTexts.h"
#include "Support/TemporaryFolder.h"
#include "Support/TrashListing.h"
#include "UI/CacheCleanup/CacheCleanupRun.h"
#include "UI/CacheCleanup/CleanupFindingsView.h"
#include "UI/CacheCleanup/CleanupOutcomeView.h"
#include "UI/CacheCleanup/SimpleCacheCleanupView.h"
#include "UI/CacheCleanup/StorageAreaView.h"
#include "UI/Window/DashboardFeatures.h"

// From the window's storage pages to the freedesktop Trash: a temporary home
// laid out as on Linux, the real inventory, review, in-use check (over a
// process table of its own, so the machine's processes do not interfere),
// capture and Trash mover, checked with trash-list.
namespace quarvel {
namespace {

using testing::trashList;

using testing::visibleTexts;

class CleanupEndToEnd : public ::testing::Test {
 protected:
  CleanupEndToEnd() {
    // The home and the process table are separate folders side by side, so nothing made for one
    // shows up in the other.
    folder.folder("home", 0700);
    folder.folder("proc", 0755);
    home = (folder.path() / "home").string();
    // Parents come before their children, so each level is created explicitly with mode 0700.
    for (const char* path :
         {".cache", ".cache/pip", ".cache/google-chrome", ".cache/google-chrome/Default", ".config",
          ".config/google-chrome", ".config/google-chrome/Default"}) {
      folder.folder("home/" + std::string(path), 0700);
    }
    // Two pip caches for the temporary files page and two Chrome caches for the browsers page, one
    // under .cache and one under .config.
    cacheFile(".cache/pip/http", "data", 1200);
    cacheFile(".cache/pip/wheels", "tool.whl", 800);
    cacheFile(".cache/google-chrome/Default/Cache", "data_1", 700);
    cacheFile(".config/google-chrome/Default/GPUCache", "data_0", 300);

    StorageAreaModel::Services services;
    services.userOptions = [this] { return StorageAreaOptions(home, ""); };
    services.sandboxOptions = [] { return std::nullopt; };
    services.cleanupPolicy = [this](bool) -> std::optional<CacheCleanupPolicy> {
      // The policy is built for the temporary home but with the real effective user, who owns the
      // files created above.
      return CacheCleanupPolicy::forLocations(PlatformLocations::current(home, {}, ::geteuid()));
    };
    const std::string procRoot = (folder.path() / "proc").string();
    // The process folder is left empty, so no process can appear to hold a cache and the check
    // does not depend on what runs on the machine. A refusal passes on only its reason, not the
    // rest of the error.
    services.activity = [procRoot](CacheProvider provider, const std::vector<std::string>& paths)
        -> std::expected<void, CacheCleanupError> {
      OpenFileReader::Setup setup;
      setup.procRoot = procRoot;
      auto inspected = CacheCleanupActivity::inspect(provider, paths, OpenFileReader(setup));
      if (!inspected) return std::unexpected(inspected.error().reason);
      return {};
    };
    // This Trash lies inside the temporary home, the same home the tests hand to trashList, so the
    // user's own Trash is not touched.
    services.trash = ReviewedCacheSelection::Mover::trash(
        std::make_shared<const TrashMover>(home + "/.local/share/Trash"));
    features = std::make_unique<DashboardFeatures>(std::move(services));
  }
  // Runs before any member is destroyed: pool tasks may still call the services, which use this
  // fixture's home and folder.
  ~CleanupEndToEnd() override { QThreadPool::globalInstance()->waitForDone(); }

  // Creates the cache folder along with the file, so it can also bring back a cache whose whole
  // folder has been moved to Trash, as the pip test does.
  void cacheFile(const std::string& parent, const std::string& name, std::size_t size) {
    folder.folder("home/" + parent, 0700);
    folder.file("home/" + parent + "/" + name, std::string(size, 'c'), 0600);
  }

  // The window's page of the category, shown.
  SimpleCacheCleanupView& open(CleaningCategory category) {
    // The page is made without a parent, so shownPage owns it and deletes it; the returned view
    // belongs to the page and lives only as long.
    shownPage.reset(features->makeStorageAreaPage(category, true, nullptr));
    shownPage->resize(1000, 1400);
    shownPage->show();
    auto* view = shownPage->findChild<SimpleCacheCleanupView*>();
    // GoogleTest's ASSERT macros need a function returning void, so a missing view is reported by
    // throwing.
    if (view == nullptr) throw std::logic_error("no clean-up screen");
    return *view;
  }

  // Analyze, then confirm the move of what is chosen, and wait for the
  // move and its follow-up read.
  void analyze(SimpleCacheCleanupView& view, StorageAreaModel& model) {
    view.analyzeButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.busy() && !model.waitingForSystem(); },
                                quarvel::testing::hangMilliseconds));
    // Widgets added to a shown page appear with the next event loop pass.
    QCoreApplication::processEvents();
  }
  void move(SimpleCacheCleanupView& view, CacheCleanupRun& run, StorageAreaModel& model) {
    // Needs a finished analysis that offered something; the selection is moved as it stands.
    ASSERT_NE(view.findings(), nullptr);
    view.findings()->moveButton()->click();
    ASSERT_NE(view.confirmation(), nullptr);
    view.confirmation()->findChild<QPushButton*>("confirmMove")->click();
    // The confirming click must start the move before it returns. Otherwise the wait below could
    // be satisfied at once, before anything had moved.
    ASSERT_TRUE(run.moving());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !run.moving() && !model.busy() && !model.waitingForSystem(); },
                        quarvel::testing::hangMilliseconds));
    QCoreApplication::processEvents();
  }

  // Members are destroyed from the bottom up: the page goes before the features that made it, and
  // the temporary folder goes last.
  testing::TemporaryFolder folder;
  std::string home;
  std::unique_ptr<DashboardFeatures> features;
  std::unique_ptr<QWidget> shownPage;
};

TEST_F(CleanupEndToEnd, TemporaryFilesMovePipCachesAndNoticeWhenTheyComeBack) {
  SimpleCacheCleanupView& view = open(CleaningCategory::temporary);
  CacheCleanupRun& run = features->cleanupRun(CleaningCategory::temporary);
  StorageAreaModel& model = *run.model();
  analyze(view, model);
  ASSERT_NE(view.findings(), nullptr);
  ASSERT_EQ(view.findings()->findings().kind, cleanup_screen::FindingsCase::offer)
      << visibleTexts(view).join(" | ").toStdString();

  // Nothing is ticked by hand here: both pip caches are chosen by default, which gives 2 of 2
  // below.
  move(view, run, model);
  ASSERT_NE(view.outcome(), nullptr);
  EXPECT_EQ(view.outcome()->counts().moved, 2);
  EXPECT_EQ(view.outcome()->counts().total, 2);
  EXPECT_TRUE(visibleTexts(view).contains("In Trash: 2/2"));

  const auto [listed, status] = trashList(home);
  EXPECT_EQ(status, 0) << listed;
  EXPECT_NE(listed.find(home + "/.cache/pip/http"), std::string::npos) << listed;
  EXPECT_NE(listed.find(home + "/.cache/pip/wheels"), std::string::npos) << listed;
  // The cache folder itself is gone, not just the file inside it.
  EXPECT_FALSE(testing::pathExists(home + "/.cache/pip/http"));

  // pip downloads again; the next analysis says so.
  cacheFile(".cache/pip/http", "again", 50);
  analyze(view, model);
  EXPECT_EQ(view.outcome(), nullptr) << "Analyze empties the outcome";
  EXPECT_TRUE(
      visibleTexts(view).contains("Some cleaned paths contain data again. "
                                  "Current items are shown; see Details."))
      << visibleTexts(view).join(" | ").toStdString();
}

TEST_F(CleanupEndToEnd, BrowsersMoveTheChosenCacheAndNoticeWhatRemains) {
  SimpleCacheCleanupView& view = open(CleaningCategory::browsers);
  CacheCleanupRun& run = features->cleanupRun(CleaningCategory::browsers);
  StorageAreaModel& model = *run.model();
  analyze(view, model);
  ASSERT_NE(view.findings(), nullptr);
  const std::string gpu = home + "/.config/google-chrome/Default/GPUCache";
  const std::string cache = home + "/.cache/google-chrome/Default/Cache";
  ASSERT_NE(view.findings()->checkbox(gpu), nullptr)
      << visibleTexts(view).join(" | ").toStdString();
  ASSERT_NE(view.findings()->checkbox(cache), nullptr);
  // The label is made of browser, kind of cache and profile: GPUCache is shown as graphics, Cache
  // as browsing, and the Default folder as main.
  EXPECT_EQ(view.findings()->checkbox(gpu)->text(), QString::fromUtf8("Chrome · graphics · main"));
  EXPECT_EQ(view.findings()->checkbox(cache)->text(),
            QString::fromUtf8("Chrome · browsing · main"));

  // Both lines start ticked, so this click takes GPUCache out of the move. The total then counts
  // only chosen items, which gives 1/1 rather than 1/2.
  view.findings()->checkbox(gpu)->click();
  move(view, run, model);
  EXPECT_TRUE(visibleTexts(view).contains("In Trash: 1/1"));
  // The one remaining item is GPUCache, found by the read that follows the move. It was never sent
  // to Trash, so the message speaks of different paths and not of data that came back.
  EXPECT_TRUE(
      visibleTexts(view).contains("Other items remain: 1. Their paths differ "
                                  "from the items already moved to Trash."))
      << visibleTexts(view).join(" | ").toStdString();

  const auto [listed, status] = trashList(home);
  EXPECT_EQ(status, 0) << listed;
  EXPECT_NE(listed.find(cache), std::string::npos) << listed;
  EXPECT_FALSE(testing::pathExists(cache));
  EXPECT_EQ(listed.find("GPUCache"), std::string::npos) << "unticked stays";
  EXPECT_TRUE(testing::pathExists(gpu + "/data_0"));
}

}  // namespace
}  // namespace quarvel
