/*
 * Plans a pip and a Maven move in the parent, then for each kills a child once the item is staged
 * and works the real Trash page as a user would, from finding the card to clicking its button. The
 * moves write their records to a folder spelled out by hand, while the page finds it through HOME
 * and XDG_DATA_HOME, so the two must agree. The variables, the sightings and the thread pool are
 * shared by the whole process and are set or settled anew in each round.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "QuarvelCacheCleanup/CacheCleanup.h"
#include "QuarvelCacheCleanup/CacheCleanupFixtures.h"
#include "QuarvelCacheCleanup/MavenFixtures.h"
#include "QuarvelCacheCleanup/VerifiedMavenTrashBatch.h"
#include "QuarvelTrash/MoveRecovery.h"
#include "Support/KilledMoveChecks.h"
#include "Support/ScopedVariable.h"
#include "UI/CacheCleanup/StorageAreaView.h"
#include "UI/TrashReview/InterruptedMovesModel.h"
#include "UI/TrashReview/InterruptedMovesTexts.h"
#include "UI/Window/DashboardFeatures.h"

// The Trash page over the moves of the cache areas, each killed with its item
// in the staging folder: the page lists it by name and puts it back.

namespace quarvel {
namespace {

using testing::ScopedVariable;

TEST(InterruptedAreaMove, TheTrashPageListsAndPutsBackACacheAreasMove) {
  testing::UnguardedSetUp setUp("the areas' plans, prepared as their tasks prepare them");
  testing::CacheHome cache;
  testing::MavenHome maven;
  // `original` is the path the move takes away, and the one that must come back unchanged.
  struct Case {
    const char* what;
    std::string home;
    std::string original;
    std::function<void(const TrashMoveStepHook&)> move;
  };
  std::vector<Case> cases;

  cache.file(cache.pip() + "/http/a/1", "one");
  // Kept in the test's own scope, like `markers` below, because the stored lambdas refer to it and
  // run only in the loop.
  const auto pip = cache.prepare(cache.pip(), StorageAreaKind::python);
  ASSERT_TRUE(pip.has_value()) << toString(pip.error());
  cases.push_back({"pip", cache.home(), cache.pip() + "/http", [&](const TrashMoveStepHook& hook) {
                     const TrashMover mover(cache.trash(), hook);
                     CacheCleanupEnvironment environment;
                     // Must match what the page derives from the loop's XDG_DATA_HOME,
                     // `home/.local/share`, or the page would list nothing.
                     environment.movesFolder = cache.home() + "/.local/share/Quarvel/Moves";
                     environment.steps = hook;
                     CacheCleanup::execute(*pip, testing::idle, mover.itemMover(), environment);
                   }});

  const std::string marker = maven.file("org/x/1.0/x-1.0.jar.lastUpdated", "marker");
  const auto markers = maven.plans();
  // One marker gives one plan; with more, `original` would cover only part of the move.
  ASSERT_EQ(markers.size(), 1u);
  cases.push_back({"Maven", maven.home(), marker, [&](const TrashMoveStepHook& hook) {
                     const TrashMover mover(maven.trash(), hook);
                     CacheCleanupEnvironment environment;
                     environment.movesFolder = maven.home() + "/.local/share/Quarvel/Moves";
                     DiagnosticCancellation cancellation;
                     VerifiedMavenTrashBatch::execute(
                         markers, maven.policy, cancellation, 16, testing::idle,
                         VerifiedMavenTrashBatch::recycler(mover), {}, environment, hook);
                   }});
  // Ended before the loop, so the page is not exercised inside the set-up's unguarded scope.
  setUp.end();

  int index = 0;
  for (const Case& c : cases) {
    // The languages alternate, pip at index 0 in English and Maven at 1 in Spanish, so both are
    // covered with one kill per case.
    const bool english = index++ % 2 == 0;
    SCOPED_TRACE(std::string(c.what) + (english ? " English" : " Spanish"));
    const ScopedVariable home("HOME", c.home);
    const ScopedVariable data("XDG_DATA_HOME", c.home + "/.local/share");
    RecoverySightings::clear();
    const auto before = testing::withTimes(c.original);
    ASSERT_TRUE(testing::killedAt(TrashMoveStep::staged, c.move));
    // Shows that the item really left its place; without this, the final comparison would also
    // pass for a move that did nothing.
    ASSERT_FALSE(testing::unguarded("test check", [&] { return testing::exists(c.original); }));

    DashboardFeatures features;
    // Made without a parent, so the pointer owns it. Declared after `features`, it is destroyed
    // before the model it shows.
    auto page = std::unique_ptr<StorageAreaView>(
        qobject_cast<StorageAreaView*>(features.makeTrashPage(english, nullptr)));
    page->resize(1000, 1400);
    page->show();
    InterruptedMovesModel& model = features.interruptedMoves();
    // Looked up afresh on each call, as the cards change with the listing; `nullptr` means that no
    // card is visible.
    const auto card = [&]() -> QWidget* {
      for (QWidget* shown : page->findChildren<QWidget*>(QStringLiteral("interruptedMove"))) {
        if (shown->isVisibleTo(page.get())) return shown;
      }
      return nullptr;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.busy() && card() != nullptr; }, 60000));
    // The part after the last slash: `http` for pip, `x-1.0.jar.lastUpdated` for Maven.
    const std::string name = c.original.substr(c.original.rfind('/') + 1);
    EXPECT_EQ(card()->findChild<QLabel*>(QStringLiteral("itemName"))->text(),
              QString::fromStdString(name));
    card()->findChild<QPushButton*>(QStringLiteral("putBack"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.busy() && model.lastAction(); }, 60000));
    EXPECT_FALSE(model.lastAction()->failure.has_value());
    EXPECT_EQ(card(), nullptr);
    EXPECT_EQ(testing::withTimes(c.original), before);
    // Putting the item back must also clear its record, or the move would be listed again.
    EXPECT_TRUE(testing::namesIn(c.home + "/.local/share/Quarvel/Moves").empty());
    // Pool tasks end here, before the page, the model and the variables of this round go.
    QThreadPool::globalInstance()->waitForDone();
  }
  RecoverySightings::clear();
}

}  // namespace
}  // namespace quarvel
