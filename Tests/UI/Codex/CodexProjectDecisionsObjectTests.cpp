/*
 * Checks that project decisions written through one object are read back by another over the same
 * preference file, and that signals fire only for real changes. The store() helper builds a new
 * store on one fixed file in the temporary folder, so calling it again stands in for a restart.
 * The second test keeps a single store instead, so it can spoil the saved value without the object
 * knowing.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>

#include <memory>

#include "Platform/CodexProjectDecisionsObject.h"
#include "Platform/SettingsPreferenceStore.h"
#include "QuarvelCodex/CodexProjectDecisionPolicy.h"
#include "UI/TestTemporaryDir.h"

namespace quarvel {
namespace {

class CodexProjectDecisionsObjectTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes GoogleTest skip the test body, so no test writes to an invalid
  // folder.
  void SetUp() override { ASSERT_TRUE(folder_.isValid()); }
  std::shared_ptr<SettingsPreferenceStore> store() const {
    return std::make_shared<SettingsPreferenceStore>(
        folder_.filePath(QStringLiteral("config/Quarvel/Quarvel.conf")));
  }

 private:
  testing::TestTemporaryDir folder_;
};

TEST_F(CodexProjectDecisionsObjectTest, DecisionsSurviveARestartOnThePreferenceFile) {
  // Quotes, a comma, a line break and non-ASCII text must all come back from the file unchanged.
  const std::string note = "no tocar: cliente \xC2\xB7 \"2026\", v1\nsegunda l\xC3\xADnea";
  {
    CodexProjectDecisionsObject decisions(store());
    // Saved with a trailing slash and looked up below without it: both spellings must name one
    // project.
    decisions.set("/home/ana/dev/app/", CodexProjectDisposition::keep, note);
    decisions.set("/home/ana/dev/other", CodexProjectDisposition::later, std::nullopt);
    ASSERT_FALSE(decisions.unavailable());
  }
  const auto reopened = store();
  CodexProjectDecisionsObject restarted(reopened);
  EXPECT_FALSE(restarted.unavailable());
  EXPECT_EQ(restarted.decision("/home/ana/dev/app"),
            (CodexProjectDecision{CodexProjectDisposition::keep, note}));
  EXPECT_EQ(restarted.records().size(), 2u);
  // The policy reads the store directly. A kept project also covers its subfolders, while "later"
  // protects nothing.
  EXPECT_TRUE(CodexProjectDecisionPolicy::isProtected("/home/ana/dev/app/src", *reopened));
  EXPECT_FALSE(CodexProjectDecisionPolicy::isProtected("/home/ana/dev/other", *reopened));
}

TEST_F(CodexProjectDecisionsObjectTest, PublishesOnlyWhatChanged) {
  const auto defaults = store();
  CodexProjectDecisionsObject decisions(defaults);
  QSignalSpy records(&decisions, &CodexProjectDecisionsObject::recordsChanged);
  QSignalSpy unavailable(&decisions, &CodexProjectDecisionsObject::unavailableChanged);

  decisions.set("/p", CodexProjectDisposition::paused, std::nullopt);
  decisions.set("/p", CodexProjectDisposition::paused, std::nullopt);  // the same again
  decisions.reload();
  // Only the first set counts; the repeated set and the reload find equal records.
  EXPECT_EQ(records.count(), 1);
  EXPECT_EQ(unavailable.count(), 0);

  // Damaged by someone else: the page hears of it on its next reload, and
  // what it shows stays.
  defaults->set(CodexProjectDecisionPolicy::preferenceKey, "damaged");
  decisions.reload();
  EXPECT_TRUE(decisions.unavailable());
  EXPECT_EQ(unavailable.count(), 1);
  EXPECT_EQ(records.count(), 1);
  EXPECT_EQ(decisions.records().size(), 1u);
}

}  // namespace
}  // namespace quarvel
