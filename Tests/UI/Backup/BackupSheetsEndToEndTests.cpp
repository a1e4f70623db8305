// The two sheets over the real engine, in a home and on a "drive" of the
// test's own: a fake drive probe tells the two folders apart.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "QuarvelBackup/BackupEngine.h"
#include "QuarvelBackup/BackupRetirement.h"
#include "QuarvelTrash/TrashDemoEngine.h"
#include "Support/HangDeadline.h"
#include "Support/TemporaryFolder.h"
#include "UI/Backup/BackupSheetFakes.h"
#include "UI/Backup/BackupView.h"
#include "UI/Backup/PermanentRemovalView.h"

namespace quarvel {
namespace {

using testing::child;
using testing::labels;

// Uses lstat, so a symbolic link is identified as itself and not as what it points to. A path that
// cannot be read throws, which ends the test there instead of handing on an identity of zeros.
FileIdentity identityOf(const std::string& path) {
  const testing::UnguardedScope check("test check");
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) throw std::runtime_error("lstat failed: " + path);
  return FileIdentity::of(status);
}

// Opening the stream this way truncates, so a second call replaces the whole content; the clash in
// the test below is made like that.
void write(const std::string& path, const std::string& contents) {
  const testing::UnguardedScope setUp("test fixture");
  std::ofstream(path, std::ios::binary) << contents;
}

// A file that cannot be opened reads as an empty string, so comparing it with the expected text
// fails without a check of its own.
std::string read(const std::string& path) {
  const testing::UnguardedScope check("test check");
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class BackupSheetsEndToEndTest : public ::testing::Test {
 protected:
  // Lays out the originals as one folder with a file inside and one loose file, so folder rows and
  // file rows both pass through the sheets. The probe compares paths with the drive path stored
  // here.
  BackupSheetsEndToEndTest() {
    home.folder("Documents", 0700);
    home.folder("Documents/Informe", 0700);
    write(original("Informe/datos.csv"), "a,b\n1,2\n");
    write(original("notas.txt"), "primera versión\n");
    drive = elsewhere.folder("drive", 0700).native();
    context = LocationContext{home.path().native(), {}};
    if (const char* temporary = std::getenv("TMPDIR")) context.environment["TMPDIR"] = temporary;
  }

  std::string documents() const { return home.path().native() + "/Documents"; }
  std::string original(const std::string& name) const { return documents() + "/" + name; }

  // Identities are read from disk at the moment of the call, so a plan describes the entries as
  // they are then. Call it after the last change to the files, and again for a later sheet.
  TrashReviewPlan review(const std::vector<std::string>& folders,
                         const std::vector<std::string>& files) const {
    // The plan the window's review task would hand the sheets.
    const testing::UnguardedScope review("the review, made as its task makes it");
    const auto scope = TrashDemoScope::selection(documents(), switches, context);
    if (!scope) throw std::runtime_error("Documents is not a review scope");
    std::vector<FolderSize> folderRows;
    for (const auto& name : folders) folderRows.push_back({name, 0, identityOf(original(name))});
    std::vector<ImmediateFile> fileRows;
    for (const auto& name : files) fileRows.push_back({name, 0, identityOf(original(name))});
    auto plan =
        TrashDemoEngine::reviewSelection(*scope, identityOf(documents()), folderRows, fileRows, {});
    // A blocked entry would leave the plan smaller than the test asked for, and later checks would
    // fail far from the cause, so it stops here.
    if (!plan || !plan->blocked.empty()) throw std::runtime_error("the review refused an entry");
    return std::move(*plan);
  }

  // Sets no resolve, create, restore or load, the four calls that the fake sheet in
  // BackupViewTests.cpp replaces, so here the sheet works on the real folders.
  BackupView::Services backupServices() {
    BackupView::Services services;
    services.chooseFolder = world.chooser();
    services.reveal = world.revealer();
    services.probe = probe;
    services.switches = switches;
    services.context = context;
    services.settings = &world.settings;
    return services;
  }

  testing::TemporaryFolder home;
  testing::TemporaryFolder elsewhere;
  std::string drive;
  LocationContext context;
  const TrashReviewSwitches switches{.directCleanupEnabled = true};
  testing::SheetWorld world;
  // Decides by path prefix alone: a folder under the drive path is on VOLUME-B, any other on
  // VOLUME-A. The path is read at each call, because this initializer runs before the constructor
  // body fills it in; an empty prefix would match every folder.
  BackupVolumeProbe probe = [this](std::string_view folder) {
    const bool onDrive = std::string_view(folder).starts_with(drive);
    return std::expected<BackupVolume, BackupVolumeFailure>(
        onDrive ? BackupVolume{"VOLUME-B", "PARTITION-B", "disk0", false}
                : BackupVolume{"VOLUME-A", "PARTITION-A", "disk0", false});
  };
};

// One chain of three stages, each starting from what the last one left on disk: the backup folder
// feeds the restore, and the restored entries are what gets deleted.
TEST_F(BackupSheetsEndToEndTest, BackUpRestoreWithAClashThenDeleteWithBackup) {
  // The record is made with the same probe the sheets receive, so the drive saved here and the one
  // found during the run are described alike.
  auto record = testing::unguarded("the destination, saved as the panel's task saves it",
                                   [&] { return BackupDestinationRecord::make(drive, probe); });
  ASSERT_TRUE(record);
  ASSERT_TRUE(world.settings.settings().save(*record));

  // Back up the two picked entries.
  BackupView backup(review({"Informe"}, {"notas.txt"}), true, nullptr, backupServices());
  child<QCheckBox>(backup, "confirmBackup")->setChecked(true);
  child<QPushButton>(backup, "primaryAction")->click();
  // The click returns while the work goes on, so the event loop has to turn until the sheet is
  // idle. The message is checked before the result so that a failure prints its text.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !backup.busy(); }, quarvel::testing::hangMilliseconds));
  ASSERT_TRUE(backup.message().isEmpty()) << backup.message().toStdString();
  ASSERT_TRUE(backup.result());
  const std::string folder = *backup.result();
  EXPECT_EQ(std::filesystem::path(folder).parent_path(), drive);
  EXPECT_EQ(read(original("notas.txt")), "primera versión\n") << "originals stay";

  // The folder goes away, the file changes: restoring in place brings the
  // folder back under its name and the file beside the new one.
  testing::unguarded("the test's change", [&] { std::filesystem::remove_all(original("Informe")); });
  write(original("notas.txt"), "segunda versión\n");
  BackupView restore(std::nullopt, true, nullptr, backupServices());
  // Queues the answer for the next folder dialog, which the click below opens.
  world.folders.push_back(QString::fromStdString(folder));
  child<QPushButton>(restore, "chooseBackup")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !restore.reading(); }, 60000));
  ASSERT_TRUE(restore.target());
  // Nobody picked a target: it comes from the source folder recorded in the backup.
  EXPECT_EQ(restore.target()->root, documents());
  child<QPushButton>(restore, "primaryAction")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !restore.busy(); }, quarvel::testing::hangMilliseconds));
  ASSERT_TRUE(restore.message().isEmpty()) << restore.message().toStdString();
  const QStringList renamed = labels(restore, "recoveredName");
  // Informe came back under its own name and gets no row, so the single row belongs to the
  // clashing file. Its new name is compared only up to the variable part.
  ASSERT_EQ(renamed.size(), 1);
  EXPECT_TRUE(renamed[0].startsWith("notas.txt → notas (recovered-")) << renamed[0].toStdString();
  EXPECT_EQ(read(original("Informe/datos.csv")), "a,b\n1,2\n");
  EXPECT_EQ(read(original("notas.txt")), "segunda versión\n");
  EXPECT_EQ(labels(restore, "backupRetired").size(), 1);
  EXPECT_FALSE(testing::pathExists(folder)) << "a verified restore retires its backup";

  // Delete the restored folder and the newer file once a new backup of them
  // is verified.
  int attempts = 0;
  PermanentRemovalView::Services removal;
  removal.probe = probe;
  removal.settings = &world.settings;
  removal.reveal = world.revealer();
  // The plan is made anew because Informe was removed and restored and notas.txt rewritten since
  // the first one.
  PermanentRemovalView remove(
      review({"Informe"}, {"notas.txt"}), true, [&] { ++attempts; }, nullptr, removal);
  child<QCheckBox>(remove, "enableDeletion")->setChecked(true);
  child<QCheckBox>(remove, "confirmDeletion")->setChecked(true);
  child<QPushButton>(remove, "deleteWithBackup")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !remove.busy(); }, quarvel::testing::hangMilliseconds));
  ASSERT_TRUE(remove.message().isEmpty()) << remove.message().toStdString();
  ASSERT_TRUE(remove.result());
  // Two entries were deleted in one run, yet the callback counts one attempt.
  EXPECT_EQ(attempts, 1);
  EXPECT_EQ(labels(remove, "outcomeRow"),
            (QStringList{"Informe · Original deleted", "notas.txt · Original deleted"}));
  EXPECT_FALSE(testing::pathExists(original("Informe")));
  EXPECT_FALSE(testing::pathExists(original("notas.txt")));

  const std::string kept = remove.result()->backup;
  // Stays in force to the end of the test, covering the load and the check, which go to the disk
  // directly.
  const testing::UnguardedScope check("the test's check of the backup");
  const auto manifest = BackupEngine::load(kept);
  ASSERT_TRUE(manifest);
  const BackupCancellation cancellation;
  EXPECT_TRUE(BackupRetirement::check(kept, *manifest, cancellation)) << "the kept backup is whole";
  // The second text shows that this backup was taken from the current file and is not the first
  // one, which held the earlier text.
  EXPECT_EQ(read(kept + "/contents/notas.txt"), "segunda versión\n");
}

}  // namespace
}  // namespace quarvel
