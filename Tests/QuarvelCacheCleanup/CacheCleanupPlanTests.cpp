#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <string>

#include "CacheCleanupFixtures.h"
#include "QuarvelCacheCleanup/CacheCleanup.h"
#include "QuarvelTrash/TrashFixtures.h"
#include "Support/TemporaryFolder.h"

namespace quarvel {
namespace {

using testing::TemporaryFolder;
using Plan = std::expected<CacheCleanupPlan, CacheCleanupError>;

using testing::CacheHome;
using testing::idle;

std::optional<CacheCleanupError> failure(const Plan& plan) {
  if (plan) return std::nullopt;
  return plan.error();
}

std::vector<std::string> names(const CacheCleanupPlan& plan) {
  std::vector<std::string> found;
  for (const auto& item : plan.items) found.push_back(item.name);
  return found;
}

TEST(CacheCleanupPlan, ThePipFolderGivesItsSubfoldersInTableOrder) {
  CacheHome home;
  home.make(home.pip() + "/wheels/ab");
  home.file(home.pip() + "/wheels/ab/pkg.whl", "12345");
  home.file(home.pip() + "/wheels/.hidden", "12");
  home.make(home.pip() + "/http");
  home.file(home.pip() + "/http/cached", "abc");
  home.file(home.pip() + "/selfcheck.json");  // not an allow-listed item

  const auto plan = home.prepare(home.pip());
  ASSERT_TRUE(plan.has_value()) << toString(plan.error());
  EXPECT_EQ(plan->root, home.pip());
  EXPECT_EQ(plan->provider, CacheProvider::pip);
  EXPECT_EQ(names(*plan), (std::vector<std::string>{"http", "wheels"}));
  EXPECT_EQ(plan->originalPaths(),
            (std::vector<std::string>{home.pip() + "/http", home.pip() + "/wheels"}));
  const auto& wheels = plan->items[1];
  EXPECT_TRUE(wheels.isDirectory);
  EXPECT_EQ(wheels.fileCount, 4);  // the folder, ab, pkg.whl and .hidden
  EXPECT_EQ(wheels.logicalBytes, 7);
  EXPECT_TRUE(wheels.tree.contains("ab/pkg.whl"));
  EXPECT_TRUE(wheels.tree.contains(".hidden"));
  struct stat status {};
  ASSERT_EQ(::lstat((home.pip() + "/wheels/ab/pkg.whl").c_str(), &status), 0);
  EXPECT_EQ(wheels.tree.at("ab/pkg.whl").identity, FileIdentity::of(status));
  EXPECT_EQ(plan->row, home.row(home.pip()));

  // One subfolder's row: the pip folder holds it.
  const auto http = home.prepare(home.pip() + "/http", StorageAreaKind::temporary);
  ASSERT_TRUE(http.has_value()) << toString(http.error());
  EXPECT_EQ(http->root, home.pip());
  EXPECT_EQ(names(*http), std::vector<std::string>{"http"});
  EXPECT_NE(http->id.toString(), plan->id.toString());
}

TEST(CacheCleanupPlan, RowsThatCannotBecomeAPlanAreRefused) {
  using E = CacheCleanupError;
  struct Case {
    const char* name;
    // Builds the fixture and returns the row to prepare.
    std::function<StorageAreaRow(const CacheHome&)> make;
    E expected;
  };
  const auto pipRow = [](const CacheHome& h) { return h.row(h.pip()); };
  const std::initializer_list<Case> cases = {
      {"pip folder without items",
       [&](const CacheHome& h) {
         h.make(h.pip());
         h.file(h.pip() + "/selfcheck.json");
         return pipRow(h);
       },
       E::nothingToClean},
      {"a file named http",
       [&](const CacheHome& h) {
         h.make(h.pip() + "/wheels");
         h.file(h.pip() + "/http");
         return pipRow(h);
       },
       E::protected_},
      {"wheels as a link",
       [&](const CacheHome& h) {
         h.make(h.pip() + "/elsewhere");
         h.folder.link("elsewhere", h.relative(h.pip() + "/wheels"));
         return pipRow(h);
       },
       E::protected_},
      {"outside the allow-list",
       [&](const CacheHome& h) { return h.row(h.make(h.pip() + "/selfcheck")); }, E::protected_},
      {"folder replaced after measuring",
       [&](const CacheHome& h) {
         const auto row = h.row(h.make(h.pip() + "/http"));
         std::filesystem::rename(h.pip() + "/http", h.pip() + "/old");
         h.make(h.pip() + "/http");
         return row;
       },
       E::changed},
      {"no observed identity",
       [&](const CacheHome& h) {
         auto row = h.row(h.make(h.pip() + "/http"));
         row.observedIdentity.reset();
         return row;
       },
       E::incomplete},
      {"a link inside",
       [&](const CacheHome& h) {
         h.folder.link("/etc", h.relative(h.make(h.pip() + "/http") + "/l"));
         return h.row(h.pip() + "/http");
       },
       E::permissions},
      {"a hard-linked file inside",
       [&](const CacheHome& h) {
         h.file(h.make(h.pip() + "/http") + "/a");
         testing::hardLink(h.pip() + "/http/a", h.pip() + "/b");
         return h.row(h.pip() + "/http");
       },
       E::permissions},
      {"a group-writable file inside",
       [&](const CacheHome& h) {
         h.file(h.make(h.pip() + "/http") + "/a");
         ::chmod((h.pip() + "/http/a").c_str(), 0660);
         return h.row(h.pip() + "/http");
       },
       E::permissions},
      {"a group-writable folder inside",
       [&](const CacheHome& h) {
         h.folder.folder(h.relative(h.pip() + "/http/d"), 0770);
         return h.row(h.pip() + "/http");
       },
       E::permissions},
      {"a fifo inside",
       [&](const CacheHome& h) {
         testing::makeFifo(h.make(h.pip() + "/http") + "/f");
         return h.row(h.pip() + "/http");
       },
       E::permissions},
      {"a file of another user inside",
       [&](const CacheHome& h) {
         h.file(h.make(h.pip() + "/http") + "/a");
         testing::giveToOtherUser(h.pip() + "/http/a");
         return h.row(h.pip() + "/http");
       },
       E::permissions},
  };
  for (const auto& item : cases) {
    CacheHome home;
    const auto row = item.make(home);
    const auto plan = CacheCleanup::prepare(row, StorageAreaKind::python, home.policy, idle);
    ASSERT_FALSE(plan.has_value()) << item.name;
    EXPECT_EQ(plan.error(), item.expected) << item.name << ": " << toString(plan.error());
  }
}

TEST(CacheCleanupPlan, OnlyCompleteAndPartialMeasurementsAreUsable) {
  CacheHome home;
  home.make(home.pip() + "/http");
  for (auto state :
       {StorageReadState::complete, StorageReadState::partial, StorageReadState::unavailable,
        StorageReadState::missing, StorageReadState::cancelled, StorageReadState::notRead}) {
    auto row = home.row(home.pip() + "/http");
    row.state = state;
    const auto plan = CacheCleanup::prepare(row, StorageAreaKind::python, home.policy, idle);
    const bool usable = state == StorageReadState::complete || state == StorageReadState::partial;
    EXPECT_EQ(plan.has_value(), usable) << toString(state);
    if (!usable) {
      EXPECT_EQ(plan.error(), CacheCleanupError::incomplete) << toString(state);
    }
  }
}

TEST(CacheCleanupPlan, LockedFilesAndMountPointsInsideAreRefused) {
  for (int attribute : {FS_IMMUTABLE_FL, FS_APPEND_FL}) {
    CacheHome home;
    home.file(home.make(home.pip() + "/http") + "/a");
    const testing::ScopedAttribute locked(home.pip() + "/http/a", attribute);
    EXPECT_EQ(failure(home.prepare(home.pip() + "/http")), CacheCleanupError::permissions)
        << attribute;
  }
  CacheHome home(TemporaryFolder::Access::everyone);
  const auto mounted = home.make(home.pip() + "/http/mounted");
  const auto plain = home.pip() + "/http/plain.bin";
  home.file(plain);
  home.file(home.make(home.home() + "/elsewhere") + "/secret.bin");
  const int status = testing::runInPrivateMounts([&] {
    if (!testing::mountForTest("", mounted)) return 248;
    const auto plan = home.prepare(home.pip() + "/http");
    if (plan || plan.error() != CacheCleanupError::permissions) return 1;
    // A file of the same file system bound over a file of the item.
    if (::umount(mounted.c_str()) != 0 || !home.prepare(home.pip() + "/http")) return 2;
    if (!testing::mountForTest(home.home() + "/elsewhere/secret.bin", plain)) return 248;
    const auto bound = home.prepare(home.pip() + "/http");
    return !bound && bound.error() == CacheCleanupError::permissions ? 0 : 3;
  });
  EXPECT_EQ(status, 0);
}

TEST(CacheCleanupPlan, EntryAndDepthBudgets) {
  CacheHome home;
  const auto http = home.make(home.pip() + "/http");
  // 100,000 entries with the item folder: 99,999 files.
  for (int index = 0; index < 99'999; ++index) {
    home.file(http + "/" + std::to_string(index), "");
  }
  const auto full = home.prepare(http);
  ASSERT_TRUE(full.has_value()) << toString(full.error());
  EXPECT_EQ(full->items.at(0).fileCount, 100'000);
  home.file(http + "/one-more", "");
  EXPECT_EQ(failure(home.prepare(http)), CacheCleanupError::budget);

  CacheHome deep;
  std::string path = deep.pip() + "/wheels";
  for (int level = 1; level <= 32; ++level) path += "/d";
  deep.make(path);
  deep.file(path + "/deepest", "xy");
  const auto read = deep.prepare(deep.pip() + "/wheels");
  ASSERT_TRUE(read.has_value()) << toString(read.error());
  EXPECT_EQ(read->items.at(0).logicalBytes, 2);
  deep.make(path + "/d");
  EXPECT_EQ(failure(deep.prepare(deep.pip() + "/wheels")), CacheCleanupError::budget);
}

TEST(CacheCleanupPlan, TheTimeLimitEndsTheWalk) {
  CacheHome home;
  home.file(home.make(home.pip() + "/http") + "/a");
  auto now = std::chrono::steady_clock::time_point{};
  CacheCleanupEnvironment environment;
  environment.clock = [&now] { return now += std::chrono::seconds(5); };
  EXPECT_EQ(failure(home.prepare(home.pip() + "/http", StorageAreaKind::python, environment)),
            CacheCleanupError::budget);
}

TEST(CacheCleanupSnapshot, ItemNamesThatAreNotPlainAreProtected) {
  CacheHome home;
  home.make(home.pip() + "/.cache");
  for (const std::string& name :
       std::vector<std::string>{".cache", "", "a/b", std::string("a\0b", 3), "..", "."}) {
    EXPECT_EQ(CacheCleanup::snapshot(home.pip(), name).error(), CacheCleanupError::protected_)
        << name;
  }
  home.file(home.pip() + "/file");
  EXPECT_EQ(CacheCleanup::snapshot(home.pip(), "file").error(), CacheCleanupError::permissions);
  EXPECT_EQ(CacheCleanup::snapshot(home.pip() + "/absent", "x").error(),
            CacheCleanupError::permissions);
}

// Names that sort just below and above "/" beside a folder of the same
// stem, at several depths: each level's listing is read while the levels
// around it are, and every entry must land in the tree with its own stamp.
TEST(CacheCleanupSnapshot, EveryEntryIsRecordedWhereverItsNameSorts) {
  CacheHome home;
  const auto http = home.make(home.pip() + "/http");
  const std::vector<std::string> folders{
      "a", "a/b", "a/b/c", "a-b", "a0", "Z", "\xc3\xa9t\xc3\xa9"};
  const std::vector<std::string> files{
      "a!",      "a-",        "a.txt", "a/b.x", "a/b/c/d",
      "a/b/c.d", "a/b-",      "a/a",   "a-b/a", "a0/x",
      "Z/0",     "a/b/c/d.e", "ab",    "b",     "\xc3\xa9t\xc3\xa9/f"};
  for (const auto& folder : folders) home.make(http + "/" + folder);
  std::int64_t bytes = 0;
  for (const auto& file : files) {
    home.file(http + "/" + file, file);
    bytes += static_cast<std::int64_t>(file.size());
  }

  const auto item = CacheCleanup::snapshot(home.pip(), "http");
  ASSERT_TRUE(item.has_value()) << toString(item.error());
  std::set<std::string> expected{""};
  expected.insert(folders.begin(), folders.end());
  expected.insert(files.begin(), files.end());
  std::set<std::string> recorded;
  for (const auto& [path, stamp] : item->tree) {
    recorded.insert(path);
    const std::string full = path.empty() ? http : http + "/" + path;
    struct stat status {};
    ASSERT_EQ(::lstat(full.c_str(), &status), 0) << path;
    EXPECT_EQ(stamp.identity, FileIdentity::of(status)) << path;
  }
  EXPECT_EQ(recorded, expected);
  EXPECT_EQ(item->fileCount, static_cast<std::int64_t>(expected.size()));
  EXPECT_EQ(item->logicalBytes, bytes);
}

TEST(CacheCleanupPlan, TheInUseCheckRunsTwiceUnlessTheSandboxOrTheCallerDecides) {
  struct Case {
    const char* name;
    bool sandbox;
    bool supplied;
    int defaultCalls;
    int protectedForeignReferences;
  };
  for (const auto& item : {Case{"default", false, false, 2, 5}, Case{"sandbox", true, false, 0, 0},
                           Case{"supplied", false, true, 0, 0}}) {
    CacheHome home;
    home.make(home.pip() + "/http");
    home.policy.isDemo = item.sandbox;
    int calls = 0, suppliedCalls = 0;
    CacheCleanupEnvironment environment;
    environment.inspect = [&](CacheProvider provider, const std::vector<std::string>& paths)
        -> std::expected<CacheActivityCoverage, CacheCleanupError> {
      EXPECT_EQ(provider, CacheProvider::pip);
      EXPECT_EQ(paths, std::vector<std::string>{home.pip() + "/http"});
      return CacheActivityCoverage{++calls == 1 ? 5 : 3};
    };
    const CacheActivityCheck counting =
        [&](CacheProvider,
            const std::vector<std::string>&) -> std::expected<void, CacheCleanupError> {
      ++suppliedCalls;
      return {};
    };
    const auto plan =
        CacheCleanup::prepare(home.row(home.pip() + "/http"), StorageAreaKind::python, home.policy,
                              item.supplied ? counting : CacheActivityCheck{}, environment);
    ASSERT_TRUE(plan.has_value()) << item.name;
    EXPECT_EQ(calls, item.defaultCalls) << item.name;
    EXPECT_EQ(suppliedCalls, item.supplied ? 2 : 0) << item.name;
    EXPECT_EQ(plan->protectedForeignReferences, item.protectedForeignReferences) << item.name;
  }

  // A refusal of the check ends the preparation with its own error.
  CacheHome home;
  home.make(home.pip() + "/http");
  const CacheActivityCheck busy =
      [](CacheProvider, const std::vector<std::string>&) -> std::expected<void, CacheCleanupError> {
    return std::unexpected(CacheCleanupError::inUse);
  };
  EXPECT_EQ(failure(CacheCleanup::prepare(home.row(home.pip() + "/http"), StorageAreaKind::python,
                                          home.policy, busy)),
            CacheCleanupError::inUse);
}

TEST(CacheCleanupPlan, GradleFoldersPassTheContentRule) {
  CacheHome home;
  const std::string caches = home.folder.path().string() + "/.gradle/caches";
  const auto jars = home.make(caches + "/8.5/generated-gradle-jars");
  home.file(jars + "/gradle-api-8.5.jar");
  const auto plan = home.prepare(jars, StorageAreaKind::java);
  ASSERT_TRUE(plan.has_value()) << toString(plan.error());
  EXPECT_EQ(plan->root, caches + "/8.5");
  EXPECT_EQ(plan->provider, CacheProvider::java);
  home.file(jars + "/gradle-api-8.4.jar");
  EXPECT_EQ(failure(home.prepare(jars, StorageAreaKind::java)), CacheCleanupError::protected_);
}

}  // namespace
}  // namespace quarvel
