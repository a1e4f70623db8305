/*
 * A project is reviewed into a plan, and selected folders of that plan are moved to a private
 * Trash in a temporary home. A folder first goes into a staging folder inside the project and is
 * then handed to a mover, which the tests wrap to record, refuse, cancel or interfere. Afterwards
 * the outcomes are checked against the disk: the folder is in the Trash, back in its place, or
 * waiting in staging. Two tests end a process in the middle of a move and check that the folder
 * can be put back.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "QuarvelCodex/CodexInventoryCancellation.h"
#include "QuarvelTrash/MoveRecovery.h"
#include "QuarvelTrash/TrashMover.h"
#include "ReviewedProject.h"
#include "Support/KilledMoveChecks.h"
#include "Support/TemporaryFolder.h"
#include "Support/TrashListing.h"

namespace quarvel {
namespace {

using testing::stagingFoldersIn;

using testing::Resident;
using testing::ReviewedProject;
using testing::TemporaryFolder;

// A reviewed project with a private Trash in a temporary home on the same
// mount.
struct MovedProject : ReviewedProject {
  MovedProject() : plan(reviewed()) {}

  // The review every case starts from; a failed one stops the test with its
  // reason rather than leaving it a plan that was never made.
  CodexCleanupPlan reviewed() {
    // A constructor cannot use the fatal assertions of the test library, so a failed review is
    // thrown.
    auto result = review();
    if (!result) {
      throw std::runtime_error(
          "the review failed: " + std::string(toString(result.error().failure)) + ", errno " +
          std::to_string(result.error().systemError));
    }
    return std::move(*result);
  }

  std::string trash() const { return home.path().native() + "/.local/share/Trash"; }
  // The move journal, in the home's data folder as the app keeps it.
  std::string moves() const { return home.path().native() + "/.local/share/Quarvel/Moves"; }
  std::vector<std::string> trashed() const {
    std::vector<std::string> names;
    std::error_code ignored;
    // With an error code, a Trash that does not exist yet gives an empty list instead of an
    // exception. Tests that expect nothing to be trashed depend on this.
    for (const auto& entry : std::filesystem::directory_iterator(trash() + "/files", ignored)) {
      names.push_back(entry.path().filename());
    }
    std::ranges::sort(names);
    return names;
  }
  bool staged() const {
    for (const auto& entry : std::filesystem::directory_iterator(root)) {
      if (entry.path().filename().native().starts_with(".Quarvel-Trash-")) return true;
    }
    return false;
  }
  std::vector<TrashMoveOutcome> batch(const std::set<std::string, std::less<>>& selected,
                                      const TrashItemMover& through) {
    return CodexProjectCleanup::batch(plan, selected, cancellation, runner, context, through,
                                      moves());
  }

  TemporaryFolder home;
  TrashMover mover{trash()};
  // Made by the review while the object is being built: the base class and the members above are
  // ready by then, but cancellation is not, so reviewed() must not use it.
  CodexCleanupPlan plan;
  CodexInventoryCancellation cancellation;
};

// What trash-list shows for the project's private Trash.
std::string trashListed(const MovedProject& project) {
  // trash-list finds the Trash through the data folder, so XDG_DATA_HOME is set to the parent of
  // the private Trash. Failures are put into the returned text, where a failed check will show
  // them.
  const std::string command = "HOME='" + project.home.path().native() + "' XDG_DATA_HOME='" +
                              project.trash() + "/..' trash-list 2>&1";
  std::string listed;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "popen failed";
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) listed += buffer;
  if (::pclose(pipe) != 0) listed += "trash-list failed";
  return listed;
}

// Uses lstat, so a link to a folder does not pass for the folder itself.
bool isDirectory(const std::string& path) {
  struct stat status;
  return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The outcomes follow the items of the plan. The name "missing" is in no item, so it yields no
// outcome and no error.
TEST(CodexProjectMove, MovesTheSelectedFoldersToTheTrashInPlanOrder) {
  MovedProject project;
  ASSERT_EQ(project.plan.items.size(), 2u);
  std::vector<std::string> order;
  const TrashItemMover mover = project.mover.itemMover();
  const auto outcomes = project.batch(
      {"node_modules", ".build", "missing"},
      [&](const std::string& path, const std::string& original, const TrashTreeStamp& stamp) {
        // The folder is no longer at this path when the mover runs, but it is the path the Trash
        // records and later shows.
        order.push_back(original);
        return mover(path, original, stamp);
      });
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_EQ(outcomes[0], (TrashMoveOutcome{".build", true, std::nullopt, std::nullopt}));
  EXPECT_EQ(outcomes[1], (TrashMoveOutcome{"node_modules", true, std::nullopt, std::nullopt}));
  EXPECT_EQ(order,
            (std::vector<std::string>{project.root + "/.build", project.root + "/node_modules"}));
  EXPECT_EQ(project.trashed(), (std::vector<std::string>{".build", "node_modules"}));
  EXPECT_TRUE(std::filesystem::exists(project.trash() + "/files/node_modules/left/index.js"));
  EXPECT_FALSE(std::filesystem::exists(project.root + "/node_modules"));
  EXPECT_FALSE(project.staged());

  // What a person sees afterwards: the folder at the place they left it.
  const std::string listed = trashListed(project);
  EXPECT_EQ(listed.find("trash-list failed"), std::string::npos) << listed;
  EXPECT_NE(listed.find(" " + project.root + "/node_modules\n"), std::string::npos) << listed;
}

// A move killed at the rename into the Trash leaves the folder in a staging
// folder of the project: the next review names it and blocks every
// generated folder beside it, and changes nothing on disk; putting it back
// returns the folder and drops the Trash entry that could not be restored.
TEST(CodexProjectMove, AMoveKilledAtTheRenameBlocksTheNextReviewByName) {
  MovedProject project;
  const pid_t child = ::fork();
  // The child has to leave through _exit. Returning would run the rest of the tests a second time
  // and destroy the temporary folders that the parent still needs.
  if (child == 0) {
    // The child's own descriptors are not another process's use.
    project.context.processes = CodexProcessFiles::reader(::geteuid(), ::getpid());
    // At this step the Trash entry is written but the folder has not been renamed into the Trash.
    // Ending the process there leaves an entry without its folder, and the folder in staging.
    const TrashMover killed(project.trash(), [](TrashMoveStep reached) {
      if (reached == TrashMoveStep::trashInfoWritten) ::_exit(9);
    });
    project.batch({"node_modules"}, killed.itemMover());
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Status 9 comes from the hook alone. A child that finished the batch without reaching the step
  // would report 0.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9) << status;
  const auto staging = stagingFoldersIn(project.root);
  ASSERT_EQ(staging.size(), 1u);
  ASSERT_TRUE(std::filesystem::exists(staging.front() + "/node_modules/left/index.js"));
  ASSERT_NE(trashListed(project).find(project.root + "/node_modules"), std::string::npos);

  const auto again = project.review();
  ASSERT_TRUE(again) << toString(again.error().failure);
  // node_modules is no longer in its place and .build is blocked, so nothing is left to offer.
  EXPECT_TRUE(again->items.empty());
  const std::vector<std::pair<std::string, CodexCleanupFailure>> blocked = {
      {".build", CodexCleanupFailure::recoveryFolder}};
  EXPECT_EQ(again->blocked, blocked);
  EXPECT_EQ(again->stranded.recoveryFolders, staging);
  // A review only reads: the Trash entry stays until the move is dealt with.
  EXPECT_NE(trashListed(project).find(project.root + "/node_modules"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(staging.front() + "/node_modules/left/index.js"));

  const MoveRecovery recovery(project.tree / "moves", project.trash(), staging);
  // The staging name ends in an identifier of 32 digits and 4 hyphens, 36 characters, which also
  // names the move.
  const auto id = staging.front().substr(staging.front().size() - 36);
  ASSERT_TRUE(recovery.putBack(id)) << static_cast<int>(recovery.putBack(id).error().reason);
  EXPECT_TRUE(std::filesystem::exists(project.root + "/node_modules/left/index.js"));
  EXPECT_TRUE(stagingFoldersIn(project.root).empty());
  EXPECT_EQ(trashListed(project).find(project.root + "/node_modules"), std::string::npos)
      << trashListed(project);
}

// With no folder inside there is nothing to put back, so it is listed as a leftover and both
// generated folders stay on offer.
TEST(CodexProjectMove, AStagingFolderHoldingOnlyItsReceiptBlocksNothing) {
  MovedProject project;
  const std::string leftover =
      project.tree.folder("app/.Quarvel-Trash-0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0", 0700);
  project.tree.file("app/.Quarvel-Trash-0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0/RECUPERACION.json",
                    "{}", 0600);
  const auto again = project.review();
  ASSERT_TRUE(again) << toString(again.error().failure);
  EXPECT_EQ(again->items.size(), 2u);
  EXPECT_TRUE(again->blocked.empty());
  EXPECT_EQ(again->stranded.leftovers, std::vector<std::string>{leftover});
}

// Before the first folder, Stop gives no outcomes at all. During .build it lets that move finish
// and starts no other. A refusal gives one failed outcome, and node_modules is not tried.
TEST(CodexProjectMove, StopsAtStopAndAtTheFirstFolderThatStays) {
  const struct {
    const char* name;
    bool stopFirst;           // Stop before the batch starts
    bool stopDuring;          // Stop while ".build" is handed to the Trash
    bool failBuild;           // the Trash refuses ".build"
    std::vector<bool> moved;  // the outcomes, in order
  } cases[] = {
      {"stop before", true, false, false, {}},
      {"stop during the first", false, true, false, {true}},
      {"a refused first folder", false, false, true, {false}},
  };
  for (const auto& c : cases) {
    MovedProject project;
    if (c.stopFirst) project.cancellation.cancel();
    const TrashItemMover real = project.mover.itemMover();
    const auto outcomes =
        project.batch({".build", "node_modules"},
                      [&](const std::string& path, const std::string& original,
                          const TrashTreeStamp& stamp) -> std::expected<void, TrashCaptureError> {
                        // Cancelled before the real move is called, so its success shows that a
                        // folder already handed over is not abandoned halfway.
                        if (c.stopDuring) project.cancellation.cancel();
                        if (c.failBuild) return std::unexpected(CacheCleanupError::permissions);
                        return real(path, original, stamp);
                      });
    std::vector<bool> moved;
    for (const auto& outcome : outcomes) moved.push_back(outcome.moved);
    EXPECT_EQ(moved, c.moved) << c.name;
    EXPECT_TRUE(isDirectory(project.root + "/node_modules")) << c.name;
    // .build is gone just when the expected list is one true; an empty list and one false both
    // mean that it is still there.
    EXPECT_EQ(isDirectory(project.root + "/.build"), c.moved != std::vector<bool>{true}) << c.name;
    EXPECT_FALSE(project.staged()) << c.name;
    if (c.failBuild) {
      EXPECT_EQ(outcomes[0].cacheFailure, CacheCleanupError::permissions) << c.name;
      EXPECT_TRUE(project.trashed().empty()) << c.name;
    }
  }
}

// The plan is made in the constructor, so these changes come after the review. Only some of them
// touch node_modules: staging README alters the index, which is part of what the review recorded,
// and that is enough to stop the move.
TEST(CodexProjectMove, LeavesTheFolderWhenTheProjectChangedSinceTheReview) {
  const struct {
    const char* name;
    std::function<void(MovedProject&)> change;
  } cases[] = {
      {"a file added", [](MovedProject& p) { p.tree.file("app/node_modules/left/new.js", "2"); }},
      {"Keep set", [](MovedProject& p) { p.keep(p.root); }},
      {"Keep set on a parent", [](MovedProject& p) { p.keep(p.tree.path()); }},
      {"a new file staged",
       [](MovedProject& p) {
         p.tree.file("app/README", "hello\n");
         p.git("add README");
       }},
      {"node_modules swapped for a link",
       [](MovedProject& p) {
         // The contents are still reachable through the link, so the check for index.js below
         // passes even though the name is now a link.
         std::filesystem::rename(p.root + "/node_modules", p.tree.path() / "real");
         p.tree.link("../real", "app/node_modules");
       }},
  };
  for (const auto& c : cases) {
    MovedProject project;
    c.change(project);
    const auto outcomes = project.batch({"node_modules"}, project.mover.itemMover());
    ASSERT_EQ(outcomes.size(), 1u) << c.name;
    EXPECT_FALSE(outcomes[0].moved) << c.name;
    EXPECT_EQ(outcomes[0].recoveryURL, std::nullopt) << c.name;
    EXPECT_TRUE(std::filesystem::exists(project.root + "/node_modules/left/index.js")) << c.name;
    EXPECT_TRUE(project.trashed().empty()) << c.name;
    EXPECT_FALSE(project.staged()) << c.name;
  }
}

TEST(CodexProjectMove, LeavesTheFolderWhileAProcessWorksInTheProject) {
  MovedProject project;
  // Declared after the project, so it is destroyed before the project's folders are removed.
  Resident resident(project.root);
  const auto outcomes = project.batch({"node_modules"}, project.mover.itemMover());
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_FALSE(outcomes[0].moved);
  EXPECT_TRUE(isDirectory(project.root + "/node_modules"));
  EXPECT_TRUE(project.trashed().empty());
  EXPECT_FALSE(project.staged());
}

TEST(CodexProjectMove, NeverFollowsTheProjectFolderSwappedForALink) {
  MovedProject project;
  // The old path still leads to the same files through the link, so the refusal is about the link
  // itself and not about missing contents.
  std::filesystem::rename(project.root, project.tree.path() / "moved");
  project.tree.link("moved", "app");
  const auto outcomes = project.batch({"node_modules"}, project.mover.itemMover());
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_FALSE(outcomes[0].moved);
  EXPECT_TRUE(isDirectory((project.tree.path() / "moved/node_modules").native()));
  EXPECT_TRUE(project.trashed().empty());
}

TEST(CodexProjectMove, RefusesAnItemOutsideThePlanWithoutTouchingTheDisk) {
  MovedProject project;
  TrashReviewItem other = project.plan.items[1];
  // The name still matches the plan's second item, but its recorded tree lacks one file. An item
  // therefore has to match the plan as a whole, and the mover must not be reached.
  other.tree.erase("left/index.js");
  bool called = false;
  const auto outcome = CodexProjectCleanup::move(
      project.plan, other, project.runner, project.context, {},
      [&](const std::string&, const std::string&,
          const TrashTreeStamp&) -> std::expected<void, TrashCaptureError> {
        called = true;
        return {};
      },
      project.moves());
  EXPECT_EQ(outcome, (TrashMoveOutcome{"node_modules", false, std::nullopt, std::nullopt}));
  EXPECT_FALSE(called);
  EXPECT_TRUE(isDirectory(project.root + "/node_modules"));
}

TEST(CodexProjectMove, ReportsWhereTheFolderWaitsWhenItCannotGoBack) {
  MovedProject project;
  // The Trash refuses, and meanwhile something took the folder's name.
  const auto outcomes =
      project.batch({"node_modules"},
                    [&](const std::string&, const std::string&,
                        const TrashTreeStamp&) -> std::expected<void, TrashCaptureError> {
                      // The name is free because the folder is already in staging. Taking it
                      // leaves no room to put the folder back, so the outcome must say where it
                      // waits instead of overwriting the newcomer.
                      project.tree.folder("app/node_modules");
                      return std::unexpected(CacheCleanupError::permissions);
                    });
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_FALSE(outcomes[0].moved);
  ASSERT_TRUE(outcomes[0].recoveryURL);
  EXPECT_TRUE(outcomes[0].recoveryURL->starts_with(project.root + "/.Quarvel-Trash-"));
  EXPECT_TRUE(std::filesystem::exists(*outcomes[0].recoveryURL + "/node_modules/left/index.js"));
}

TEST(CodexProjectMove, AMoveKilledAtEachStepIsPutBackWhole) {
  for (const testing::KillCase& c : testing::captureKillCases()) {
    SCOPED_TRACE(std::string(toString(c.step)));
    MovedProject project;
    const std::string journal = project.moves();
    const std::string original = project.root + "/node_modules";
    // Taken before the move, with times, so that recovery is held to the dates as well as the
    // contents.
    const auto before = testing::withTimes(original);
    ASSERT_TRUE(testing::killedAt(c.step, [&](const TrashMoveStepHook& hook) {
      // The process number is read inside the callback, so that it is the number of the process
      // doing the move.
      project.context.processes = CodexProcessFiles::reader(::geteuid(), ::getpid());
      project.context.steps = hook;
      // The hook goes to both the context and the mover, so a step reached on either side can end
      // the process.
      const TrashMover mover(project.trash(), hook);
      project.batch({"node_modules"}, mover.itemMover());
    }));
    testing::expectRecovered(journal, project.trash(), project.home.path().native(), original,
                             MoveArea::codex, before, c);
  }
}

}  // namespace
}  // namespace quarvel
