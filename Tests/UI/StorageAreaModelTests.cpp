/*
 * Drives a StorageAreaModel through reads, cancellation, timeouts and source changes, using a
 * scanner that blocks until the test lets it go. The fixture passes the model a lambda over its
 * FakeScanner; a read runs that lambda on a pool thread, and the result reaches the model through
 * the Qt event loop, so the tests wait by spinning that loop until the model is idle. The
 * scanner's flags are shared between both threads and decide which state a test can observe. Two
 * tests at the level of static functions check how options are built from a property list and from
 * an environment with a fake process folder.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "QuarvelAppInfo/AppInfo.h"
#include "QuarvelCore/InMemoryPreferenceStore.h"
#include "Support/HangDeadline.h"
#include "Support/TemporaryFolder.h"
#include "Support/UnguardedScope.h"
#include "UI/StorageAreas/StorageAreaModel.h"

namespace quarvel {
namespace {

using namespace std::chrono_literals;
using Interruption = StorageAreaModel::ScanInterruption;

// A scanner the test holds inside its read until it lets go or the read's
// token is cancelled, recording what every read was given.
class FakeScanner {
 public:
  struct Call {
    StorageAreaKind kind;
    StorageAreaOptions options;
  };

  StorageAreaModel::Scanner scanner() {
    // Captures this, so the FakeScanner must outlive any read still running.
    return [this](StorageAreaKind kind, const StorageAreaOptions& options,
                  const DiagnosticCancellation& token) {
      {
        // The lock covers just the recording, so calls() can be asked while a read is being held.
        std::lock_guard lock(mutex_);
        calls_.push_back({kind, options});
      }
      while (holding_ && !token.isCancelled()) std::this_thread::sleep_for(1ms);
      // Taken between the two holds: a read let go through holding_ records false unless its token
      // was cancelled by then, one freed by cancellation records true.
      sawCancellation_ = token.isCancelled();
      while (holdingAfterCancel_) std::this_thread::sleep_for(1ms);
      StorageAreaReport report;
      report.kind = kind;
      // Asks the token again, because a cancel may arrive during the second hold.
      report.cancelled = token.isCancelled();
      report.rows = rows;
      return report;
    };
  }

  // Returns a copy, so the caller can inspect it without the lock while a worker appends.
  std::vector<Call> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

  // Read by the worker without a lock, so set it before the scan starts.
  std::vector<StorageAreaRow> rows;
  // Starts true, so a read blocks unless the test clears this before or during it.
  std::atomic<bool> holding_{true};
  // Keeps a cancelled read from returning, so the stopping state can be seen.
  std::atomic<bool> holdingAfterCancel_{false};
  std::atomic<bool> sawCancellation_{false};

 private:
  mutable std::mutex mutex_;
  std::vector<Call> calls_;
};

// Builds two sibling folders, so "/user" gives "/user/Home" and "/user/Temporary". The fake
// scanner never opens them, so they need not exist.
StorageAreaOptions sandboxOptions(const std::string& root) {
  return StorageAreaOptions(root + "/Home", root + "/Temporary");
}

class StorageAreaModelTest : public ::testing::Test {
 protected:
  // Ends both holds before waiting for the pool, or the wait would hang on a held read. The wait
  // itself is needed because a worker still inside the lambda uses scanner, which is destroyed
  // right after this body, also when a failed ASSERT left the test early.
  ~StorageAreaModelTest() override {
    scanner.holding_ = false;
    scanner.holdingAfterCancel_ = false;
    QThreadPool::globalInstance()->waitForDone();
  }

  // A model whose user options count their calls and whose Info.plist has
  // no sandbox, unless the test gives one.
  std::unique_ptr<StorageAreaModel> makeModel(StorageAreaKind kind,
                                              std::chrono::nanoseconds timeout = 10s,
                                              std::optional<StorageAreaOptions> demo = std::nullopt,
                                              std::optional<std::string> key = {}) {
    StorageAreaModel::Services services;
    services.scanner = scanner.scanner();
    services.userOptions = [this] {
      ++userOptionsCalls;
      auto options = sandboxOptions("/user");
      options.runningBundleIDs = {"com.brave.Browser"};
      return options;
    };
    // Looks at infoSandbox when called, so a test has to set it before the model asks.
    services.sandboxOptions = [this] { return infoSandbox; };
    return std::make_unique<StorageAreaModel>(kind, timeout, defaults, std::move(key),
                                              std::move(demo), std::move(services));
  }

  // busy() alone is not enough: it drops as soon as a read is cancelled, while the worker may
  // still be inside the scanner.
  static bool idle(const StorageAreaModel& model) {
    return !model.busy() && !model.waitingForSystem();
  }

  // Runs the event loop while waiting, which the publication needs. Gives false when the hang
  // deadline passes, so callers assert on it.
  bool waitForIdle(const StorageAreaModel& model) {
    return QTest::qWaitFor([&] { return idle(model); }, quarvel::testing::hangMilliseconds);
  }

  FakeScanner scanner;
  std::shared_ptr<InMemoryPreferenceStore> defaults = std::make_shared<InMemoryPreferenceStore>();
  std::optional<StorageAreaOptions> infoSandbox;
  // Not atomic: the tests look at it once the model is idle again.
  int userOptionsCalls = 0;
};

TEST_F(StorageAreaModelTest, ReadsThenPublishesAndRefusesASecondReadMeanwhile) {
  auto model = makeModel(StorageAreaKind::browsers);
  scanner.rows = {{"/a", "Cache", "Chrome \u00B7 Default", "/a", 10, 10, "1:2",
                   StorageReadState::complete, 1, false}};
  QSignalSpy changed(model.get(), &StorageAreaModel::changed);
  model->setSelectedID("/a");

  auto given = sandboxOptions("/given");
  given.runningBundleIDs = {"com.google.Chrome"};
  model->scan(given, true);
  // The scanner is still holding, so these checks see the state in the middle of the read, with
  // the earlier selection already dropped.
  EXPECT_TRUE(model->busy());
  EXPECT_FALSE(model->waitingForSystem());
  EXPECT_TRUE(model->isDemo());
  EXPECT_FALSE(model->report());
  EXPECT_FALSE(model->selectedID());
  EXPECT_EQ(model->lastOptions(), given);

  // Had either call been accepted, isDemo() would turn false and the given options would be
  // replaced; the single recorded call below confirms that no second read was queued.
  model->scan(std::nullopt, false);
  model->selectSource(false);
  EXPECT_TRUE(model->isDemo());
  EXPECT_EQ(model->lastOptions(), given);

  scanner.holding_ = false;
  ASSERT_TRUE(waitForIdle(*model));
  ASSERT_TRUE(model->report());
  EXPECT_EQ(model->report()->rows, scanner.rows);
  EXPECT_FALSE(model->interruption());
  // A lower bound, so additional notifications do not break the test.
  EXPECT_GE(changed.count(), 3);
  ASSERT_EQ(scanner.calls().size(), 1u);
  EXPECT_EQ(userOptionsCalls, 0);
  // Given options keep their running applications.
  EXPECT_EQ(scanner.calls()[0].options.runningBundleIDs,
            (std::set<std::string>{"com.google.Chrome"}));
}

TEST_F(StorageAreaModelTest, ForcesCleanupCandidatesForEveryKindAndTemporaryCleanupForOne) {
  for (auto kind : {StorageAreaKind::temporary, StorageAreaKind::browsers, StorageAreaKind::trash,
                    StorageAreaKind::python, StorageAreaKind::java}) {
    // A fresh scanner for each kind, so its list holds exactly the one call made in this round.
    FakeScanner local;
    local.holding_ = false;
    StorageAreaModel::Services services;
    services.scanner = local.scanner();
    services.sandboxOptions = [] { return std::nullopt; };
    StorageAreaModel model(kind, 10s, nullptr, std::nullopt, std::nullopt, services);
    // sandboxOptions() sets neither cleanup flag, so a value that differs by kind was put there by
    // the model.
    model.scan(sandboxOptions("/given"), false);
    ASSERT_TRUE(waitForIdle(model));
    // Kept in a local because calls() returns by value; the reference taken below would otherwise
    // dangle.
    const auto calls = local.calls();
    ASSERT_EQ(calls.size(), 1u);
    const auto& options = calls[0].options;
    EXPECT_EQ(calls[0].kind, kind);
    EXPECT_TRUE(options.cleanupCandidatesOnly) << toString(kind);
    EXPECT_EQ(options.temporaryCleanupOnly, kind == StorageAreaKind::temporary) << toString(kind);
  }
}

TEST_F(StorageAreaModelTest, ANoOptionsReadResolvesTheUsersComputerEveryTime) {
  scanner.holding_ = false;
  auto model = makeModel(StorageAreaKind::browsers);
  model->scan(std::nullopt, false);
  ASSERT_TRUE(waitForIdle(*model));
  EXPECT_FALSE(model->lastOptions());
  // Passes back the model's own state, which is still no options, so the user options are resolved
  // a second time instead of reusing the first result.
  model->scan(model->lastOptions(), model->isDemo());
  ASSERT_TRUE(waitForIdle(*model));

  EXPECT_EQ(userOptionsCalls, 2);
  ASSERT_EQ(scanner.calls().size(), 2u);
  EXPECT_EQ(scanner.calls()[1].options.home.string(), "/user/Home");
  EXPECT_EQ(scanner.calls()[1].options.runningBundleIDs,
            (std::set<std::string>{"com.brave.Browser"}));
}

TEST_F(StorageAreaModelTest, CancelStopsWaitingAtOnceAndRefusesWorkUntilTheReadReturns) {
  auto model = makeModel(StorageAreaKind::trash);
  model->cancel();  // idle: nothing
  EXPECT_FALSE(model->interruption());

  // Without this hold the cancelled read would return by itself, since cancellation also ends the
  // first loop, and the stopping state could be missed.
  scanner.holdingAfterCancel_ = true;
  model->scan(std::nullopt, false);
  model->cancel();
  EXPECT_FALSE(model->busy());
  EXPECT_TRUE(model->waitingForSystem());
  EXPECT_EQ(model->interruption(), Interruption::cancelled);
  EXPECT_FALSE(model->report());

  // Stopping: no new read, no source change, a second cancel changes nothing.
  model->scan(sandboxOptions("/other"), true);
  model->selectSource(true);
  model->cancel();
  EXPECT_FALSE(model->isDemo());
  EXPECT_TRUE(model->waitingForSystem());
  // Lets the event loop run for a while, to show that the state lasts until the read really
  // returns.
  QTest::qWait(30);
  EXPECT_TRUE(model->waitingForSystem());

  // Enough to free the read: holding_ is still true, but the cancelled token has already ended
  // that loop.
  scanner.holdingAfterCancel_ = false;
  ASSERT_TRUE(waitForIdle(*model));
  EXPECT_TRUE(scanner.sawCancellation_);
  // A cancelled read still delivers its report, marked as cancelled, and the interruption stays
  // set beside it.
  ASSERT_TRUE(model->report());
  EXPECT_TRUE(model->report()->cancelled);
  EXPECT_EQ(model->interruption(), Interruption::cancelled);
  // The refused scan of "/other" was dropped, not kept for later.
  EXPECT_EQ(scanner.calls().size(), 1u);
}

TEST_F(StorageAreaModelTest, TheWatchdogCancelsASlowReadAndPublishesWhenItReturns) {
  // holding_ stays true during the first read, so nothing but the watchdog's cancellation after 20
  // ms can move it on.
  auto model = makeModel(StorageAreaKind::browsers, 20ms);
  scanner.holdingAfterCancel_ = true;
  model->scan(std::nullopt, false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return model->waitingForSystem(); },
                              quarvel::testing::hangMilliseconds));
  EXPECT_FALSE(model->busy());
  // A timeout is told apart from a cancel by the user through this value.
  EXPECT_EQ(model->interruption(), Interruption::systemWait);
  EXPECT_FALSE(model->report());

  scanner.holdingAfterCancel_ = false;
  ASSERT_TRUE(waitForIdle(*model));
  EXPECT_TRUE(scanner.sawCancellation_);
  ASSERT_TRUE(model->report());
  EXPECT_EQ(model->interruption(), Interruption::systemWait);

  // The next read starts afresh.
  scanner.holding_ = false;
  // The old interruption is cleared as the read starts. It is not checked again after the wait,
  // because the 20 ms limit applies here too and a slow machine could exceed it.
  model->scan(std::nullopt, false);
  EXPECT_FALSE(model->interruption());
  ASSERT_TRUE(waitForIdle(*model));
}

TEST_F(StorageAreaModelTest, TheWatchdogOfAFinishedReadNeverFires) {
  scanner.holding_ = false;
  constexpr auto interval = 200ms;
  auto model = makeModel(StorageAreaKind::trash, interval);
  // On a loaded machine a read may outlast the interval; only a read that
  // published first shows whether its watchdog was stopped.
  for (int attempt = 0; attempt < 5; ++attempt) {
    model->scan(std::nullopt, false);
    ASSERT_TRUE(waitForIdle(*model));
    // The watchdog won this round, so it proves nothing; try again.
    if (model->interruption()) continue;
    // Waits 400 ms, twice the interval, so a watchdog left running would have fired by now.
    QTest::qWait(static_cast<int>(2 * interval.count()));
    EXPECT_TRUE(idle(*model));
    EXPECT_FALSE(model->interruption());
    return;
  }
  // Reached when all five reads were interrupted; failing here keeps the test from passing without
  // having checked anything.
  FAIL() << "no read finished within " << interval.count() << " ms";
}

TEST_F(StorageAreaModelTest, AReleasedModelPublishesNothingAndItsReadEndsOnItsOwn) {
  auto model = makeModel(StorageAreaKind::browsers, 10ms);
  model->scan(std::nullopt, false);
  model.reset();
  // Goes well past the 10 ms timeout while the read is held, so a watchdog outliving its model
  // would cancel the token.
  QTest::qWait(30);
  scanner.holding_ = false;
  // The worker writes sawCancellation_, so it must have finished before the flag is checked.
  QThreadPool::globalInstance()->waitForDone();
  QTest::qWait(10);  // the dropped publication runs here
  EXPECT_EQ(scanner.calls().size(), 1u);
  EXPECT_FALSE(scanner.sawCancellation_);
}

TEST(StorageAreaModelDemo, SandboxOptionsComeFromTheInfoPlist) {
  auto plist = [](const std::string& entries) {
    return AppInfo::fromPropertyList(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>" + entries +
        "</dict></plist>");
  };
  const std::string on = "<key>QuarvelLocalValidation</key><true/>";
  const std::string root = "<key>QuarvelStorageDemoRoot</key><string>/x/Demo/Storage</string>";

  // With both entries present, the root "/x/Demo/Storage" yields its Home and Temporary folders.
  auto options = StorageAreaModel::demoOptions(plist(on + root));
  ASSERT_TRUE(options);
  EXPECT_EQ(*options, sandboxOptions("/x/Demo/Storage"));

  // Each case spoils one of the two entries. The text "true" does not count as a boolean, nor a
  // boolean as a path.
  const struct {
    const char* name;
    std::string entries;
  } refused[] = {
      {"validation off", "<key>QuarvelLocalValidation</key><false/>" + root},
      {"validation as text", "<key>QuarvelLocalValidation</key><string>true</string>" + root},
      {"no root", on},
      {"root not a text", on + "<key>QuarvelStorageDemoRoot</key><true/>"},
  };
  for (const auto& entry : refused) {
    EXPECT_FALSE(StorageAreaModel::demoOptions(plist(entry.entries))) << entry.name;
  }
}

TEST_F(StorageAreaModelTest, SelectingTheSandboxNeedsSandboxOptionsAndIsRemembered) {
  const std::string key(StorageAreaModel::javaSourceKey);
  // Neither creation options nor infoSandbox exist here, so the sandbox is refused and nothing is
  // written to the store.
  auto without = makeModel(StorageAreaKind::java, 10s, std::nullopt, key);
  EXPECT_FALSE(without->supportsDemo());
  without->selectSource(true);
  EXPECT_FALSE(without->isDemo());
  EXPECT_TRUE(defaults->snapshot().empty());

  // Options from the Info.plist count as much as those given at creation.
  infoSandbox = sandboxOptions("/plist");
  auto fromInfo = makeModel(StorageAreaKind::java, 10s, std::nullopt, key);
  EXPECT_TRUE(fromInfo->supportsDemo());
  // Filled to show that changing the source empties it, as these paths belong to the previous
  // source.
  fromInfo->lastConfirmedPaths = {"/moved"};
  fromInfo->selectSource(true);
  EXPECT_TRUE(fromInfo->isDemo());
  EXPECT_EQ(fromInfo->lastOptions(), infoSandbox);
  EXPECT_TRUE(fromInfo->lastConfirmedPaths.empty());
  EXPECT_EQ(defaults->get(key), "true");

  // A new model starts on the remembered sandbox without reading.
  auto restored = makeModel(StorageAreaKind::java, 10s, sandboxOptions("/given"), key);
  EXPECT_TRUE(restored->isDemo());
  // infoSandbox still holds "/plist", so this also shows that options given at creation take
  // precedence.
  EXPECT_EQ(restored->lastOptions(), sandboxOptions("/given"));
  EXPECT_FALSE(restored->busy());
  EXPECT_TRUE(scanner.calls().empty());

  // Back to the user's computer: cleared and remembered too.
  scanner.holding_ = false;
  // Gives the model a report, so the change of source below has one to clear.
  restored->scan(restored->lastOptions(), restored->isDemo());
  ASSERT_TRUE(waitForIdle(*restored));
  ASSERT_TRUE(restored->report());
  restored->selectSource(false);
  EXPECT_FALSE(restored->isDemo());
  EXPECT_FALSE(restored->lastOptions());
  EXPECT_FALSE(restored->report());
  EXPECT_EQ(defaults->get(key), "false");

  // Remembered, but no sandbox to restore, or no key to read it under.
  infoSandbox.reset();
  // Needed because the switch above left "false" in the store. The first model then has a key but
  // no sandbox, the second a sandbox but no key.
  defaults->set(key, "true");
  EXPECT_FALSE(makeModel(StorageAreaKind::java, 10s, std::nullopt, key)->isDemo());
  EXPECT_FALSE(makeModel(StorageAreaKind::java, 10s, sandboxOptions("/given"))->isDemo());
}

TEST_F(StorageAreaModelTest, SelectedIsTheFirstRowWithTheSelectedID) {
  scanner.holding_ = false;
  auto row = [](std::string name) {
    return StorageAreaRow{
        "/same", std::move(name), "Python", "/same", 1, 1, "1:1", StorageReadState::complete, 0,
        false};
  };
  scanner.rows = {row("first"), row("second")};
  auto model = makeModel(StorageAreaKind::python);
  // Selected before any read: there is an ID but no row to match it.
  model->setSelectedID("/same");
  EXPECT_FALSE(model->selected());
  model->scan(std::nullopt, false);
  ASSERT_TRUE(waitForIdle(*model));
  // Set again because starting the read cleared the selection.
  model->setSelectedID("/same");
  ASSERT_TRUE(model->selected());
  EXPECT_EQ(model->selected()->name, "first");
  model->setSelectedID("/other");
  EXPECT_FALSE(model->selected());
}

TEST(StorageAreaModelUserOptions, HomeTemporaryFolderAndRunningBrowsers) {
  testing::TemporaryFolder sandbox;
  const std::string home = sandbox.folder("home", 0700);
  const std::string temporary = sandbox.folder("tmp", 0700);
  const auto proc = sandbox.folder("proc", 0700);
  // Mimics the process folder of Linux: a numbered directory whose exe link names the running
  // program. The link may dangle, since its target need not be installed for the test.
  std::filesystem::create_directory(proc / "42");
  std::filesystem::create_symlink("/opt/google/chrome/chrome", proc / "42" / "exe");
  // Called as the reading's worker calls it.
  const testing::UnguardedScope worker("the options, read as the worker reads them");

  auto options =
      StorageAreaModel::userOptions({{"HOME", home}, {"TMPDIR", temporary}}, proc.string());
  EXPECT_EQ(options.home.string(), home);
  EXPECT_EQ(options.temporaryRoot.string(), temporary);
  // Derived from the target of the exe link of process 42.
  EXPECT_EQ(options.runningBundleIDs, (std::set<std::string>{"com.google.Chrome"}));
  EXPECT_EQ(options.maxEntries, 80'000);

  // A shared temporary folder is never the user's own.
  auto shared = StorageAreaModel::userOptions({{"HOME", home}, {"TMPDIR", "/tmp"}}, proc.string());
  // "/tmp" is left out entirely, giving an empty path, while the private folder above was
  // accepted.
  EXPECT_TRUE(shared.temporaryRoot.empty());
}

}  // namespace
}  // namespace quarvel
