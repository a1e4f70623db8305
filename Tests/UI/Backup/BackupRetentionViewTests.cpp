/*
 * Drives the expired-backups sheet by its widgets against backup folders in a temporary drive,
 * then compares the texts shown with what is left on disk. A Sheet carries the drive, a clock the
 * test can move and a probe it can hold or fail; where a destination is wanted, configure() and
 * the backups come before the view is built, because building it starts the scan. Scan, recovery
 * and removal end later, so tests wait with settle() before they read labels and buttons by object
 * name. Deleting goes through an approval alert, which several tests change the world behind
 * before they answer it.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "QuarvelBackup/BackupEngine.h"
#include "QuarvelCore/Uuid.h"
#include "Support/TemporaryFolder.h"
#include "UI/Backup/BackupRetentionView.h"
#include "UI/Backup/BackupSheetFixtures.h"
#include "UI/RevealClick.h"
#include "UI/StalledReveal.h"

namespace quarvel {
namespace {

using namespace std::chrono_literals;
using testing::BackupDriveFixture;

using testing::day;

struct Sheet : BackupDriveFixture {
  // Opens the sheet, which scans at once.
  void open(bool english = true) {
    // The services hold lambdas that read this fixture, so a later change of `now` or of the
    // probe's failure reaches a sheet that is already open.
    view = std::make_unique<BackupRetentionView>(english, nullptr, services());
    view->show();
  }
  ~Sheet() {
    // The gate opens before the wait: a probe still held there would keep the sheet busy until the
    // deadline. The base destructor opens it too, but by then the view is gone.
    gate.open();
    if (view) (void)waitFor([this] { return !view->busy(); });
  }
  // Turns an absolute path into one `drive.file` accepts, by cutting the drive's path and the
  // slash after it: with the drive at "/tmp/d", "/tmp/d/x" gives "x". The path must lie inside the
  // drive, as nothing checks the prefix.
  std::string relative(const std::string& inDrive) const {
    return inDrive.substr(drive.path().native().size() + 1);
  }
  // False means the deadline passed with the sheet still busy, so callers assert it before they
  // look at results.
  bool settle() {
    return waitFor([this] { return !view->busy(); });
  }

  QStringList texts(const char* name) const {
    // A rebuilt list deletes its old rows later. Without this flush their labels would still be
    // found and counted beside the new ones.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList found;
    for (auto* label : view->findChildren<QLabel*>(QString::fromUtf8(name))) {
      found << label->text();
    }
    return found;
  }
  // Empty both when no label has the name and when several do, so a match with a real text also
  // proves that it is shown once. Comparing with an empty QString cannot tell those two cases
  // apart; use texts() for that.
  QString text(const char* name) const {
    const QStringList found = texts(name);
    return found.size() == 1 ? found.front() : QString();
  }
  // Where rows repeat a name this gives the first match, and null when there is none.
  QPushButton* button(const char* name) const {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return view->findChild<QPushButton*>(QString::fromUtf8(name));
  }
  // Opens the alert of the first listed backup.
  QMessageBox* reviewFirst() {
    QPushButton* review = button("reviewRemoval");
    if (review == nullptr) return nullptr;
    review->click();
    // click() runs the handler before it returns, so the alert can be read right here. This relies
    // on the sheet opening it without waiting for the answer.
    return view->approvalAlert();
  }
  QPushButton* alertButton(QMessageBox* alert, const char* name) const {
    return alert->findChild<QPushButton*>(QString::fromUtf8(name));
  }

  // Declared in the derived struct, so it is destroyed before the settings, probe and clock of the
  // base that its services point to. Tests that need altered services fill it themselves instead
  // of calling open().
  std::unique_ptr<BackupRetentionView> view;
};

TEST(BackupRetentionViewTest, WithoutADestinationNothingIsScanned) {
  const struct {
    bool english;
    const char* message;
  } cases[] = {
      {true, "Configure and connect the backup drive in Settings."},
      {false, "Configura y conecta la unidad de respaldo desde Ajustes."},
  };
  for (const auto& item : cases) {
    // configure() is left out on purpose: with no saved destination, even the probe made while
    // saving one is absent, which is why the count below is 0 and not 1.
    Sheet sheet;
    sheet.open(item.english);
    EXPECT_FALSE(sheet.view->busy());
    EXPECT_EQ(sheet.text("message"), QString::fromUtf8(item.message));
    EXPECT_TRUE(sheet.texts("summary").isEmpty());
    // Refresh takes the same path as opening: it must not start a task, so busy() is already false
    // straight after the click.
    sheet.button("refresh")->click();
    EXPECT_FALSE(sheet.view->busy());
    EXPECT_EQ(sheet.text("message"), QString::fromUtf8(item.message));
    EXPECT_EQ(sheet.probeCount(), 0);
    EXPECT_EQ(sheet.view->size(), QSize(660, 540));
  }
}

TEST(BackupRetentionViewTest, TheListShowsTheSummaryTheNotesAndEachExpiredBackup) {
  struct Case {
    const char* name;
    std::function<void(Sheet&)> fill;
    QString summary;
    bool limited;
    bool empty;
    int rows;
  };
  const Case cases[] = {
      {"two expired, one current and a stray folder",
       [](Sheet& sheet) {
         // With 90 days of retention this copy expired 310 days ago and the next one 10 days ago,
         // while the third has 80 days left. That gives three reviewed and two rows; the stray
         // folder is the one skipped.
         sheet.addBackup(sheet.now - 400 * day, 90, false, "/home/ana/Fotos");
         sheet.addBackup(sheet.now - 100 * day, 90, false, "/home/ana/Documentos");
         sheet.addBackup(sheet.now - 10 * day);
         sheet.drive.folder("otra cosa", 0700);
       },
       QStringLiteral("Complete copies reviewed: 3 · Skipped: 1"), false, false, 2},
      {"nothing expired", [](Sheet& sheet) { sheet.addBackup(sheet.now - 10 * day); },
       QStringLiteral("Complete copies reviewed: 1 · Skipped: 0"), false, true, 0},
      {"more entries than one scan examines",
       [](Sheet& sheet) {
         // One folder beyond what a scan examines: 1000 are counted as skipped, and the last one
         // is what turns the limited note on.
         for (int index = 0; index < 1001; ++index) {
           sheet.drive.folder("carpeta-" + std::to_string(index), 0700);
         }
       },
       QStringLiteral("Complete copies reviewed: 0 · Skipped: 1000"), true, true, 0},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    Sheet sheet;
    sheet.configure();
    item.fill(sheet);
    sheet.open();
    // Read before settle() runs the event loop, so the sheet has to be busy from the moment it
    // opens.
    EXPECT_TRUE(sheet.view->busy());
    ASSERT_TRUE(sheet.settle());
    EXPECT_EQ(sheet.text("summary"), item.summary);
    EXPECT_EQ(sheet.text("limitedNote"),
              item.limited
                  ? QStringLiteral("Limited scan. Other backups may not have been reviewed.")
                  : QString());
    EXPECT_EQ(sheet.text("emptyNote"),
              item.empty ? QStringLiteral("No expired backups among those reviewed.") : QString());
    EXPECT_EQ(sheet.texts("source").size(), item.rows);
    EXPECT_EQ(sheet.text("message"), QString());

    // No line of the list touches the frame drawn around it.
    auto* list = sheet.view->findChild<QScrollArea*>(QStringLiteral("expiredList"));
    ASSERT_NE(list, nullptr);
    // The new size reaches the labels through posted layout events, so they are sent before
    // positions are measured.
    sheet.view->resize(720, 700);
    QCoreApplication::sendPostedEvents();
    for (const QLabel* label : list->widget()->findChildren<QLabel*>()) {
      if (!label->isVisibleTo(list)) continue;
      // Positions are taken in the list's own coordinates, where the frame starts at 0: a frame 1
      // pixel wide asks for x of at least 5.
      EXPECT_GE(label->mapTo(list, QPoint(0, 0)).x(), list->frameWidth() + 4)
          << label->text().toStdString();
    }
  }
}

// A backup a retirement set aside and a crash left there: whole, or with
// its one file already deleted.
std::string retire(Sheet& sheet, const std::string& backup, bool deletionBegun) {
  // The backup must have been added as removable. Otherwise there is no such file, remove() just
  // returns false, and the folder would pass for a whole one.
  if (deletionBegun) std::filesystem::remove(backup + "/contents/a.txt");
  const std::string retired =
      (sheet.drive / (".Quarvel-Backup-retired-" + Uuid::unique().toString())).native();
  // The manifest moves along unchanged and still holds the id that the old folder name was built
  // from, so a whole backup can get its name back.
  std::filesystem::rename(backup, retired);
  return retired;
}

TEST(BackupRetentionViewTest, AfterTheScanRetiredFoldersAreRecoveredOrShownAsInterrupted) {
  const struct {
    bool english;
    QString title;
    QString note;
    QString show;
    QString progress;
  } cases[] = {
      {true, QStringLiteral("Interrupted backup removal"),
       QStringLiteral("Its deletion had begun, or its contents no longer match its manifest. This "
                      "hidden folder is kept and the app never removes it: inspect it and decide "
                      "yourself."),
       QStringLiteral("Show in file manager"),
       QStringLiteral("Checking interrupted backup removals: 0 of 2")},
      {false, QStringLiteral("Retirada de respaldo interrumpida"),
       QStringLiteral("Su eliminación ya había empezado, o su contenido ya no coincide con su "
                      "manifiesto. Esta carpeta oculta se conserva y la app nunca la elimina: "
                      "revísala y decide tú."),
       QStringLiteral("Mostrar en el gestor de archivos"),
       QStringLiteral("Comprobando retiradas de respaldo interrumpidas: 0 de 2")},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.english ? "English" : "Spanish");
    Sheet sheet;
    sheet.configure();
    const std::string whole = sheet.addBackup(sheet.now - 400 * day, 90, true, "/home/ana/Fotos");
    retire(sheet, whole, false);
    const std::string partial =
        retire(sheet, sheet.addBackup(sheet.now - 400 * day, 90, true), true);
    std::vector<std::string> revealed;
    auto services = sheet.services();
    services.reveal = [&revealed](const std::string& path) {
      revealed.push_back(path);
      return true;
    };
    // Built here rather than with open(), which would pass the fixture's services without this
    // recorder.
    sheet.view = std::make_unique<BackupRetentionView>(item.english, nullptr, services);
    sheet.view->show();
    // The scan's report first, then the recovery with its own progress line.
    ASSERT_TRUE(sheet.waitFor([&] { return sheet.view->recovering() || !sheet.view->busy(); }));
    // Recovery may begin and end before the wait above looks again, so its progress is checked
    // when it is caught and not required.
    if (sheet.view->recovering()) {
      EXPECT_TRUE(sheet.view->busy());
      // "… 0 of 2", "… 1 of 2" or "… 2 of 2", as far as it got.
      const QString progress = sheet.text("recoveryProgress");
      // Cutting 8 characters removes ": 0 of 2" and the last 5 are " of 2", so the current number
      // is left free. The Spanish text has the same lengths.
      EXPECT_TRUE(progress.startsWith(item.progress.chopped(8)) &&
                  progress.endsWith(item.progress.right(5)))
          << progress.toStdString();
    }
    ASSERT_TRUE(sheet.settle());
    EXPECT_FALSE(sheet.view->recovering());

    // The whole one is its backup again, under its own name.
    ASSERT_EQ(sheet.view->report()->expired.size(), 1u);
    EXPECT_EQ(sheet.view->report()->expired[0].url, whole);
    EXPECT_TRUE(testing::pathExists(whole));
    EXPECT_EQ(sheet.texts("source"), QStringList{QStringLiteral("/home/ana/Fotos")});
    // The interrupted one is no backup: it counts as skipped.
    EXPECT_EQ(sheet.text("summary"),
              item.english ? QStringLiteral("Complete copies reviewed: 1 · Skipped: 1")
                           : QStringLiteral("Copias completas revisadas: 1 · Omitidas: 1"));

    // The other is shown, and kept.
    EXPECT_EQ(sheet.text("interruptedTitle"), item.title);
    EXPECT_EQ(sheet.text("interruptedNote"), item.note);
    EXPECT_EQ(sheet.text("path"), QString::fromStdString(partial));
    // One size belongs to the expired row and one to the interrupted folder.
    EXPECT_EQ(sheet.texts("bytes").size(), 2);
    QPushButton* show = sheet.button("showInFileManager");
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(show->text(), item.show);
    ASSERT_TRUE(testing::clickReveal(show));
    EXPECT_EQ(revealed, std::vector<std::string>{partial});
    EXPECT_TRUE(testing::pathExists(partial));
    // A second pass meets the same folder again and must neither delete it nor stop showing it.
    sheet.button("refresh")->click();
    ASSERT_TRUE(sheet.settle());
    EXPECT_EQ(sheet.text("path"), QString::fromStdString(partial));
    EXPECT_TRUE(testing::pathExists(partial));
  }
}

TEST(BackupRetentionViewTest, ARowShowsItsSourceDatesAndSize) {
  Sheet sheet;
  sheet.configure();
  // The tags are part of the folder's name: the label has to hold them as they are, neither
  // escaped nor stripped.
  sheet.addBackup(sheet.now - 400 * day, 90, true, "/home/ana/Fotos <b>viejas</b>");
  sheet.open(false);
  ASSERT_TRUE(sheet.settle());
  EXPECT_EQ(sheet.text("source"), QStringLiteral("/home/ana/Fotos <b>viejas</b>"));
  // Just the prefix is compared, since the date after it depends on the clock at the time of the
  // run.
  EXPECT_TRUE(sheet.text("expiresAt").startsWith(QStringLiteral("Vencimiento: ")));
  EXPECT_FALSE(sheet.text("completedAt").isEmpty());
  // The manifest lists a single file of 3 bytes, "abc".
  EXPECT_EQ(sheet.text("bytes"), QStringLiteral("3 B"));
  EXPECT_EQ(sheet.button("reviewRemoval")->text(), QStringLiteral("Revisar retirada…"));
}

TEST(BackupRetentionViewTest, ADriveThatDoesNotResolveClearsTheList) {
  Sheet sheet;
  sheet.configure();
  sheet.addBackup(sheet.now - 400 * day);
  sheet.open();
  ASSERT_TRUE(sheet.settle());
  ASSERT_EQ(sheet.texts("source").size(), 1);

  // The probe reads this failure at its next call, so the open sheet meets it on refresh. The row
  // asserted above makes the emptied list a real change.
  sheet.failWith(BackupVolumeFailure(BackupError::volume));
  sheet.button("refresh")->click();
  ASSERT_TRUE(sheet.settle());
  // The report itself must be dropped, not just its widgets, or code reading it would still see
  // the old backups.
  EXPECT_EQ(sheet.view->report(), std::nullopt);
  EXPECT_TRUE(sheet.texts("source").isEmpty());
  EXPECT_TRUE(sheet.texts("summary").isEmpty());
  EXPECT_EQ(sheet.text("message"),
            QStringLiteral("Could not inspect the configured drive. Nothing was deleted."));
}

TEST(BackupRetentionViewTest, KeepEscapeOrClosingTheAlertDeletesNothing) {
  const struct {
    const char* name;
    std::function<void(QMessageBox*, Sheet&)> close;
  } cases[] = {
      {"Keep",
       [](QMessageBox* alert, Sheet& sheet) { sheet.alertButton(alert, "keepBackup")->click(); }},
      {"Escape", [](QMessageBox* alert, Sheet&) { QTest::keyClick(alert, Qt::Key_Escape); }},
      {"closed", [](QMessageBox* alert, Sheet&) { alert->close(); }},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    Sheet sheet;
    sheet.configure();
    // Removable, so that a deletion started by mistake could succeed and be noticed by the file
    // check below.
    const std::string backup = sheet.addBackup(sheet.now - 400 * day, 90, true);
    sheet.open();
    ASSERT_TRUE(sheet.settle());
    QMessageBox* alert = sheet.reviewFirst();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("Delete this expired backup?"));
    EXPECT_EQ(alert->informativeText(),
              QStringLiteral("/home/ana/Documentos\nThe backup copy will be permanently deleted, "
                             "not the original files. It will no longer be available for "
                             "restoration."));
    EXPECT_EQ(sheet.alertButton(alert, "deleteBackup")->text(),
              QStringLiteral("Delete only this backup"));
    EXPECT_EQ(sheet.alertButton(alert, "keepBackup")->text(), QStringLiteral("Keep"));
    // Taken after the scan has ended: a removal or rescan that probed the drive after the alert
    // closes would raise it.
    const int probes = sheet.probeCount();
    item.close(alert, sheet);
    // Lets the events posted by the closing alert run before the sheet is asked whether it still
    // has one.
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet.view->approvalAlert(), nullptr);
    EXPECT_FALSE(sheet.view->busy());
    EXPECT_EQ(sheet.probeCount(), probes);
    EXPECT_TRUE(testing::pathExists(backup + "/contents/a.txt"));
    EXPECT_EQ(sheet.texts("source").size(), 1);
    EXPECT_TRUE(sheet.view->isVisible());
  }
}

TEST(BackupRetentionViewTest, AnApprovedRemovalDeletesTheBackupAndListsAgain) {
  Sheet sheet;
  sheet.configure();
  const std::string removed = sheet.addBackup(sheet.now - 400 * day, 90, true, "/home/ana/Fotos");
  // Expired 410 days ago against 310 for the first, so it is listed first although it was added
  // last.
  const std::string other = sheet.addBackup(sheet.now - 500 * day, 90, true, "/home/ana/Música");
  sheet.open();
  ASSERT_TRUE(sheet.settle());
  // Earliest expiry first: the other one heads the list.
  ASSERT_EQ(sheet.texts("source"),
            (QStringList{QStringLiteral("/home/ana/Música"), QStringLiteral("/home/ana/Fotos")}));
  auto reviews = sheet.view->findChildren<QPushButton*>(QStringLiteral("reviewRemoval"));
  ASSERT_EQ(reviews.size(), 2);
  // The last row is approved, not the first, so a sheet that deleted whatever heads its list would
  // fail here.
  reviews.back()->click();
  QMessageBox* alert = sheet.view->approvalAlert();
  ASSERT_NE(alert, nullptr);
  sheet.alertButton(alert, "deleteBackup")->click();
  // One wait covers the removal and the scan after it; the sheet has to stay busy from one to the
  // other for the list below to be the new one.
  ASSERT_TRUE(sheet.settle());
  EXPECT_FALSE(testing::pathExists(removed));
  EXPECT_TRUE(testing::pathExists(other + "/contents/a.txt"));
  EXPECT_EQ(sheet.texts("source"), QStringList{QStringLiteral("/home/ana/Música")});
  EXPECT_EQ(sheet.text("message"), QString());
}

TEST(BackupRetentionViewTest, ARemovalThatNoLongerChecksKeepsTheBackupAndNamesIt) {
  struct Case {
    const char* name;
    std::function<void(Sheet&, const std::string& backup)> change;
    bool english;
    const char* prefix;
  };
  const Case cases[] = {
      {"its manifest changed after the listing",
       [](Sheet& sheet, const std::string& backup) {
         const testing::UnguardedScope change("the test's change of the backup");
         auto manifest = BackupEngine::load(backup);
         // A failed assertion here leaves just this lambda; the test itself goes on.
         ASSERT_TRUE(manifest);
         // Completed 100 days ago, the copy was 10 days past its 90; with 120 it has 20 days left
         // and is no longer expired.
         manifest->retentionDays = 120;
         sheet.drive.file(sheet.relative(backup) + "/MANIFEST.json", *manifest->encode(), 0600);
       },
       true, "Could not confirm removal. Inspect the backup or remainder: "},
      {"a file added to its contents",
       [](Sheet& sheet, const std::string& backup) {
         // The manifest names a.txt alone, so the contents no longer match it.
         sheet.drive.file(sheet.relative(backup) + "/contents/extra.txt", "x", 0600);
       },
       false, "No se pudo confirmar la retirada. Revisa la copia o el remanente: "},
      {"the clock set back before its expiry",
       [](Sheet& sheet, const std::string&) { sheet.now -= 300 * day; }, true,
       "Could not confirm removal. Inspect the backup or remainder: "},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    Sheet sheet;
    sheet.configure();
    const std::string backup = sheet.addBackup(sheet.now - 100 * day, 90, true);
    sheet.open(item.english);
    ASSERT_TRUE(sheet.settle());
    QMessageBox* alert = sheet.reviewFirst();
    ASSERT_NE(alert, nullptr);
    // The change comes while the alert is open, after the listing found the backup expired, so
    // approval has to check again. With the clock 300 days back, an expiry 10 days past becomes
    // one 290 days ahead.
    item.change(sheet, backup);
    sheet.alertButton(alert, "deleteBackup")->click();
    ASSERT_TRUE(sheet.settle());
    EXPECT_EQ(sheet.text("message"),
              QString::fromUtf8(item.prefix) + QString::fromStdString(backup));
    EXPECT_TRUE(testing::pathExists(backup + "/contents/a.txt"));
    // Not scanned again: the row stays until the next refresh.
    EXPECT_EQ(sheet.texts("source").size(), 1);
  }
}

TEST(BackupRetentionViewTest, WhileAScanRunsTheSheetCannotBeClosedOrUsed) {
  Sheet sheet;
  sheet.configure();
  sheet.addBackup(sheet.now - 400 * day);
  // Closed after configure(), which probes on this same thread and would wait at the gate with
  // nothing left to open it.
  sheet.gate.close();
  sheet.open();
  ASSERT_TRUE(sheet.view->busy());
  EXPECT_FALSE(sheet.button("refresh")->isEnabled());
  EXPECT_FALSE(sheet.button("close")->isEnabled());
  // Escape, reject() and close() are separate ways out of a dialog, and the sheet has to refuse
  // each while busy.
  QTest::keyClick(sheet.view.get(), Qt::Key_Escape);
  sheet.view->reject();
  sheet.view->close();
  EXPECT_TRUE(sheet.view->isVisible());
  // A second scan is not started while one runs.
  sheet.view->reload();
  sheet.gate.open();
  ASSERT_TRUE(sheet.settle());
  // A reload() that was queued or run instead of ignored would make this 3.
  EXPECT_EQ(sheet.probeCount(), 2);  // the record's making, then one scan
  EXPECT_TRUE(sheet.button("close")->isEnabled());
  sheet.button("close")->click();
  EXPECT_FALSE(sheet.view->isVisible());
}

// An interrupted retirement's folder on a mount that never answers, or
// answers late: the sheet checks it in a task while the window goes on.
TEST(BackupRetentionViewTest, AnInterruptedFolderOnAStalledMountIsCheckedInATask) {
  // Kept outside the lambda because the page it returns points to a button of this sheet, which
  // must still exist when it is clicked.
  std::unique_ptr<Sheet> sheet;
  testing::expectRevealOverStalledMounts(
      [&](const std::string&, const FileManagerCalls& calls) -> testing::RevealPage {
        sheet = std::make_unique<Sheet>();
        sheet->configure();
        const std::string partial =
            retire(*sheet, sheet->addBackup(sheet->now - 400 * day, 90, true), true);
        auto services = sheet->services();
        // Adapts the file manager service, which takes a second argument, to the sheet's
        // one-argument call. The service is made once, when the lambda is, over the calls given by
        // the helper.
        services.reveal = [service = fileManagerService(RevealTarget::folder,
                                                        RevealStyle::selectItem, calls)](
                              const std::string& path) { return service(path, {}); };
        sheet->view = std::make_unique<BackupRetentionView>(true, nullptr, services);
        sheet->view->show();
        // An empty page, with no button, tells the helper that the sheet never settled.
        if (!sheet->settle()) return {};
        return {sheet->button("showInFileManager"), partial};
      },
      "ShowItems");
}

}  // namespace
}  // namespace quarvel
