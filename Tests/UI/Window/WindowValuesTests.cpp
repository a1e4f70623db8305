/*
 * Checks small value rules behind the window: which key names replace shortcut glyphs in a text,
 * which string identifies each dashboard panel, and which property-list switches turn on the
 * personal trash and the demo sandbox. The two switch tests feed a property list built in memory
 * through the same helper and read its switches with trashReviewSwitches(). They also share one
 * row type, so a failing row is reported by its name and the remaining rows still run.
 */
#include <gtest/gtest.h>

#include <QKeySequence>

#include <string>

#include "QuarvelAppInfo/AppInfo.h"
#include "QuarvelTrash/PersonalTrashPolicy.h"
#include "QuarvelTrash/TrashDemoScope.h"
#include "UI/Shell/DashboardPanel.h"
#include "UI/Shell/KeyGlyphs.h"

namespace quarvel {
namespace {

// The entries go into the dict unescaped, so they must be well-formed key and value pairs. An
// empty string leaves an empty dict, which stands for a build with no switches.
AppInfo info(const std::string& entries) {
  return AppInfo::fromPropertyList(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>" + entries +
      "</dict></plist>");
}

// Expected texts come from Qt itself, so the tests hold whatever names Qt gives the keys on the
// running platform.
QString native(const QKeySequence& keys) {
  return keys.toString(QKeySequence::NativeText);
}

TEST(KeyGlyphsTest, GlyphRunsBecomeThePlatformKeyNames) {
  const QString ctrlR = native(QKeySequence(Qt::CTRL | Qt::Key_R));
  EXPECT_EQ(nativeKeyText(QStringLiteral("Analizar (\u2318R)")),
            QStringLiteral("Analizar (") + ctrlR + QStringLiteral(")"));
  // Shift and Command form one run and must become one sequence, in Qt's own order of modifiers
  // rather than that of the glyphs.
  EXPECT_EQ(nativeKeyText(QStringLiteral("\u21E7\u2318H")),
            native(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H)));
  // Only the first character after the glyphs is the key: with Ctrl as the modifier name, ⌘1–4
  // becomes Ctrl+1–4.
  EXPECT_EQ(nativeKeyText(QStringLiteral("\u23181\u20134")),
            native(QKeySequence(Qt::CTRL | Qt::Key_1)) + QStringLiteral("\u20134"));
  EXPECT_EQ(
      nativeKeyText(QStringLiteral("\u2318[ \u00B7 Volver")),
      native(QKeySequence(Qt::CTRL | Qt::Key_BracketLeft)) + QStringLiteral(" \u00B7 Volver"));
  EXPECT_EQ(nativeKeyText(QStringLiteral("Sin atajos: \u00E1rbol")),
            QStringLiteral("Sin atajos: \u00E1rbol"));
  // On Linux the Command glyph reads as Ctrl.
  EXPECT_FALSE(nativeKeyText(QStringLiteral("\u2318E")).contains(QChar(0x2318)));
}

TEST(DashboardPanelTest, IdentitiesUseTheUpperCaseUuidForm) {
  const QUuid plan = QUuid::fromString(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"));
  const QString upper = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");
  // QUuid's own toString() gives lower case in braces by default, so the id has to be converted.
  // Report and trash both use the bare UUID and share one id for the same plan.
  EXPECT_EQ(DashboardPanel::report(plan, {}).id(), upper);
  EXPECT_EQ(DashboardPanel::trash(plan, {}, {}).id(), upper);
  EXPECT_EQ(DashboardPanel::backup(plan).id(), QStringLiteral("backup-") + upper);
  // Without a plan there is no UUID to append, so a fixed word takes its place.
  EXPECT_EQ(DashboardPanel::backup(std::nullopt).id(), QStringLiteral("backup-restore"));
  EXPECT_EQ(DashboardPanel::permanent(plan, {}, {}).id(), QStringLiteral("permanent-") + upper);
  EXPECT_EQ(DashboardPanel::retention().id(), QStringLiteral("retention"));
}

struct PolicyCase {
  const char* name;
  std::string entries;
  bool enabled;
};

// Direct clean-up is enough alone, while the personal switch counts only together with local
// validation. The text YES is not a boolean true.
TEST(PersonalTrashPolicyTest, FollowsTheBuildSwitches) {
  const PolicyCase cases[] = {
      {"none", "", false},
      {"direct clean-up", "<key>QuarvelDirectCleanupEnabled</key><true/>", true},
      {"direct clean-up as text", "<key>QuarvelDirectCleanupEnabled</key><string>YES</string>",
       false},
      {"personal without local build", "<key>QuarvelPersonalTrashEnabled</key><true/>", false},
      {"local build without personal", "<key>QuarvelLocalValidation</key><true/>", false},
      {"local build with personal",
       "<key>QuarvelLocalValidation</key><true/><key>QuarvelPersonalTrashEnabled</key><true/>",
       true},
  };
  for (const PolicyCase& item : cases) {
    EXPECT_EQ(PersonalTrashPolicy::enabled(info(item.entries).trashReviewSwitches()), item.enabled)
        << item.name;
  }
}

// Dropping any one of the three entries leaves no scope. The token must be a bare UUID: the braces
// that QUuid would accept are refused, while lower case is fine.
TEST(TrashDemoScopeTest, SandboxNeedsALocalBuildARootAndAUuidToken) {
  const std::string root = "<key>QuarvelTrashDemoRoot</key><string>/tmp/sandbox/</string>";
  const std::string token =
      "<key>QuarvelTrashDemoToken</key><string>eddbebe9-ef18-401a-8a26-ad6722bc44ba</string>";
  const std::string local = "<key>QuarvelLocalValidation</key><true/>";
  const PolicyCase cases[] = {
      {"complete", local + root + token, true},
      {"not a local build", root + token, false},
      {"no root", local + token, false},
      {"no token", local + root, false},
      {"token not a uuid",
       local + root + "<key>QuarvelTrashDemoToken</key><string>not-a-uuid</string>", false},
      {"token in braces",
       local + root +
           "<key>QuarvelTrashDemoToken</key><string>{EDDBEBE9-EF18-401A-8A26-AD6722BC44BA}</"
           "string>",
       false},
  };
  for (const PolicyCase& item : cases) {
    EXPECT_EQ(TrashDemoScope::configured(info(item.entries).trashReviewSwitches(), {}).has_value(),
              item.enabled)
        << item.name;
  }
  // The sandbox root is compared exactly as written, trailing slash included.
  const TrashReviewSwitches complete = info(local + root + token).trashReviewSwitches();
  EXPECT_TRUE(TrashDemoScope::selection("/tmp/sandbox/", complete, {}).has_value());
  EXPECT_FALSE(TrashDemoScope::selection("/tmp/sandbox", complete, {}).has_value());
  EXPECT_FALSE(TrashDemoScope::selection("/tmp/other", complete, {}).has_value());
  // With no root selected there is no scope, even though the switches are complete.
  EXPECT_FALSE(TrashDemoScope::selection(std::nullopt, complete, {}).has_value());
}

}  // namespace
}  // namespace quarvel
