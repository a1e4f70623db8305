/*
 * Builds sheets through DashboardFeatures::makeSheet and checks that each panel yields the right
 * dialog type, mode, title and size. One reviewed plan travels inside the panels as std::any, and
 * the services set on the features beforehand share the settings of one SheetWorld. The sheets are
 * kept in unique_ptr because they are made without a parent.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>

#include <memory>

#include "UI/Backup/BackupSheetFakes.h"
#include "UI/Backup/BackupView.h"
#include "UI/Backup/PermanentRemovalView.h"
#include "UI/Shell/DashboardPanel.h"
#include "UI/Window/DashboardFeatures.h"

namespace quarvel {
namespace {

using testing::labels;

// The window's door builds the backup sheets from their panels, with the
// services it was given.
TEST(BackupSheetsWindowTest, ThePanelsOfTheBackupSheetsBuildThem) {
  testing::SheetWorld world;
  DashboardFeatures features;
  features.backupViewServices().settings = &world.settings;
  features.backupViewServices().switches = TrashReviewSwitches{};
  features.removalServices().settings = &world.settings;
  const TrashReviewPlan plan = testing::reviewedPlan({testing::readyItem("Fotos")});
  // The panels take a Qt identifier, so the plan's own is converted through its text form and both
  // name the same review.
  const QUuid id = QUuid::fromString(QString::fromStdString(plan.id.toString()));

  // No identifier means restore mode, and the false after it selects Spanish, hence the Spanish
  // title below.
  std::unique_ptr<QDialog> restore(
      features.makeSheet(DashboardPanel::backup(std::nullopt), false, {}, nullptr));
  auto* restoreSheet = qobject_cast<BackupView*>(restore.get());
  ASSERT_NE(restoreSheet, nullptr);
  EXPECT_TRUE(restoreSheet->restoreMode());
  EXPECT_EQ(labels(*restoreSheet, "sheetTitle"), QStringList{"Restaurar respaldo"});
  EXPECT_EQ(restore->size(), QSize(660, 620));

  std::unique_ptr<QDialog> backup(
      features.makeSheet(DashboardPanel::backup(id, std::any(plan)), true, {}, nullptr));
  auto* backupSheet = qobject_cast<BackupView*>(backup.get());
  ASSERT_NE(backupSheet, nullptr);
  EXPECT_FALSE(backupSheet->restoreMode());
  // The row can only come from the plan unpacked out of the panel.
  EXPECT_EQ(labels(*backupSheet, "readyItem"), QStringList{"Fotos"});

  // A backup of a selection never turns into a restore.
  EXPECT_EQ(features.makeSheet(DashboardPanel::backup(id, {}), true, {}, nullptr), nullptr);

  int attempts = 0;
  std::unique_ptr<QDialog> removal(features.makeSheet(
      DashboardPanel::permanent(id, QStringLiteral("/home/ana/Documents"), std::any(plan)), true,
      [&] { ++attempts; }, nullptr));
  auto* removalSheet = qobject_cast<PermanentRemovalView*>(removal.get());
  ASSERT_NE(removalSheet, nullptr);
  EXPECT_EQ(labels(*removalSheet, "sheetTitle"), QStringList{"Delete with backup"});
  EXPECT_EQ(removal->size(), QSize(660, 620));
}

}  // namespace
}  // namespace quarvel
