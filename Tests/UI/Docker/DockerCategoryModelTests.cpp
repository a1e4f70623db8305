/*
 * Drives the Docker category model against a scripted reading, so that results and their timing
 * are under the test's control. A scan fills the snapshot, a selection picks images from it, and a
 * review reads a fresh inventory and sorts the selection into ready and blocked. busy() spans both
 * scan and review, so tests wait in settle() before they look at a result. While script.holding is
 * set a reading does not end, which lets a test act in the middle of one.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <memory>

#include "QuarvelCacheCleanup/DockerCategoryProbe.h"
#include "ScriptedDockerReading.h"
#include "Support/HangDeadline.h"
#include "Support/TemporaryFolder.h"
#include "UI/Docker/DockerCategoryModel.h"

namespace quarvel {
namespace {

using namespace std::chrono_literals;
using testing::dockerImageID;
using testing::dockerInventory;

// Just this one is referenced in the fixture's inventory, which leaves the other two as the
// eligible images.
const DockerImage usedImage{dockerImageID('1'), {"app:1"}, 300};
const DockerImage freeImage{dockerImageID('2'), {"old:1"}, 200};
const DockerImage otherFreeImage{dockerImageID('3'), {}, 100};

class DockerCategoryModelTest : public ::testing::Test {
 protected:
  DockerCategoryModelTest() {
    script.inventory = dockerInventory({usedImage, freeImage, otherFreeImage}, {usedImage.id});
  }

  // qWaitFor() runs the event loop while it waits, so results queued for this thread can arrive.
  // The answer is false if the time runs out first.
  bool settle(const DockerCategoryModel& model) {
    return QTest::qWaitFor([&] { return !model.busy(); }, quarvel::testing::hangMilliseconds);
  }

  // A model that has read the script's inventory.
  std::unique_ptr<DockerCategoryModel> readModel() {
    auto model = std::make_unique<DockerCategoryModel>(script.reading());
    model->scan(false);
    // EXPECT rather than ASSERT, because ASSERT works only in functions that return void.
    EXPECT_TRUE(settle(*model));
    return model;
  }

  testing::ScriptedDockerReading script;
};

// The held reading leaves a gap in which both further scans must be dropped, including the one
// that asks for the example. The call list and the signal count at the end show that they left no
// trace.
TEST_F(DockerCategoryModelTest, AReadingKeepsBothPartsAndASecondAnalyzeMeanwhileIsIgnored) {
  DockerCategoryModel model(script.reading());
  EXPECT_FALSE(model.snapshot());
  EXPECT_TRUE(model.eligible().empty());
  QSignalSpy changed(&model, &DockerCategoryModel::changed);

  script.holding = true;
  model.scan(false);
  EXPECT_TRUE(model.busy());
  model.scan(false);
  model.scan(true);
  EXPECT_FALSE(model.isDemo());
  script.holding = false;
  ASSERT_TRUE(settle(model));

  EXPECT_EQ(script.calls(), (std::vector<std::string>{"summary", "inventory"}));
  ASSERT_TRUE(model.snapshot());
  EXPECT_EQ(model.snapshot()->summary, script.summary);
  EXPECT_EQ(model.snapshot()->inventory, script.inventory);
  EXPECT_EQ(model.eligible(), (std::vector<DockerImage>{freeImage, otherFreeImage}));
  EXPECT_EQ(changed.count(), 2);
}

// Uses the system reading with a program and a socket path that do not exist. A snapshot still
// appears, with both parts empty, and has to come within 2 seconds instead of waiting out a query
// limit.
TEST_F(DockerCategoryModelTest, DockerNotRunningGivesNeitherPartAndIsDoneAtOnce) {
  testing::TemporaryFolder folder;
  const std::string missing = (folder.folder("nothing") / "docker").string();
  DockerCategoryModel model(
      DockerCategoryReading::system({missing, {missing + ".sock"}},
                                    {folder.folder("temporary", 0700).string(), {}, ::geteuid()}));
  const auto started = std::chrono::steady_clock::now();
  model.scan(false);
  ASSERT_TRUE(settle(model));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
  ASSERT_TRUE(model.snapshot());
  EXPECT_FALSE(model.snapshot()->summary);
  EXPECT_FALSE(model.snapshot()->inventory);
}

// A selected image is blocked as changed if its tags differ or it is gone, and as referenced if
// the fresh inventory marks it as used. An identifier that the reading does not hold ends up in
// neither list.
TEST_F(DockerCategoryModelTest, AReviewChecksTheSelectionAgainstAFreshInventory) {
  const DockerImage retagged{freeImage.id, {"old:2"}, freeImage.bytes};
  struct Case {
    const char* name;
    std::optional<DockerInventory> fresh;
    std::vector<DockerImage> ready;
    std::vector<std::pair<DockerImage, std::string>> blocked;
    bool failed;
  };
  const Case cases[] = {
      {"unchanged", script.inventory, {freeImage, otherFreeImage}, {}, false},
      {"now used",
       dockerInventory({usedImage, freeImage, otherFreeImage}, {usedImage.id, freeImage.id}),
       {otherFreeImage},
       {{freeImage, "referenced"}},
       false},
      {"retagged and gone",
       dockerInventory({usedImage, retagged}, {usedImage.id}),
       {},
       {{freeImage, "changed"}, {otherFreeImage, "changed"}},
       false},
      {"unreadable", std::nullopt, {}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto model = readModel();
    // Meant for the review alone; script.inventory stays what the first reading returned, so the
    // comparison below can tell whether the review replaced it.
    script.inventories = {c.fresh};
    model->setSelectedIDs({otherFreeImage.id, freeImage.id, "sha256:not-in-the-inventory"});
    model->reviewSelection();
    EXPECT_TRUE(model->busy());
    ASSERT_TRUE(settle(*model));
    EXPECT_EQ(model->reviewFailed(), c.failed);
    if (c.failed) {
      EXPECT_FALSE(model->review());
    } else {
      ASSERT_TRUE(model->review());
      EXPECT_EQ(model->review()->ready, c.ready);
      EXPECT_EQ(model->review()->blocked, c.blocked);
    }
    // The review leaves the reading on display alone.
    EXPECT_EQ(model->snapshot()->inventory, script.inventory);
    script.inventories.clear();
  }
}

// Assigning the very same selection again is enough to drop the review, so a caller that sets it
// without need loses the result.
TEST_F(DockerCategoryModelTest, AnyAssignmentOfTheSelectionDropsTheReviewAndItsFailure) {
  auto model = readModel();
  model->setSelectedIDs({freeImage.id});
  model->reviewSelection();
  ASSERT_TRUE(settle(*model));
  ASSERT_TRUE(model->review());
  model->setSelectedIDs({freeImage.id});
  EXPECT_FALSE(model->review());

  script.inventory.reset();
  model->reviewSelection();
  ASSERT_TRUE(settle(*model));
  ASSERT_TRUE(model->reviewFailed());
  model->setSelectedIDs({});
  EXPECT_FALSE(model->reviewFailed());
}

// The outcome belongs to a selection that no longer exists, so it is thrown away and counts
// neither as a review nor as a failure.
TEST_F(DockerCategoryModelTest, ASelectionChangedWhileAReviewRunsGetsNoReviewOfTheOldOne) {
  auto model = readModel();
  model->setSelectedIDs({freeImage.id});
  script.holding = true;
  model->reviewSelection();
  model->setSelectedIDs({otherFreeImage.id});
  script.holding = false;
  ASSERT_TRUE(settle(*model));
  EXPECT_FALSE(model->review());
  EXPECT_FALSE(model->reviewFailed());
  EXPECT_EQ(model->selectedIDs(), std::set<std::string>{otherFreeImage.id});
}

// Covers three situations: no reading yet, a selection without a known image, and a reading
// without an inventory.
TEST_F(DockerCategoryModelTest, AReviewWithNothingToReviewDoesNothing) {
  DockerCategoryModel unread(script.reading());
  unread.setSelectedIDs({freeImage.id});
  unread.reviewSelection();
  EXPECT_FALSE(unread.busy());

  auto model = readModel();
  for (const std::set<std::string>& selection :
       {std::set<std::string>{}, std::set<std::string>{"sha256:not-in-the-inventory"}}) {
    model->setSelectedIDs(selection);
    // Attached after the assignment, so that it counts signals from reviewSelection() alone.
    QSignalSpy changed(model.get(), &DockerCategoryModel::changed);
    model->reviewSelection();
    EXPECT_FALSE(model->busy());
    EXPECT_EQ(changed.count(), 0);
  }
  script.inventory.reset();
  auto withoutInventory = readModel();
  withoutInventory->setSelectedIDs({freeImage.id});
  withoutInventory->reviewSelection();
  EXPECT_FALSE(withoutInventory->busy());
  EXPECT_EQ(script.calls().size(), 4u);  // the two readings only
}

// Both the example scan and its review leave the scripted reading untouched, as the empty call
// list shows.
TEST_F(DockerCategoryModelTest, TheExampleReviewFindsItsFreeImageReadyWithoutAskingDocker) {
  DockerCategoryModel model(script.reading());
  model.scan(true);
  ASSERT_TRUE(settle(model));
  EXPECT_TRUE(model.isDemo());
  const auto demo = DockerCategoryProbe::demo({});
  ASSERT_TRUE(model.snapshot());
  EXPECT_EQ(model.snapshot()->inventory, demo.inventory);
  ASSERT_EQ(model.eligible().size(), 1u);
  const DockerImage eligible = model.eligible().front();
  EXPECT_EQ(eligible.bytes, 400'000'000);

  model.setSelectedIDs({eligible.id});
  model.reviewSelection();
  ASSERT_TRUE(settle(model));
  ASSERT_TRUE(model.review());
  EXPECT_EQ(model.review()->ready, std::vector<DockerImage>{eligible});
  EXPECT_TRUE(model.review()->blocked.empty());
  EXPECT_TRUE(script.calls().empty());
}

// Switching the source empties snapshot and selection but starts no reading: the two calls counted
// are those of readModel().
TEST_F(DockerCategoryModelTest, TheSourceSwitchClearsTheReadingAndIsIgnoredWhileBusy) {
  auto model = readModel();
  model->setSelectedIDs({freeImage.id});
  model->selectSource(true);
  EXPECT_TRUE(model->isDemo());
  EXPECT_FALSE(model->snapshot());
  EXPECT_TRUE(model->selectedIDs().empty());
  EXPECT_FALSE(model->busy());
  EXPECT_EQ(script.calls().size(), 2u);

  model->selectSource(false);
  script.holding = true;
  model->scan(false);
  model->selectSource(true);
  EXPECT_FALSE(model->isDemo());
  script.holding = false;
  ASSERT_TRUE(settle(*model));
  EXPECT_FALSE(model->isDemo());
  EXPECT_TRUE(model->snapshot());
}

// The reading is released before waitForDone(), which would otherwise wait for it in vain.
// processEvents() then delivers whatever is still queued after the model is gone; the two calls
// show that the reading itself did run.
TEST_F(DockerCategoryModelTest, AReadingThatEndsAfterItsModelIsGoneIsDropped) {
  auto model = std::make_unique<DockerCategoryModel>(script.reading());
  script.holding = true;
  model->scan(false);
  model.reset();
  script.holding = false;
  QThreadPool::globalInstance()->waitForDone();
  QCoreApplication::processEvents();
  EXPECT_EQ(script.calls().size(), 2u);
}

}  // namespace
}  // namespace quarvel
