/*
 * Drives the Python and Java category models through scans and checks what they ask the readers
 * for, what they publish and which source choice they store. Most tests use recording fakes: build
 * a model on a log, scan, settle, then compare the log and the reports. Holding the log's
 * inventory keeps a scan in progress, which shows how the models act while busy or stuck. The Java
 * tests also share a preference store between models to imitate later launches, and the last test
 * reads real folders on disk.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QuarvelCacheCleanup/PythonInventory.h"
#include "QuarvelCore/InMemoryPreferenceStore.h"
#include "Support/TemporaryFolder.h"
#include "UI/DeveloperTools/DeveloperToolFakes.h"
#include "UI/DeveloperTools/JavaCategoryModel.h"
#include "UI/DeveloperTools/PythonCategoryModel.h"

namespace quarvel {
namespace {

using testing::ReaderLog;
using testing::recordingReaders;
using testing::settle;
using Kind = PythonLocation::Kind;

const std::string home = "/home/someone";
// The Java category model and its clean-up model both store their source choice under this key.
const std::string key(StorageAreaModel::javaSourceKey);

// For "/sandbox" the home becomes "/sandbox/Home", which is the home that the expected roots and
// cache entries below start with.
StorageAreaOptions sandboxAt(const std::string& root) {
  return StorageAreaOptions(root + "/Home", root + "/Temporary");
}

// Passing an initial report gives a model that already shows a result without any read. The
// clean-up model gets the quiet services, so only the category's own reads reach the log.
std::unique_ptr<PythonCategoryModel> pythonModel(
    std::shared_ptr<ReaderLog> log, std::optional<StorageAreaOptions> sandbox = std::nullopt,
    std::optional<PythonInventoryReport> initial = std::nullopt) {
  return std::make_unique<PythonCategoryModel>(
      std::move(initial), std::nullopt, false,
      std::make_unique<StorageAreaModel>(StorageAreaKind::python, StorageAreaModel::standardTimeout,
                                         nullptr, std::nullopt, std::nullopt,
                                         testing::quietCleanupServices()),
      recordingReaders(std::move(log), home, std::move(sandbox)));
}

// The sandbox goes into the readers alone; the clean-up services are built without one. Tests pass
// the same store to several models to carry a choice over.
std::unique_ptr<JavaCategoryModel> javaModel(std::shared_ptr<ReaderLog> log,
                                             std::shared_ptr<PreferenceStore> defaults,
                                             std::optional<StorageAreaOptions> sandbox) {
  return std::make_unique<JavaCategoryModel>(
      std::move(defaults), recordingReaders(std::move(log), home, std::move(sandbox)),
      testing::quietCleanupServices());
}

// Both models over one held reader that answers one Python installation.
struct HeldModels {
  // The member initialisers have already run here, so the log exists and the models share it. The
  // answer and the hold are in place before a test can scan.
  HeldModels() {
    log->answer.items = {{"/home/someone/.pyenv/versions/3.12", false}};
    log->hold = true;
  }
  // Must stay the first member: the two models below are built from it, and the tests unpack the
  // members in this order.
  std::shared_ptr<ReaderLog> log = std::make_shared<ReaderLog>();
  std::unique_ptr<PythonCategoryModel> python = pythonModel(log);
  std::unique_ptr<JavaCategoryModel> java =
      javaModel(log, std::make_shared<InMemoryPreferenceStore>(), std::nullopt);
};

TEST(DeveloperToolModels, ASecondScanWhileReadingStartsNoSecondRead) {
  HeldModels held;
  auto& [log, python, java] = held;

  python->scan(false);
  python->scan(false);
  java->scan(false);
  java->scan(false);
  // Both inventories are still held, so the models stay busy and publish no report yet.
  EXPECT_TRUE(python->busy());
  EXPECT_TRUE(java->busy());
  EXPECT_FALSE(python->inventory());
  EXPECT_FALSE(java->jdks());
  log->hold = false;
  ASSERT_TRUE(settle(*python));
  ASSERT_TRUE(settle(*java));

  // Four scan calls leave two inventory reads, one for each model. Maven is read once because only
  // the Java model asks for it.
  EXPECT_EQ(log->inventories.size(), 2u);
  EXPECT_EQ(log->caches.size(), 2u);
  EXPECT_EQ(log->maven.size(), 1u);
  ASSERT_TRUE(python->inventory());
  EXPECT_EQ(python->inventory()->items, log->answer.items);
  EXPECT_TRUE(python->caches());
  ASSERT_TRUE(java->jdks());
  EXPECT_EQ(java->jdks()->items, log->answer.items);
  EXPECT_TRUE(java->caches());
  EXPECT_TRUE(java->maven());

  // The next read clears the last one's reports while it runs.
  log->hold = true;
  python->scan(false);
  EXPECT_FALSE(python->inventory());
  EXPECT_FALSE(python->caches());
  log->hold = false;
  ASSERT_TRUE(settle(*python));
  EXPECT_TRUE(python->inventory());
}

// A reading whose worker is stuck in the kernel is left behind once every
// budget is long past: the reports show as limited, and the late result of
// the worker is dropped.
TEST(DeveloperToolModels, AReadingStuckBeyondEveryBudgetEndsLimited) {
  HeldModels held;
  auto& [log, python, java] = held;
  python->scan(false);
  java->scan(false);
  // The limit has to exceed the budgets the models hand out, 3 seconds for the inventory and 5 for
  // Maven, plus whatever margin they add before giving up.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !python->busy() && !java->busy(); }, 60000));
  ASSERT_TRUE(python->inventory());
  EXPECT_TRUE(python->inventory()->limited);
  EXPECT_TRUE(python->inventory()->items.empty());
  ASSERT_TRUE(python->caches());
  // Only the inventory fake is held, yet the caches end limited as well: the reading is given up
  // as a whole, not part by part.
  EXPECT_TRUE(python->caches()->limited);
  ASSERT_TRUE(java->jdks());
  EXPECT_TRUE(java->jdks()->limited);
  ASSERT_TRUE(java->caches());
  EXPECT_TRUE(java->caches()->limited);
  ASSERT_TRUE(java->maven());
  EXPECT_TRUE(java->maven()->limited);

  log->hold = false;
  // The order matters: first the released worker finishes, then the event loop gets a chance to
  // deliver what it queued. Only after both does an empty list prove that the late answer was
  // dropped.
  QThreadPool::globalInstance()->waitForDone();
  QCoreApplication::processEvents();
  EXPECT_TRUE(python->inventory()->items.empty());
  EXPECT_TRUE(java->jdks()->items.empty());
  // The next reading is the model's own again.
  python->scan(false);
  ASSERT_TRUE(settle(*python));
  EXPECT_EQ(python->inventory()->items, log->answer.items);
}

// With no sandbox to read, scan(true) must return before it touches any state: the earlier report
// stays, no signal is sent and no choice is stored.
TEST(DeveloperToolModels, ASandboxReadWithoutASandboxChangesNothing) {
  auto log = std::make_shared<ReaderLog>();
  PythonInventoryReport earlier;
  earlier.items = {{"/home/someone/.virtualenvs/tool", true}};
  auto python = pythonModel(log, std::nullopt, earlier);
  QSignalSpy pythonChanges(python.get(), &PythonCategoryModel::changed);
  python->scan(true);
  EXPECT_FALSE(python->busy());
  EXPECT_FALSE(python->isDemo());
  EXPECT_EQ(python->inventory(), earlier);
  EXPECT_EQ(pythonChanges.count(), 0);

  auto defaults = std::make_shared<InMemoryPreferenceStore>();
  auto java = javaModel(log, defaults, std::nullopt);
  QSignalSpy javaChanges(java.get(), &JavaCategoryModel::changed);
  java->scan(true);
  EXPECT_FALSE(java->busy());
  EXPECT_FALSE(java->isDemo());
  EXPECT_FALSE(java->selectedDemo());
  // The choice must not be saved as "true" either, or a failed request would decide the source of
  // a later launch.
  EXPECT_EQ(defaults->get(key), std::nullopt);
  EXPECT_EQ(javaChanges.count(), 0);

  // Drains the pool so that a read started by mistake would have reached the log before it is
  // checked.
  QThreadPool::globalInstance()->waitForDone();
  EXPECT_TRUE(log->inventories.empty());
  EXPECT_TRUE(log->caches.empty());
}

TEST(JavaCategoryModel, ANewModelRestoresTheSandboxChoiceOnlyWhileTheSandboxExists) {
  struct Case {
    std::optional<std::string> stored;
    bool sandbox;
    bool restored;
  };
  // Of the six combinations only a stored "true" together with an existing sandbox restores the
  // choice. An absent value and "false" both mean the user's own folders.
  const Case cases[] = {
      {std::nullopt, true, false},  {"false", true, false},  {"true", true, true},
      {std::nullopt, false, false}, {"false", false, false}, {"true", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.value_or("absent") + (c.sandbox ? " with sandbox" : " without"));
    auto defaults = std::make_shared<InMemoryPreferenceStore>();
    if (c.stored) defaults->set(key, *c.stored);
    auto model = javaModel(std::make_shared<ReaderLog>(), defaults,
                           c.sandbox ? std::optional(sandboxAt("/sandbox")) : std::nullopt);
    EXPECT_EQ(model->selectedDemo(), c.restored);
    EXPECT_EQ(model->isDemo(), c.restored);
    // The clean-up screen starts on the same source.
    EXPECT_EQ(model->cleanup().isDemo(), c.restored);
    // The services given to the clean-up model have no sandbox, so this holds only if the Java
    // model passes on the one from its readers.
    EXPECT_EQ(model->cleanup().supportsDemo(), c.sandbox);
    // Building a model writes nothing. A stored "true" without a sandbox is ignored but stays
    // "true", so it counts again when the sandbox is back.
    EXPECT_EQ(defaults->get(key), c.stored);
  }
}

TEST(JavaCategoryModel, EveryReadAndTheCleanupSourceSwitchKeepOneChoice) {
  auto log = std::make_shared<ReaderLog>();
  auto defaults = std::make_shared<InMemoryPreferenceStore>();
  const StorageAreaOptions sandbox = sandboxAt("/sandbox");

  auto first = javaModel(log, defaults, sandbox);
  first->scan(true);
  // Checked before settling: the choice is stored when the scan starts, not when its result
  // arrives.
  EXPECT_EQ(defaults->get(key), "true");
  EXPECT_TRUE(first->selectedDemo());
  ASSERT_TRUE(settle(*first));

  // Next launch: no choice given, so the sandbox is read again.
  auto second = javaModel(log, defaults, sandbox);
  ASSERT_TRUE(second->selectedDemo());
  // Without an argument the scan uses the restored choice, here the sandbox.
  second->scan();
  EXPECT_TRUE(second->isDemo());
  ASSERT_TRUE(settle(*second));
  // Both models write to one log, so entry 0 belongs to the first and entry 1 to the second.
  ASSERT_EQ(log->inventories.size(), 2u);
  EXPECT_EQ(log->inventories[1],
            (std::vector<PythonLocation>{{"/sandbox/Home/JavaInstallations", Kind::installation}}));

  // The clean-up screen's source switch writes the same preference.
  second->cleanup().selectSource(false);
  EXPECT_EQ(defaults->get(key), "false");
  auto third = javaModel(log, defaults, sandbox);
  EXPECT_FALSE(third->selectedDemo());
  EXPECT_FALSE(third->cleanup().isDemo());
}

// Each scan is settled before the next one starts, which fixes the log order: Python home, Java
// home, Python sandbox, Java sandbox. The index checks below rely on it.
TEST(DeveloperToolModels, EachSourceAsksItsOwnRootsWithTheModelsBudgets) {
  auto log = std::make_shared<ReaderLog>();
  const StorageAreaOptions sandbox = sandboxAt("/sandbox");
  auto python = pythonModel(log, sandbox);
  auto java = javaModel(log, std::make_shared<InMemoryPreferenceStore>(), sandbox);

  python->scan(false);
  ASSERT_TRUE(settle(*python));
  java->scan(false);
  ASSERT_TRUE(settle(*java));
  python->scan(true);
  ASSERT_TRUE(settle(*python));
  java->scan(true);
  ASSERT_TRUE(settle(*java));

  ASSERT_EQ(log->inventories.size(), 4u);
  EXPECT_EQ(log->inventories[0], PythonInventory::linuxLocations(home));
  // Pins the length of the list, since comparing it with the same function's result would not
  // notice a lost location.
  EXPECT_EQ(log->inventories[0].size(), 12u);
  EXPECT_EQ(log->inventories[1], PythonInventory::linuxJdkLocations(home));
  EXPECT_EQ(log->inventories[2],
            (std::vector<PythonLocation>{{"/sandbox/Home/PythonInstallations", Kind::installation},
                                         {"/sandbox/Home/.virtualenvs", Kind::environment},
                                         {"/sandbox/Home/Projects", Kind::projects}}));
  EXPECT_EQ(log->inventories[3],
            (std::vector<PythonLocation>{{"/sandbox/Home/JavaInstallations", Kind::installation}}));
  // The entry and time budgets are the same for both languages and both sources.
  for (const auto& limits : log->inventoryLimits) {
    EXPECT_EQ(limits, std::make_pair(1'500, 3.0));
  }
  EXPECT_EQ(log->caches, (std::vector<std::pair<StorageAreaKind, std::string>>{
                             {StorageAreaKind::python, home},
                             {StorageAreaKind::java, home},
                             {StorageAreaKind::python, "/sandbox/Home"},
                             {StorageAreaKind::java, "/sandbox/Home"}}));
  // Two entries for four scans, since the Python model never asks for Maven markers.
  EXPECT_EQ(log->maven, (std::vector<std::tuple<std::string, int, int, double>>{
                            {home, 2'000, 100'000, 5.0}, {"/sandbox/Home", 2'000, 100'000, 5.0}}));
}

// The real inventory and storage-area read over a sandbox on disk.
TEST(PythonCategoryModel, ASandboxReadListsItsInstallationsAndEnvironments) {
  testing::TemporaryFolder folder;
  for (const char* path :
       {"Home/PythonInstallations/3.12", "Home/PythonInstallations/3.11", "Home/.virtualenvs/tool",
        "Home/Projects/app/.venv", "Home/Projects/app/venv", "Home/Projects/notes", "Temporary"}) {
    folder.folder(path, 0700);
  }
  // A plain file and a project without an environment ("notes") lie among the projects; neither
  // may appear in the result.
  folder.file("Home/Projects/readme.txt", "x");
  const std::string root = folder.path().string();
  DeveloperToolReaders readers;
  // Only the sandbox options are replaced, so the other readers keep their defaults and do the
  // reading.
  readers.demoOptions = [root] { return std::optional(sandboxAt(root)); };
  PythonCategoryModel model(std::nullopt, std::nullopt, false,
                            std::make_unique<StorageAreaModel>(
                                StorageAreaKind::python, StorageAreaModel::standardTimeout, nullptr,
                                std::nullopt, std::nullopt, testing::quietCleanupServices()),
                            readers);
  model.scan(true);
  ASSERT_TRUE(settle(model));
  ASSERT_TRUE(model.inventory());
  const std::string at = root + "/Home/";
  // Items come sorted by path, not in creation order: 3.11 precedes 3.12 although it was made
  // later. One project can give several environments, as "app" does with .venv and venv. The flag
  // is true for environments and false for installations.
  EXPECT_EQ(model.inventory()->items,
            (std::vector<PythonInventoryItem>{{at + ".virtualenvs/tool", true},
                                              {at + "Projects/app/.venv", true},
                                              {at + "Projects/app/venv", true},
                                              {at + "PythonInstallations/3.11", false},
                                              {at + "PythonInstallations/3.12", false}}));
  // All three sandbox roots exist on disk, so none counts as missing.
  EXPECT_EQ(model.inventory()->missing, 0);
  EXPECT_FALSE(model.inventory()->limited);
  ASSERT_TRUE(model.caches());
  EXPECT_EQ(model.caches()->kind, StorageAreaKind::python);
  EXPECT_TRUE(model.isDemo());
}

}  // namespace
}  // namespace quarvel
