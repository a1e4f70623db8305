/*
 * Checks the panel where the backup folder and the retention are set, driving the real widget
 * against the fixture's picker, drive and settings. A chosen folder goes from the picker to a
 * check that ends later, and then either replaces the stored destination or leaves it and shows a
 * message. Tests therefore wait until the view is no longer busy before they look at the result.
 * Those that need to see the panel during a check close the fixture's gate first and open it
 * afterwards. Results are compared in the labels, in the settings object and in the stored
 * preferences.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Support/TemporaryFolder.h"
#include "UI/Backup/BackupPreferencesView.h"
#include "UI/Backup/BackupRetentionView.h"
#include "UI/Backup/BackupSheetFixtures.h"
#include "UI/Pages/DisclosureGroup.h"
#include "UI/Shell/ModulePresentation.h"

namespace quarvel {
namespace {

using testing::BackupDriveFixture;

// Begins with a space because it is appended to the message of a volume issue.
const std::string kept = " The previous setting is kept.";
// The general refusal text. It is followed by a line break and a cause when the check found one.
const QString couldNotSave = QStringLiteral(
    "Could not save that destination. Check connection, an ext4, XFS or Btrfs partition of a "
    "physical drive, ownership enabled and your own folder without links or shared permissions. "
    "The previous setting is kept.");

// The fixture with a panel built on it. The view is a member of the derived struct, so it is
// destroyed before the settings and services it uses.
struct Panel : BackupDriveFixture {
  explicit Panel(bool english = true) {
    view = std::make_unique<BackupPreferencesView>(english, settings, nullptr, services());
  }
  ~Panel() {
    // A test that stopped early may have left the gate closed. It has to open before the wait, or
    // the check could not end and would still be running when the view goes.
    gate.open();
    (void)waitFor([this] { return !view->busy(); });
  }

  template <typename T = QWidget>
  T* find(const char* name) const {
    // Searches the whole tree below the view by object name and gives null when there is no such
    // widget of type T.
    return view->findChild<T*>(QString::fromUtf8(name));
  }
  QString label(const char* name) const {
    // A missing label reads as empty text, so a comparison fails instead of crashing the test.
    auto* found = find<QLabel>(name);
    return found != nullptr ? found->text() : QString();
  }
  bool shown(const char* name) const {
    auto* found = find(name);
    // isHidden instead of isVisible: most tests do not show the panel, and a child of a window
    // that is not shown is not visible whatever its own state.
    return found != nullptr && !found->isHidden();
  }
  // Picks a folder and waits for its check to end.
  void choose(const std::filesystem::path& folder) {
    // Sets the picker's answer first, then runs the view's own action. Not for tests that hold the
    // gate closed, as this waits for the check to end.
    picked = QString::fromStdString(folder.native());
    view->choose();
    ASSERT_TRUE(waitFor([this] { return !view->busy(); }));
  }
  // Reads the stored preference itself, which tells a value that was written from one merely held
  // in memory or given as a default.
  std::optional<std::string> stored(std::string_view key) const { return defaults->get(key); }

  std::unique_ptr<BackupPreferencesView> view;
};

TEST(BackupPreferencesViewTest, AFreshInstallOffersOnlyToSetAFolder) {
  const struct {
    bool english;
    const char* title;
    const char* disclosure;
    const char* unset;
    const char* choose;
    const char* retention;
  } cases[] = {
      {true, "Cleanup and backups", "Optional backup · configure destination",
       "No backup configured · Trash available", "Set backup folder…",
       "Retention for new backups: 90 days"},
      {false, "Limpieza y respaldos", "Respaldo opcional · configurar destino",
       "Sin respaldo configurado · Papelera disponible", "Configurar carpeta…",
       "Retención para nuevos respaldos: 90 días"},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.english ? "English" : "Spanish");
    Panel panel(item.english);
    EXPECT_EQ(panel.label("title"), QString::fromUtf8(item.title));
    auto* group = panel.find<DisclosureGroup>("optionalBackup");
    ASSERT_NE(group, nullptr);
    // The group starts closed. It is opened below before its contents are looked at.
    EXPECT_FALSE(group->isOpen());
    EXPECT_EQ(group->header()->text(), QString::fromUtf8(item.disclosure));
    group->setOpen(true);
    EXPECT_TRUE(panel.shown("noDestination"));
    // Looked up inside the notice, so that another label named "text" elsewhere in the panel
    // cannot be taken for it.
    EXPECT_EQ(panel.view->findChild<QWidget*>("noDestination")
                  ->findChild<QLabel*>(QStringLiteral("text"))
                  ->text(),
              QString::fromUtf8(item.unset));
    EXPECT_FALSE(panel.shown("destinationPath"));
    EXPECT_EQ(panel.find<QPushButton>("chooseFolder")->text(), QString::fromUtf8(item.choose));
    EXPECT_FALSE(panel.shown("clearSetting"));
    // Without a destination there is nothing to review, so the button is disabled.
    EXPECT_FALSE(panel.find<QPushButton>("reviewExpired")->isEnabled());
    auto* days = panel.find<QSpinBox>("retentionDays");
    EXPECT_EQ(days->value(), 90);
    // The text of a spin box includes its prefix and suffix, so this compares the full sentence
    // around the number.
    EXPECT_EQ(days->text(), QString::fromUtf8(item.retention));
    EXPECT_FALSE(panel.shown("progress"));
    EXPECT_FALSE(panel.shown("message"));
    // Building and opening the panel must not bring up the folder picker by itself.
    EXPECT_EQ(panel.pickerRuns, 0);
  }
}

TEST(BackupPreferencesViewTest, TheRetentionStepsBy30WithinItsBoundsAndIsStoredAtOnce) {
  Panel panel;
  auto* days = panel.find<QSpinBox>("retentionDays");
  // At the lower bound a step down does nothing and stores nothing.
  days->stepDown();
  EXPECT_EQ(days->value(), 90);
  // The 90 days are a default and not a stored value, so the key is still absent.
  EXPECT_EQ(panel.stored(BackupSettings::retentionKey), std::nullopt);
  days->stepUp();
  EXPECT_EQ(panel.settings.retentionDays(), 120);
  EXPECT_EQ(panel.stored(BackupSettings::retentionKey), "120");
  // The upper bound is accepted although it is no multiple of 30 away from 90: the step applies to
  // the arrows, not to values that are set.
  days->setValue(3650);
  EXPECT_EQ(panel.stored(BackupSettings::retentionKey), "3650");
  // A step up from the bound and a value beyond it both end at 3650, and the stored value stays
  // the same.
  days->stepUp();
  days->setValue(5000);
  EXPECT_EQ(days->value(), 3650);
  EXPECT_EQ(panel.settings.retentionDays(), 3650);
  EXPECT_EQ(panel.stored(BackupSettings::retentionKey), "3650");
  // Settings changed elsewhere are shown.
  panel.settings.settings().setRetentionDays(400);
  // 400 is not rounded to a step. The step down below starts from it and gives 370.
  EXPECT_EQ(days->value(), 400);
  days->stepDown();
  EXPECT_EQ(panel.stored(BackupSettings::retentionKey), "370");
}

TEST(BackupPreferencesViewTest, AValidFolderIsSavedAndThenOffersChangeAndClear) {
  const struct {
    bool english;
    const char* saved;
    const char* change;
    const char* clear;
  } cases[] = {
      {true, "Folder saved. It will be used for future backups.", "Change folder…",
       "Clear setting"},
      {false, "Carpeta guardada. Se usará en los siguientes respaldos.", "Cambiar carpeta…",
       "Quitar configuración"},
  };
  // Starts from an empty panel in each language, so the change of the button from setting to
  // changing the folder is seen in both.
  for (const auto& item : cases) {
    SCOPED_TRACE(item.english ? "English" : "Spanish");
    Panel panel(item.english);
    const auto folder = panel.drive.folder("Respaldos", 0700);
    panel.choose(folder);
    EXPECT_EQ(panel.pickerRuns, 1);
    ASSERT_TRUE(panel.settings.destination().has_value());
    // The saved destination holds more than the path: also the volume the fixture reports for the
    // drive and the inode of the folder, compared below with what stat returns.
    EXPECT_EQ(panel.settings.destination()->lastPath, folder.native());
    EXPECT_EQ(panel.settings.destination()->volume.volume, "VOLUME-B");
    struct stat status {};
    ASSERT_EQ(testing::unguarded("the test's check", [&] { return ::stat(folder.c_str(), &status); }),
              0);
    EXPECT_EQ(panel.settings.destination()->inode, status.st_ino);
    // The destination is in the preferences as well, not just in the settings object.
    EXPECT_TRUE(panel.stored(BackupSettings::destinationKey).has_value());
    EXPECT_EQ(panel.label("message"), QString::fromUtf8(item.saved));
    EXPECT_EQ(panel.label("destinationPath"), QString::fromStdString(folder.native()));
    EXPECT_TRUE(panel.shown("destinationCaption"));
    EXPECT_FALSE(panel.shown("noDestination"));
    EXPECT_EQ(panel.find<QPushButton>("chooseFolder")->text(), QString::fromUtf8(item.change));
    EXPECT_TRUE(panel.shown("clearSetting"));
    EXPECT_EQ(panel.find<QPushButton>("clearSetting")->text(), QString::fromUtf8(item.clear));
    EXPECT_TRUE(panel.find<QPushButton>("reviewExpired")->isEnabled());
  }
}

// A refusal keeps the previous setting, and names below the panel's text the
// cause the check found, in the panel's language.
TEST(BackupPreferencesViewTest, ARefusedFolderKeepsThePreviousSettingAndNamesTheCause) {
  // Joins the general text and the cause with a line break, as the message label shows them.
  const auto refused = [](const char* cause) {
    return couldNotSave + QStringLiteral("\n") + QString::fromUtf8(cause);
  };
  // `prepare` makes the folder to be refused and may change the fixture. `probe` is the failure
  // the volume check is to give; without a value the check is left to succeed and the refusal
  // comes from the folder itself.
  struct Case {
    const char* name;
    std::function<std::filesystem::path(Panel&)> prepare;
    std::optional<BackupVolumeFailure> probe;
    bool english;
    QString message;
  };
  // Two forms of message appear. An unsupported format or a read-only drive brings its own text;
  // the others use the general text with a cause. For a volume that could not be identified, the
  // cause depends on the folder: if it does not exist, that is named instead of the drive.
  const Case cases[] = {
      {"an exFAT drive", [](Panel& panel) { return panel.drive.folder("usb", 0700); },
       BackupVolumeFailure(BackupVolumeIssue::unsupportedFormat("exfat")), true,
       QString::fromStdString(BackupVolumeIssue::unsupportedFormat("exfat").message(true) + kept)},
      {"an exFAT drive, in Spanish", [](Panel& panel) { return panel.drive.folder("usb", 0700); },
       BackupVolumeFailure(BackupVolumeIssue::unsupportedFormat("exfat")), false,
       QString::fromStdString(BackupVolumeIssue::unsupportedFormat("exfat").message(false) +
                              " La configuración anterior se conserva.")},
      {"a read-only drive", [](Panel& panel) { return panel.drive.folder("usb", 0700); },
       BackupVolumeFailure(BackupVolumeIssue::readOnly()), true,
       QString::fromStdString(BackupVolumeIssue::readOnly().message(true) + kept)},
      {"a drive that could not be identified",
       [](Panel& panel) { return panel.drive.folder("usb", 0700); },
       BackupVolumeFailure(BackupError::volume), true,
       refused("Cause: its drive is not a partition of a physical disk (for example a loop "
               "device, RAID or a virtual disk), or it could not be identified.")},
      {"a folder that is gone, or on a drive not connected",
       [](Panel& panel) { return panel.drive / "unplugged/Respaldos"; },
       BackupVolumeFailure(BackupError::volume), true,
       refused("Cause: the folder does not exist, or its drive is not connected.")},
      {"a folder that is gone, in Spanish",
       [](Panel& panel) { return panel.drive / "unplugged/Respaldos"; },
       BackupVolumeFailure(BackupError::volume), false,
       QStringLiteral("No se pudo guardar ese destino. Comprueba conexión, una partición ext4, "
                      "XFS o Btrfs de una unidad física, permisos activos y una carpeta propia "
                      "sin enlaces o permisos compartidos. La configuración anterior se "
                      "conserva.\nCausa: la carpeta no existe o su unidad no está conectada.")},
      {"a folder on the home's drive",
       [](Panel& panel) {
         // Gives the home the same partition as the backup drive, so that the folder is refused
         // for being on the home's drive and for nothing else.
         panel.homeDrive.partition = "PARTITION-B";
         return panel.drive.folder("home-drive", 0700);
       },
       std::nullopt, true,
       refused("Cause: the folder is on the same drive as your home folder; a backup there "
               "would be lost with it.")},
      {"a folder others of the group may write to",
       [](Panel& panel) { return panel.drive.folder("shared", 0770); }, std::nullopt, true,
       refused("Cause: other users may write in the folder (group or everyone).")},
      {"a folder anyone may write to",
       [](Panel& panel) { return panel.drive.folder("open", 0777); }, std::nullopt, true,
       refused("Cause: other users may write in the folder (group or everyone).")},
      {"a link to a good folder",
       [](Panel& panel) {
         // The target would be accepted if it were picked directly; going through the link is the
         // one reason to refuse.
         panel.drive.folder("real", 0700);
         return panel.drive.link(panel.drive.path().native() + "/real", "alias");
       },
       std::nullopt, true,
       refused("Cause: its path goes through a symbolic link. Choose the folder itself.")},
      {"a folder of another user",
       [](Panel& panel) {
         // The folder is made with good permissions before its owner is changed, so ownership is
         // all that is wrong. If the change fails, the failure is reported here instead of showing
         // up as a confusing message.
         const auto folder = panel.drive.folder("other", 0700);
         if (::chown(folder.c_str(), 65534, 65534) != 0) {
           ADD_FAILURE() << "chown needs root (CI runs as root)";
         }
         return folder;
       },
       std::nullopt, true, refused("Cause: the folder belongs to another user.")},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    Panel panel(item.english);
    // A good folder is saved first, so there is a previous setting to keep.
    panel.choose(panel.drive.folder("before", 0700));
    const auto before = panel.settings.destination();
    ASSERT_TRUE(before.has_value());
    const auto storedBefore = panel.stored(BackupSettings::destinationKey);

    const auto folder = item.prepare(panel);
    // Set after the first folder has been saved; any earlier, and that folder would be refused
    // too.
    panel.failWith(item.probe);
    panel.choose(folder);
    EXPECT_EQ(panel.label("message"), item.message);
    // The destination must be unchanged in the settings, in the preferences and in the path on
    // display.
    EXPECT_EQ(panel.settings.destination(), before);
    EXPECT_EQ(panel.stored(BackupSettings::destinationKey), storedBefore);
    EXPECT_EQ(panel.label("destinationPath"), QString::fromStdString(before->lastPath));
  }
}

TEST(BackupPreferencesViewTest, ACancelledPickerChangesNothing) {
  Panel panel;
  panel.choose(panel.drive.folder("before", 0700));
  const QString message = panel.label("message");
  // A picker without an answer stands for a cancelled one. The view is called directly because the
  // `choose` helper would set an answer again.
  panel.picked.reset();
  panel.view->choose();
  // No wait is needed: a cancelled picker starts no check.
  EXPECT_FALSE(panel.view->busy());
  EXPECT_EQ(panel.pickerRuns, 2);
  // The message of the earlier save stays, as cancelling reports nothing of its own.
  EXPECT_EQ(panel.label("message"), message);
  EXPECT_TRUE(panel.settings.destination().has_value());
}

TEST(BackupPreferencesViewTest, ClearingForgetsOnlyTheDestination) {
  Panel panel;
  panel.choose(panel.drive.path());
  // A retention other than the default shows that clearing the destination does not reset it to
  // 90.
  panel.find<QSpinBox>("retentionDays")->setValue(180);
  // At 400 days the backup is well past the 180 set above, so even an expired backup must survive
  // the clearing.
  const std::string backup = panel.addBackup(panel.now - std::chrono::hours(24 * 400));
  const auto storedDays = panel.stored(BackupSettings::retentionKey);

  panel.find<QPushButton>("clearSetting")->click();
  EXPECT_EQ(panel.settings.destination(), std::nullopt);
  EXPECT_EQ(panel.stored(BackupSettings::destinationKey), std::nullopt);
  EXPECT_EQ(panel.label("message"),
            QStringLiteral("Setting cleared. Your backups were not deleted."));
  // The manifest on disk is looked at, because the message alone would not prove that the backup
  // is still there.
  EXPECT_TRUE(testing::pathExists(backup + "/MANIFEST.json"));
  EXPECT_EQ(panel.settings.retentionDays(), 180);
  EXPECT_EQ(panel.stored(BackupSettings::retentionKey), storedDays);
  EXPECT_TRUE(panel.shown("noDestination"));
  EXPECT_EQ(panel.find<QPushButton>("chooseFolder")->text(), QStringLiteral("Set backup folder…"));
  EXPECT_FALSE(panel.shown("clearSetting"));
  EXPECT_FALSE(panel.find<QPushButton>("reviewExpired")->isEnabled());
}

TEST(BackupPreferencesViewTest, WhileAFolderIsCheckedItsControlsWaitButTheRetentionDoesNot) {
  Panel panel;
  // Holds the check back, so that the panel can be looked at while it is busy. The view is called
  // directly below, since the helper would wait for an end that cannot come yet.
  panel.gate.close();
  panel.picked = QString::fromStdString(panel.drive.path().native());
  panel.view->choose();
  EXPECT_TRUE(panel.view->busy());
  EXPECT_TRUE(panel.shown("progress"));
  EXPECT_FALSE(panel.find<QPushButton>("chooseFolder")->isEnabled());
  EXPECT_FALSE(panel.find<QPushButton>("reviewExpired")->isEnabled());
  // The retention does not depend on the folder being checked, so it stays usable.
  EXPECT_TRUE(panel.find<QSpinBox>("retentionDays")->isEnabled());
  panel.gate.open();
  ASSERT_TRUE(BackupDriveFixture::waitFor([&] { return !panel.view->busy(); }));
  EXPECT_FALSE(panel.shown("progress"));
  EXPECT_TRUE(panel.find<QPushButton>("chooseFolder")->isEnabled());
}

// A host that hands out a presentation recording the busy calls.
struct Host {
  explicit Host(Panel& panel) : view(panel.view.get()) {
    // The first callback takes requests to go to a page and ignores them; the second records each
    // busy report in order.
    ModulePresentation::install(widget,
                                {[](ModulePage) {}, [this](bool busy) { calls.push_back(busy); }});
    auto* layout = new QVBoxLayout(&widget);
    panel.view->setParent(&widget);
    layout->addWidget(panel.view.get());
    widget.resize(900, 700);
  }
  // The panel belongs to the test, not to the host.
  ~Host() { view->setParent(nullptr); }
  // Owned by the Panel, not by `widget`. Still a child when `widget` is destroyed, it would be
  // deleted by Qt and then again by the Panel's unique_ptr. The Host must therefore also be
  // declared after the Panel and go first.
  BackupPreferencesView* view;
  QWidget widget;
  std::vector<bool> calls;
};

TEST(BackupPreferencesViewTest, InAHostItFillsThePageAndReportsBusyOnlyOnChanges) {
  Panel panel;
  Host host(panel);
  host.widget.show();
  // Being shown is not a change of the busy state, so nothing is reported yet.
  EXPECT_TRUE(host.calls.empty());
  // The layout gives the panel its width while events are handled, hence the wait. The host is 900
  // wide, more than the panel takes on its own.
  EXPECT_TRUE(BackupDriveFixture::waitFor(
      [&] { return panel.view->width() > BackupPreferencesView::standaloneWidth; }));

  // Checking a folder.
  panel.choose(panel.drive.path());
  EXPECT_EQ(host.calls, (std::vector<bool>{true, false}));

  // The expired-backups sheet.
  host.calls.clear();
  panel.find<QPushButton>("reviewExpired")->click();
  BackupRetentionView* sheet = panel.view->retentionSheet();
  ASSERT_NE(sheet, nullptr);
  // The open sheet counts as busy for the host. The sheet's own work, waited for below, must add
  // no report: the list holds one pair after it is closed.
  EXPECT_EQ(host.calls, std::vector<bool>{true});
  ASSERT_TRUE(BackupDriveFixture::waitFor([&] { return !sheet->busy(); }));
  sheet->reject();
  EXPECT_EQ(host.calls, (std::vector<bool>{true, false}));
  EXPECT_EQ(panel.view->retentionSheet(), nullptr);

  // Leaving while a folder is checked frees the host at once.
  host.calls.clear();
  panel.gate.close();
  panel.view->choose();
  EXPECT_EQ(host.calls, std::vector<bool>{true});
  host.widget.hide();
  // The host is told it is free although the gate is still closed and the check has not ended.
  EXPECT_EQ(host.calls, (std::vector<bool>{true, false}));
  panel.gate.open();
  // The check has to end before the test does, while the host and the panel still exist.
  ASSERT_TRUE(BackupDriveFixture::waitFor([&] { return !panel.view->busy(); }));
}

TEST(BackupPreferencesViewTest, OutsideAHostItIs590WideAndReportsNothing) {
  Panel panel;
  panel.view->show();
  EXPECT_EQ(panel.view->width(), 590);
  panel.choose(panel.drive.path());
  // The message shown after the save must not make the panel wider.
  EXPECT_EQ(panel.view->width(), 590);
  EXPECT_FALSE(panel.view->busy());
}

TEST(BackupPreferencesViewTest, ReviewExpiredBackupsOpensTheSheetOnTheSharedSettingsInItsLanguage) {
  // Spanish, because English is the default of the helper: a sheet that ignored the panel's
  // language could pass unnoticed in English.
  Panel panel(false);
  panel.choose(panel.drive.path());
  // 400 days old against the default retention of 90, so this one backup is expired.
  panel.addBackup(panel.now - std::chrono::hours(24 * 400));
  panel.find<QPushButton>("reviewExpired")->click();
  BackupRetentionView* sheet = panel.view->retentionSheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_FALSE(sheet->english());
  // The sheet fills its report after it has opened; until then there is no value to read.
  ASSERT_TRUE(BackupDriveFixture::waitFor([&] { return sheet->report().has_value(); }));
  // Finding the backup shows that the sheet works on the destination chosen in the panel.
  EXPECT_EQ(sheet->report()->expired.size(), 1u);
  sheet->reject();
}

}  // namespace
}  // namespace quarvel
