#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "QuarvelTrash/MoveRecovery.h"
#include "QuarvelTrash/TrashDemoEngine.h"
#include "QuarvelTrash/TrashMover.h"
#include "Support/KilledMoveChecks.h"
#include "Support/TemporaryFolder.h"
#include "TrashMoveFixtures.h"

// A recorded move whose staging folder is there but cannot be trusted: open
// to its group, or another folder under its name (copied back from another
// disk). The list keeps one row per move, built from its record, where the
// folder is; Put back refuses and moves nothing.

namespace quarvel {
namespace {

namespace fs = std::filesystem;
using testing::PersonalFolder;
using testing::TemporaryFolder;

// The staging folder at `from` replaced by a copy of it at `to`: same
// names and bytes, another identity.
void copyInstead(const std::string& from, const std::string& to) {
  TemporaryFolder elsewhere;
  fs::copy(from, elsewhere / "copy", fs::copy_options::recursive);
  fs::remove_all(from);
  fs::copy(elsewhere / "copy", to, fs::copy_options::recursive);
  fs::permissions(to, fs::perms::owner_all);
}

TEST(MoveRecoveryUntrustedFolder, ARecordedMoveKeepsOneRowAndPutBackRefuses) {
  struct Case {
    const char* what;
    // Changes the staging folder; gives where it is now.
    std::function<std::string(const PersonalFolder&, const std::string& staging)> change;
    bool sighted;  // an area review finds it (a private folder of the user's)
  };
  const std::vector<Case> cases = {
      {"open to its group",
       [](const PersonalFolder&, const std::string& staging) {
         fs::permissions(staging, fs::perms::group_all, fs::perm_options::add);
         return staging;
       },
       false},
      {"copied back under its name",
       [](const PersonalFolder&, const std::string& staging) {
         copyInstead(staging, staging);
         return staging;
       },
       true},
      {"a copy in another folder a review found",
       [](const PersonalFolder& home, const std::string& staging) {
         fs::create_directory(home.entry("Otros"));
         const std::string there = home.entry("Otros/") + fs::path(staging).filename().native();
         copyInstead(staging, there);
         return there;
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PersonalFolder home;
    home.home.file("Documents/nota.txt", "mine");
    const TrashReviewPlan plan = home.review({}, {"nota.txt"});
    ASSERT_TRUE(testing::killedAt(TrashMoveStep::staged, [&](const TrashMoveStepHook& hook) {
      const TrashMover mover(home.trash(), hook);
      TrashDemoEngine::execute(plan, mover.itemMover(), home.moves(), hook);
    }));
    const std::string recorded = testing::stagingFoldersIn(home.documents()).at(0);
    const std::string id = recorded.substr(recorded.size() - 36);
    const std::string now = c.change(home, recorded);
    std::vector<std::string> sightings;
    if (c.sighted) sightings.push_back(now);
    const MoveRecovery recovery(home.moves(), home.trash(), sightings);

    const auto listing = recovery.list();
    ASSERT_TRUE(listing);
    EXPECT_TRUE(listing->changed.empty());
    ASSERT_EQ(listing->moves.size(), 1u);
    const InterruptedMove& move = listing->moves.front();
    EXPECT_EQ(move.id, id);
    EXPECT_EQ(move.kind, InterruptedMove::Kind::holdsItem);
    EXPECT_TRUE(move.recorded);
    EXPECT_EQ(move.itemName, "nota.txt");
    EXPECT_EQ(move.originalPath, home.entry("nota.txt"));
    EXPECT_EQ(move.area, MoveArea::trashReview);
    EXPECT_EQ(move.stagingPath, now);
    EXPECT_EQ(move.item, InterruptedMove::Item::unknown) << "nothing in it was looked into";

    const auto refused = recovery.putBack(id);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().reason, RecoveryRefusal::changed);
    EXPECT_EQ(refused.error().folder, fs::path(now).parent_path().native());
    EXPECT_EQ(recovery.removeLeftover(id).error().reason, RecoveryRefusal::changed);
    EXPECT_FALSE(testing::exists(home.entry("nota.txt")));
    EXPECT_EQ(testing::readWhole(now + "/nota.txt"), "mine");
    EXPECT_EQ(recovery.list()->moves, listing->moves) << "never dropped";
  }
}

}  // namespace
}  // namespace quarvel
