/*
 * Runs CodexProjectCleanup::review on real Git projects and compares the plan, or the error, that
 * comes back. Rows in the tables hold a lambda that alters a fresh ReviewedProject, either before
 * the review or from a hook inside its folder walk. A problem with one folder puts that folder in
 * the blocked list and leaves the plan usable, while a problem with the project as a whole ends
 * the review with no plan.
 */
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "QuarvelCodex/CodexProcessReferences.h"
#include "QuarvelCodex/CodexProjectCleanup.h"
#include "QuarvelCodex/CodexProjectDecisionPolicy.h"
#include "QuarvelCore/InMemoryPreferenceStore.h"
#include "ReviewedProject.h"
#include "Support/TemporaryFolder.h"

namespace quarvel {
namespace {

using testing::Resident;
using testing::ReviewedProject;

using Blocked = std::vector<std::pair<std::string, CodexCleanupFailure>>;

// Keeps the plan's order, so comparing the result also fixes that ".build" comes before
// "node_modules".
std::vector<std::string> names(const CodexCleanupPlan& plan) {
  std::vector<std::string> result;
  for (const auto& item : plan.items) result.push_back(item.name);
  return result;
}

// A folder that does not exist appears in neither list and is not an error: with both removed the
// plan is still returned, only empty.
TEST(CodexProjectReview, SortsTheFoldersIntoReadyAndBlocked) {
  const struct {
    const char* name;
    std::function<void(ReviewedProject&)> make;
    std::vector<std::string> ready;
    Blocked blocked;
  } cases[] = {
      {"both ready", [](ReviewedProject&) {}, {".build", "node_modules"}, {}},
      {"neither folder",
       [](ReviewedProject& p) {
         std::filesystem::remove_all(p.tree / "app/.build");
         std::filesystem::remove_all(p.tree / "app/node_modules");
       },
       {},
       {}},
      {".build without a tracked Package.resolved",
       [](ReviewedProject& p) { p.git("rm -q --cached Package.resolved"); },
       {"node_modules"},
       {{".build", CodexCleanupFailure::manifest}}},
      {"an untracked file Git does not ignore",
       [](ReviewedProject& p) {
         // The new rules no longer cover node_modules, so left/index.js becomes untracked but not
         // ignored. That alone blocks the folder as tracked, although Git's index holds nothing
         // from it.
         p.tree.file("app/.gitignore", ".build/\n");
         p.git("commit -q -am rules");
       },
       {".build"},
       {{"node_modules", CodexCleanupFailure::tracked}}},
      {"a file re-included under node_modules/*",
       [](ReviewedProject& p) {
         p.tree.file("app/.gitignore", "node_modules/*\n!node_modules/keep.txt\n.build/\n");
         p.git("commit -q -am rules");
         p.tree.file("app/node_modules/keep.txt", "keep\n");
       },
       {".build"},
       {{"node_modules", CodexCleanupFailure::tracked}}},
      {"an uncommitted lockfile",
       [](ReviewedProject& p) { p.tree.file("app/yarn.lock", "# yarn\n"); },
       {".build"},
       {{"node_modules", CodexCleanupFailure::manifest}}},
      {"node_modules a link to a real folder",
       [](ReviewedProject& p) {
         // The link's target is read from app/, so "../elsewhere" is the folder made beside the
         // project.
         std::filesystem::remove_all(p.tree / "app/node_modules");
         p.tree.file("elsewhere/index.js", "1\n");
         p.tree.link("../elsewhere", "app/node_modules");
       },
       {".build"},
       {{"node_modules", CodexCleanupFailure::verification}}},
  };
  for (const auto& c : cases) {
    ReviewedProject project;
    c.make(project);
    const auto plan = project.review();
    ASSERT_TRUE(plan) << c.name << ": " << toString(plan.error().failure);
    EXPECT_EQ(names(*plan), c.ready) << c.name;
    EXPECT_EQ(plan->blocked, c.blocked) << c.name;
    EXPECT_EQ(plan->root, project.root) << c.name;
    // Evidence is gathered again after the review and must equal what the plan stored, as nothing
    // changed in between.
    EXPECT_EQ(plan->evidence, *CodexProjectCleanup::evidence(project.root, project.runner))
        << c.name;
  }
}

TEST(CodexProjectReview, RecordsWhatEachReadyFolderHolds) {
  ReviewedProject project;
  const auto plan = project.review();
  ASSERT_TRUE(plan);
  ASSERT_EQ(plan->items.size(), 2u);
  const auto& build = plan->items[0];
  EXPECT_EQ(build.fileCount, 3);  // the folder, debug/ and debug/app
  // Only the two bytes "xy" of debug/app count; the two folders add nothing.
  EXPECT_EQ(build.logicalBytes, 2);
  EXPECT_TRUE(build.tree.contains("debug/app"));
  struct stat status;
  ASSERT_EQ(::stat(project.root.c_str(), &status), 0);
  EXPECT_EQ(plan->identity, FileIdentity::of(status));
}

// The rows with duringWalk pass only if the review looks at decisions, protected roots and Git
// state again once the walks have begun.
TEST(CodexProjectReview, EndsWithoutAPlanWhenTheProjectIsInUseOrChanges) {
  const struct {
    const char* name;
    std::function<void(ReviewedProject&)> before;
    std::function<void(ReviewedProject&)> duringWalk;
    CodexCleanupFailure failure;
  } cases[] = {
      {"kept before", [](ReviewedProject& p) { p.keep(p.root); }, nullptr,
       CodexCleanupFailure::kept},
      {"a parent kept before", [](ReviewedProject& p) { p.keep(p.tree.path()); }, nullptr,
       CodexCleanupFailure::kept},
      {"a protected root above",
       [](ReviewedProject& p) {
         p.context.protectedRoots = [&p] { return std::vector<std::string>{p.tree.path()}; };
       },
       nullptr, CodexCleanupFailure::scope},
      {"kept during the walks", nullptr, [](ReviewedProject& p) { p.keep(p.root); },
       CodexCleanupFailure::kept},
      {".gitignore edited during the walks", nullptr,
       [](ReviewedProject& p) { p.tree.file("app/.gitignore", "node_modules/\n.build/\n*.o\n"); },
       CodexCleanupFailure::changed},
      {"a protected root appears during the walks", nullptr,
       [](ReviewedProject& p) {
         p.context.protectedRoots = [&p] { return std::vector<std::string>{p.root}; };
       },
       CodexCleanupFailure::scope},
  };
  for (const auto& c : cases) {
    ReviewedProject project;
    if (c.before) c.before(project);
    if (c.duringWalk) {
      // The hook may fire for several entries, so the changes it makes must be repeatable: each
      // one sets the same value again.
      project.context.snapshot.visited = [&](std::string_view) { c.duringWalk(project); };
    }
    const auto plan = project.review();
    ASSERT_FALSE(plan) << c.name;
    EXPECT_EQ(plan.error(), CodexCleanupError::of(c.failure)) << c.name;
  }

  ReviewedProject used;
  // Declared after the project so that it is destroyed first: the child is gone before its working
  // folder is removed.
  Resident resident(used.root + "/node_modules");
  const auto plan = used.review();
  ASSERT_FALSE(plan);
  EXPECT_EQ(plan.error().failure, CodexCleanupFailure::active);
  // The process holding it is named.
  EXPECT_EQ(std::ranges::count(plan.error().holders, resident.pid(), &ProcessHolder::pid), 1);
}

}  // namespace
}  // namespace quarvel
