/*
 * Drives ApplicationsInventoryModel through scans, filters, selection and removals with a fake
 * scanner in place of the real one. A scan clears the old result at once, runs the scanner on a
 * worker and publishes what it returns; the fake can hold the worker there so that the busy state
 * can be inspected. Other tests read the user's options from a made-up environment and process
 * folder, and check that the category home is rebuilt when the model changes. A held scanner has
 * to be let go or cancelled before its test waits for idle.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Support/HangDeadline.h"
#include "Support/TemporaryFolder.h"
#include "Support/UnguardedScope.h"
#include "UI/Applications/ApplicationsInventoryModel.h"
#include "UI/Window/CleaningOverviewView.h"
#include "UI/Window/DashboardFeatures.h"

namespace quarvel {
namespace {

using namespace std::chrono_literals;

// The bundle identifier comes from the name, so two records with the same name share one: both
// "Editor" records get "com.example.Editor".
InstalledApplication record(const std::string& path, const std::string& name,
                            ApplicationKind kind = ApplicationKind::mac,
                            std::optional<std::string> version = {},
                            std::optional<std::string> token = {}) {
  InstalledApplication application(path, name, kind, "Unknown");
  application.bundleID = "com.example." + name;
  application.version = std::move(version);
  application.brewToken = std::move(token);
  application.metadataReadable = true;
  return application;
}

// Two copies of one app, a formula, a cask, a web app and an app installed by
// a cask.
std::vector<InstalledApplication> sampleRecords() {
  // Versions 1.9 and 1.10 tell number order from text order: 10 is above 9 as a number, but "1.10"
  // sorts before "1.9" as text.
  auto older = record("/home/u/Applications/Editor.app", "Editor", ApplicationKind::mac, "1.9");
  auto newer = record("/Applications/Editor.app", "Editor", ApplicationKind::mac, "1.10");
  newer.bundleID = older.bundleID;
  // Its kind is mac, yet it carries a Homebrew token, so it belongs to the "mac" filter and to the
  // "brew" filter.
  auto caskApp = record("/Applications/Viewer.app", "Viewer", ApplicationKind::mac, {}, "viewer");
  return {older,
          newer,
          record("/Cellar/wget/1.21", "wget", ApplicationKind::formula, "1.21", "wget"),
          record("/Caskroom/fonts", "fonts", ApplicationKind::cask, {}, "fonts"),
          record("/home/u/.local/share/applications/mail.desktop", "My Mail", ApplicationKind::web),
          caskApp};
}

// A scanner the test holds inside its reading until it lets go or the
// reading's token is cancelled, recording the options of every reading.
class FakeInventory {
 public:
  // The functions capture this, so the fake must outlive any model that uses them. The third
  // service is left empty.
  ApplicationsInventoryModel::Services services() {
    return {
        [this](const ApplicationInventoryOptions& options, const DiagnosticCancellation& token) {
          {
            // The lock covers just the push. Held through the wait below, it would block calls()
            // for as long as the reading is held.
            std::lock_guard lock(mutex_);
            calls_.push_back(options);
          }
          while (holding && !token.isCancelled()) std::this_thread::sleep_for(1ms);
          ApplicationInventoryResult result;
          result.applications = records;
          // Read after the wait, so a reading let go normally is complete and one ended by its
          // token is marked both cancelled and limited.
          result.cancelled = token.isCancelled();
          result.limited = result.cancelled;
          return result;
        },
        [](const std::string& language) {
          ApplicationInventoryOptions options({"/user/Applications"}, {}, {});
          options.language = language;
          return options;
        },
        {}};
  }

  // Returns a copy made under the lock, because a worker may be adding to the list meanwhile.
  std::vector<ApplicationInventoryOptions> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

  std::vector<InstalledApplication> records = sampleRecords();
  // Atomic because the test thread flips it while a worker polls it.
  std::atomic<bool> holding{false};

 private:
  mutable std::mutex mutex_;
  std::vector<ApplicationInventoryOptions> calls_;
};

class ApplicationsInventoryModelTest : public ::testing::Test {
 protected:
  // Lets a held worker go before waiting for the pool; in the other order the wait would not end.
  // Both happen before the members are destroyed, while the fake is still there for the worker to
  // use.
  ~ApplicationsInventoryModelTest() override {
    inventory.holding = false;
    QThreadPool::globalInstance()->waitForDone();
  }

  bool waitForIdle() {
    return QTest::qWaitFor([&] { return !model.busy(); }, quarvel::testing::hangMilliseconds);
  }

  // A model holding the sample records.
  void read() {
    // Explicit options keep this scan from asking the fake for the user's own. A failed assertion
    // below leaves this helper but not the calling test.
    model.scan(ApplicationInventoryOptions({}, {}, {}));
    ASSERT_TRUE(waitForIdle());
  }

  // Declared before the model, whose services point into it, and therefore destroyed after it.
  FakeInventory inventory;
  ApplicationsInventoryModel model{inventory.services()};
};

TEST_F(ApplicationsInventoryModelTest, OneReadingAtATimeClearsThePreviousAtOnce) {
  read();
  model.setSelectedID("/Applications/Editor.app");
  model.setFilter("mac");
  model.setSearch("edit");
  const QUuid firstGeneration = model.generation();

  inventory.holding = true;
  QSignalSpy changed(&model, &ApplicationsInventoryModel::changed);
  model.setLanguage("es");
  model.scan();
  // Cleared before any work is done; the page's filter and search stay.
  EXPECT_TRUE(model.busy());
  EXPECT_FALSE(model.result());
  EXPECT_TRUE(model.comparisons().empty());
  EXPECT_FALSE(model.selectedID());
  EXPECT_TRUE(model.visible().empty());
  EXPECT_EQ(model.filter(), "mac");
  EXPECT_EQ(model.search(), "edit");
  ASSERT_TRUE(model.token());
  const QUuid generation = model.generation();
  EXPECT_NE(generation, firstGeneration);

  // A scan asked for while one runs is ignored: the token and the generation stay those of the
  // first.
  const auto token = model.token();
  model.scan(ApplicationInventoryOptions({"/other"}, {}, {}));
  EXPECT_EQ(model.token(), token);
  EXPECT_EQ(model.generation(), generation);

  inventory.holding = false;
  ASSERT_TRUE(waitForIdle());
  EXPECT_FALSE(model.token());
  ASSERT_TRUE(model.result());
  EXPECT_EQ(model.result()->applications, sampleRecords());
  // The reading without options asked for the user's computer, in Spanish.
  const auto calls = inventory.calls();
  // One call comes from read() and one from the Spanish scan. The scan of "/other" did not reach
  // the scanner.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].appRoots, std::vector<std::string>{"/user/Applications"});
  EXPECT_EQ(calls[1].language, "es");
  EXPECT_EQ(model.comparisons().at("/home/u/Applications/Editor.app"),
            ApplicationComparison::possibleOlder("1.10", "/Applications/Editor.app"));
  // Each of the six records has an entry, including those with no other copy to compare against.
  EXPECT_EQ(model.comparisons().size(), sampleRecords().size());
  // Two signals cover everything since the spy was made: the language change, the scan, the
  // ignored scan and the published result.
  EXPECT_EQ(changed.count(), 2);
}

TEST_F(ApplicationsInventoryModelTest, ACancelledReadingIsAppliedAsPartial) {
  inventory.holding = true;
  model.scan(ApplicationInventoryOptions({}, {}, {}));
  ASSERT_TRUE(model.token());
  // The fake is still holding, so cancelling the token is what ends the reading. Its records are
  // kept, marked as cancelled.
  model.token()->cancel();
  ASSERT_TRUE(waitForIdle());
  ASSERT_TRUE(model.result());
  EXPECT_TRUE(model.result()->cancelled);
  EXPECT_FALSE(model.token());
  // A new reading starts with a fresh token.
  model.scan(ApplicationInventoryOptions({}, {}, {}));
  // This second reading is held too; the fixture's destructor lets it go.
  ASSERT_TRUE(model.token());
  EXPECT_FALSE(model.token()->isCancelled());
}

TEST_F(ApplicationsInventoryModelTest, FilterAndSearchChooseTheVisibleInstallations) {
  read();
  // Results keep the order of the records. Filter names are case-sensitive and an unknown one
  // matches nothing, while the search ignores case and is not trimmed: a single space finds "My
  // Mail". In the last case "w" matches "wget" and "Viewer" but not "fonts".
  const struct {
    std::string filter;
    std::string search;
    std::vector<std::string> names;
  } cases[] = {
      {"all", "", {"Editor", "Editor", "wget", "fonts", "My Mail", "Viewer"}},
      {"mac", "", {"Editor", "Editor", "Viewer"}},
      // Anything Homebrew installed, a cask's app included.
      {"brew", "", {"wget", "fonts", "Viewer"}},
      {"formula", "", {"wget"}},
      {"cask", "", {"fonts"}},
      {"web", "", {"My Mail"}},
      {"Mac", "", {}},
      {"", "", {}},
      {"all", "EDIT", {"Editor", "Editor"}},
      {"all", " ", {"My Mail"}},
      // Only names are searched, not paths or identifiers.
      {"all", "Applications", {}},
      {"all", "com.example", {}},
      {"brew", "w", {"wget", "Viewer"}},
  };
  for (const auto& item : cases) {
    model.setFilter(item.filter);
    model.setSearch(item.search);
    std::vector<std::string> names;
    for (const auto& application : model.visible()) names.push_back(application.name);
    EXPECT_EQ(names, item.names) << "filter '" << item.filter << "' search '" << item.search << "'";
  }
}

TEST_F(ApplicationsInventoryModelTest, SelectionSurvivesFiltersButNotRemoval) {
  EXPECT_FALSE(model.selected());
  // An identifier can be selected before there is a result to find it in. The reading below clears
  // it, so it is selected again afterwards.
  model.setSelectedID("/Cellar/wget/1.21");
  // No result yet: removing changes nothing, the selection included.
  model.removeObservedItem("/Cellar/wget/1.21");
  EXPECT_EQ(model.selectedID(), "/Cellar/wget/1.21");

  read();
  model.setSelectedID("/Cellar/wget/1.21");
  // The filter hides wget from the visible list, but selected() still finds it in the whole
  // result.
  model.setFilter("web");
  ASSERT_TRUE(model.selected());
  EXPECT_EQ(model.selected()->name, "wget");

  // An unknown identifier removes nothing, and removing another installation, six records down to
  // five, leaves the selection alone.
  model.removeObservedItem("/nowhere");
  EXPECT_EQ(model.result()->applications.size(), sampleRecords().size());
  model.removeObservedItem("/Applications/Editor.app");
  EXPECT_EQ(model.selectedID(), "/Cellar/wget/1.21");
  EXPECT_EQ(model.result()->applications.size(), sampleRecords().size() - 1);
  // The family of two is one now: nothing left to compare with.
  EXPECT_EQ(model.comparisons().at("/home/u/Applications/Editor.app"),
            ApplicationComparison::insufficientEvidence());
  EXPECT_FALSE(model.comparisons().contains("/Applications/Editor.app"));

  model.removeObservedItem("/Cellar/wget/1.21");
  EXPECT_FALSE(model.selectedID());
  EXPECT_FALSE(model.selected());
}

// The user's computer: home and data folder from the environment, the
// executables of the user's processes from the process table.
TEST(ApplicationsInventoryUserOptions, ReadsHomeDataFolderAndRunningExecutables) {
  testing::TemporaryFolder proc;
  // Imitates a process table: a folder named by process number, holding an "exe" link. The link's
  // target does not exist here, and its path is still reported.
  proc.folder("42");
  proc.link("/opt/editor/bin/editor", "42/exe");
  // Called as the reading's worker calls it.
  const auto options = testing::unguarded("the options, read as the worker reads them", [&] {
    return ApplicationsInventoryModel::userOptions(
        {{"HOME", "/home/ana"}, {"XDG_DATA_HOME", "/data"}}, "es", proc.path());
  });
  EXPECT_EQ(options.appRoots, std::vector<std::string>{"/home/ana/Applications"});
  // XDG_DATA_HOME gives the first root and the system folder follows it. Order matters, since the
  // vectors are compared element by element.
  EXPECT_EQ(options.desktopEntryRoots,
            (std::vector<std::string>{"/data/applications", "/usr/share/applications"}));
  EXPECT_EQ(options.runningPaths, std::set<std::string>{"/opt/editor/bin/editor"});
  EXPECT_EQ(options.language, "es");
}

// The window's features own one model: the category home is built again
// whenever it changes, and opening the applications starts its reading.
TEST(ApplicationsInventoryWindow, FeaturesReadAndTheHomeObserves) {
  FakeInventory inventory;
  // Held so that the model stays busy while the home page is examined.
  inventory.holding = true;
  DashboardFeatures features({}, inventory.services());
  ApplicationsInventoryModel& model = features.applicationsInventory();
  EXPECT_EQ(&model, &features.applicationsInventory());

  std::vector<CleaningCategory> opened;
  CleaningOverviewView home(
      true, [&](CleaningCategory category) { opened.push_back(category); }, &model);
  // QPointer turns null when the widget is destroyed, which is how the test sees that the old page
  // has gone.
  QPointer<QWidget> page = home.widget();
  features.scanApplications();
  EXPECT_TRUE(model.busy());
  // Deferred deletions wait for the event loop to handle them; this delivers them now, so the
  // replaced page is destroyed before the check.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(page.isNull());
  ASSERT_NE(home.widget(), nullptr);
  EXPECT_EQ(home.widget()->objectName(), QStringLiteral("categoryHome"));
  auto cards = home.widget()->findChildren<QAbstractButton*>();
  ASSERT_FALSE(cards.isEmpty());
  // The click shows that the rebuilt page is still connected to the callback given to the first
  // one.
  cards.front()->click();
  EXPECT_EQ(opened.size(), 1u);

  // The worker must finish before the test ends, because it uses the fake declared above.
  inventory.holding = false;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !model.busy(); }, quarvel::testing::hangMilliseconds));
  EXPECT_EQ(inventory.calls().size(), 1u);
}

}  // namespace
}  // namespace quarvel
