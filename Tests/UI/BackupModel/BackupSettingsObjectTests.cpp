/*
 * Checks that changes to the backup settings raise the matching Qt signals, and that the shared
 * object reads its values from the app's preference file.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "Platform/SettingsPreferenceStore.h"
#include "QuarvelCore/InMemoryPreferenceStore.h"
#include "Support/TemporaryFolder.h"
#include "UI/Backup/BackupSettingsObject.h"

namespace quarvel {
namespace {

TEST(BackupSettingsObjectTest, ChangesReachTheirSignals) {
  BackupSettingsObject object(std::make_shared<InMemoryPreferenceStore>());
  int destination = 0;
  int retention = 0;
  QObject::connect(&object, &BackupSettingsObject::destinationChanged, [&] { ++destination; });
  QObject::connect(&object, &BackupSettingsObject::retentionDaysChanged, [&] { ++retention; });
  const BackupDestinationRecord record{"/srv/r", "/srv/r", {"V", "P", "sdb", true}, 7};
  ASSERT_TRUE(object.settings().save(record));
  object.settings().setRetentionDays(120);
  object.settings().clearDestination();
  // Saving the destination and clearing it each raise destinationChanged, hence 2; the one
  // retention change raises only its own signal.
  EXPECT_EQ(destination, 2);
  EXPECT_EQ(retention, 1);
  EXPECT_EQ(object.retentionDays(), 120);
}

TEST(BackupSettingsObjectTest, TheSharedSettingsReadTheAppPreferenceFile) {
  const testing::TemporaryFolder config;
  ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
  // Written after the variable is set and before this test first calls shared(), so that the path
  // resolves under the temporary folder and the value is there to be read.
  SettingsPreferenceStore(SettingsPreferenceStore::defaultFilePath())
      .set(BackupSettings::retentionKey, "365");
  BackupSettingsObject& shared = BackupSettingsObject::shared();
  EXPECT_EQ(&shared, &BackupSettingsObject::shared());
  EXPECT_EQ(shared.retentionDays(), 365);
  ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace quarvel
