/*
 * Drives the backup sheet through its widgets and methods while fakes stand in for the engine, the
 * folder dialog and the file manager. BackupSheet holds the answers a test prepares and the
 * counters and flags the fakes leave behind; a test sets these up, opens the sheet, acts, waits
 * for idle and then reads labels, buttons and state. The fakes run off the test's thread, so
 * prepared answers must be in place before a run or a read starts. The cases cover failure texts,
 * creating a backup, and restoring one in place or elsewhere.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "Support/HangDeadline.h"
#include "Support/TemporaryFolder.h"
#include "UI/Backup/BackupPreferencesView.h"
#include "UI/Backup/BackupRetentionView.h"
#include "UI/Backup/BackupSheetFakes.h"
#include "UI/Backup/BackupView.h"
#include "UI/RevealClick.h"
#include "UI/StalledReveal.h"

namespace quarvel {
namespace {

using testing::child;
using testing::labels;
using testing::SheetWorld;

// These sentences are written out in full and not taken from the sheet, so a change of wording
// there shows up here.
const QString unavailableEnglish = QStringLiteral(
    "The configured backup folder is unavailable or its drive changed. Connect the correct drive "
    "or check Settings. No other folder was used and originals were not modified.");
const QString spaceEnglish =
    QStringLiteral("Insufficient space for the copy and safety margin. Originals unchanged.");
const QString volumeEnglish = QStringLiteral(
    "Could not verify a compatible external drive or separate partition with ownership enabled. "
    "Originals unchanged.");
const QString loadRefusal =
    QStringLiteral("Not a complete, compatible Quarvel backup. Nothing was restored.");
const QString originalRefusal = QStringLiteral(
    "The original location is unavailable or unsafe. Enable Restore to a different folder to "
    "choose a destination.");
const QString targetRefusal =
    QStringLiteral("Choose an allowed folder in Documents, Downloads or Desktop, or the Demo.");

using RunError = BackupView::RunError;

// Wraps a cause in one of the two forms a failed operation can take: bare, or together with the
// location it left behind. The failure text has to handle both.
RunError engineError(BackupCause cause, std::optional<std::string> location = std::nullopt) {
  if (location) return RunError(BackupOperationError(BackupFailure{std::move(cause), *location}));
  return RunError(BackupOperationError(std::move(cause)));
}

// Space, volume and an unavailable destination have sentences of their own; the remaining causes
// in the table share the generic one. English is compared whole, Spanish by its opening words.
TEST(BackupViewFailureTest, EachFailureHasItsSentenceInBothLanguages) {
  struct Case {
    const char* name;
    RunError error;
    QString english;
    const char* spanishStart;
  };
  // The generic text is taken from a cancelled run, pinned by its start and end, and then serves
  // as the expected value for the other generic rows.
  const QString generic = BackupView::failureText(engineError(BackupError::cancelled), true);
  ASSERT_TRUE(generic.startsWith("Operation did not complete: cancellation, changes"));
  ASSERT_TRUE(generic.endsWith("File managers usually show hidden items with Ctrl+H."));
  const Case cases[] = {
      {"unavailable destination", RunError(BackupDestinationUnavailable{}), unavailableEnglish,
       "La carpeta de respaldo configurada no está disponible"},
      {"no space, bare", engineError(BackupError::space), spaceEnglish,
       "Espacio insuficiente para la copia"},
      {"no space, after the working folder", engineError(BackupError::space, "/d/.x"), spaceEnglish,
       "Espacio insuficiente para la copia"},
      {"no separate drive", engineError(BackupError::volume), volumeEnglish,
       "No se pudo verificar una unidad externa"},
      {"no separate drive, after the working folder", engineError(BackupError::volume, "/d/.x"),
       volumeEnglish, "No se pudo verificar una unidad externa"},
      {"changed", engineError(BackupError::changed, "/d/.x"), generic,
       "La operación no se completó"},
      {"invalid", engineError(BackupError::invalid), generic, "La operación no se completó"},
      // The drive probe's own refusal is not the engine's drive case.
      {"a drive refusal of the probe",
       engineError(BackupVolumeIssue{BackupVolumeIssue::Case::readOnly, ""}), generic,
       "La operación no se completó"},
      {"a snapshot error", engineError(TrashSafetyError::changed), generic,
       "La operación no se completó"},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    EXPECT_EQ(BackupView::failureText(item.error, true), item.english);
    EXPECT_TRUE(BackupView::failureText(item.error, false)
                    .startsWith(QString::fromUtf8(item.spanishStart)));
  }
  // The table checks only how the Spanish text begins, so the hint at its end is checked here.
  EXPECT_TRUE(
      BackupView::failureText(engineError(BackupError::io), false)
          .endsWith(QStringLiteral(
              "Los gestores de archivos suelen mostrar los elementos ocultos con Ctrl+H.")));
}

// A sheet over fake engines. Creation and restore answer what the test set,
// after waiting for `released` when `hold` is on.
struct BackupSheet {
  SheetWorld world;
  // Atomic because the fakes read and write these from another thread while the test polls the
  // sheet. With hold off, creation and restore answer at once.
  std::atomic<bool> hold = false;
  std::atomic<bool> released = false;
  std::atomic<bool> stopSeen = false;
  // Loads wait for `released` too, as a folder on a stalled drive would.
  std::atomic<bool> holdLoads = false;
  std::atomic<int> resolves = 0;
  std::atomic<int> creations = 0;
  std::atomic<int> restores = 0;
  // What resolving the destination answers: the folder to copy into, or the cause of a refusal.
  std::expected<std::string, BackupCause> resolved = std::string("/media/ana/Copias");
  // Shared by creation and restore, which both return it as it stands. It is not atomic, so set it
  // before the run starts.
  std::expected<BackupResult, BackupOperationError> outcome =
      BackupResult{"/media/ana/Copias/Quarvel-Backup-1", 2, 10, {}, false, std::nullopt};
  // Backups that can be loaded, by folder path. A folder not listed here fails to load as invalid,
  // which is how the tests get a folder that is no backup.
  std::map<std::string, BackupManifest> backups;
  // What the last restore was asked.
  std::optional<TrashDemoScope> restoredInto;
  // Empty until a restore is asked for, so a run that never reached the engine differs from one
  // that asked for a restore elsewhere, which leaves false.
  std::optional<bool> restoredInPlace;
  testing::TemporaryFolder home;
  // Declared last and so destroyed first: its services point to this struct, and the members they
  // use must outlive it.
  std::unique_ptr<BackupView> view;

  // Makes the one folder the restore tests use as an accepted target, inside a temporary home.
  BackupSheet() { ::mkdir(documents().c_str(), 0700); }

  std::string documents() const { return home.path().native() + "/Documents"; }

  // `reveal`: the sheet's own reveal through these calls.
  void open(std::optional<TrashReviewPlan> plan, bool english = true,
            std::optional<FileManagerCalls> reveal = std::nullopt) {
    BackupView::Services services;
    services.chooseFolder = world.chooser();
    services.reveal = world.revealer();
    // Replaces the recording fake with the real file manager service over the given calls. The
    // wrapper fits its two arguments to the single folder the sheet passes.
    if (reveal) {
      services.reveal = [service = fileManagerService(RevealTarget::folder,
                                                      RevealStyle::selectItem, *reveal)](
                            const std::string& folder) { return service(folder, {}); };
    }
    services.settings = &world.settings;
    services.switches = TrashReviewSwitches{.directCleanupEnabled = true};
    services.context = LocationContext{home.path().native(), {}};
    // Ignores the record it is given. The count lets a test tell a run stopped at the destination
    // from one that went on to copy.
    services.resolve = [this](const BackupDestinationRecord&) {
      ++resolves;
      return resolved;
    };
    // Counts before it waits, so a held run already shows as started. A stop ends the wait but
    // does not change the answer, so a test of cancelling must set a cancelled outcome itself.
    services.create = [this](const TrashReviewPlan&, const std::string&,
                             const BackupCancellation& cancellation, std::int64_t) {
      ++creations;
      wait(cancellation);
      return outcome;
    };
    // Notes the target and the mode before waiting, so they are recorded even for a run that is
    // later stopped.
    services.restore = [this](const std::string&, const TrashDemoScope& target,
                              const BackupCancellation& cancellation, bool originalLocation) {
      ++restores;
      restoredInto = target;
      restoredInPlace = originalLocation;
      wait(cancellation);
      return outcome;
    };
    // The hold loop here watches released alone. Unlike the wait in a run, nothing the sheet does
    // can end it, which is what lets a test leave a read hanging.
    services.load =
        [this](const std::string& folder) -> std::expected<BackupManifest, BackupLoadError> {
      while (holdLoads && !released) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      const auto found = backups.find(folder);
      if (found == backups.end()) return std::unexpected(BackupError::invalid);
      return found->second;
    };
    // Without a plan the sheet opens for restoring, with one for creating a backup. The services
    // are complete by now, as the sheet receives them in its constructor.
    view = std::make_unique<BackupView>(std::move(plan), english, nullptr, services);
  }

  // Ends in one of two ways: the test releases it, or the sheet cancels. Only the second sets
  // stopSeen, so that flag proves the cancellation reached the engine.
  void wait(const BackupCancellation& cancellation) {
    while (hold && !released) {
      if (cancellation.stopped()) {
        stopSeen = true;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  // Releases first, since a held run would otherwise keep the sheet busy until the deadline. It
  // then waits for the run to end before the members it uses are destroyed.
  ~BackupSheet() {
    released = true;
    if (view)
      (void)QTest::qWaitFor([this] { return !view->busy(); }, quarvel::testing::hangMilliseconds);
  }

  // Waits for a chosen folder to be read.
  void settle() {
    // The limit has to be longer than the time the sheet itself grants a read, because one test
    // waits here for the sheet to give up. A failed ASSERT leaves this function, not the calling
    // test.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !view->reading(); }, 60000));
  }

  // Starts the run directly, not through the button, and returns when the sheet is idle again.
  // Success and failure both end it, so the caller checks the message or the result.
  void finishRun() {
    view->run();
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return !view->busy(); }, quarvel::testing::hangMilliseconds));
  }

  // The entries are blank, as the sheet's tests look at their number alone. The source is what
  // matters: the restore target is worked out from it. Adding the same folder again replaces its
  // manifest.
  void addBackup(const std::string& folder, const std::string& source, std::size_t entries = 3) {
    BackupManifest manifest;
    manifest.id = "5A1F0C7E-0000-4000-8000-000000000001";
    manifest.source = source;
    manifest.retentionDays = 90;
    manifest.entries.resize(entries);
    backups[folder] = manifest;
  }

  // Looked up afresh at each call, because the sheet shows no such button during a run or beside a
  // result; it is null then.
  QPushButton* primary() { return child<QPushButton>(*view, "primaryAction"); }
};

// The first row meets the three conditions and each further row drops exactly one, so a failing
// row names the condition that is not enforced.
TEST(BackupViewTest, TheBackupButtonNeedsConfirmationADestinationAndAReadyItem) {
  struct Case {
    const char* name;
    bool destination;
    bool confirmed;
    std::size_t items;
    bool enabled;
  };
  const Case cases[] = {
      {"all three", true, true, 2, true},
      {"no destination", false, true, 2, false},
      {"not confirmed", true, false, 2, false},
      {"no ready item", true, true, 0, false},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    BackupSheet sheet;
    if (item.destination) {
      ASSERT_TRUE(sheet.world.settings.settings().save(testing::destinationRecord()));
    }
    std::vector<TrashReviewItem> items;
    for (std::size_t index = 0; index < item.items; ++index) {
      items.push_back(testing::readyItem("item" + std::to_string(index)));
    }
    sheet.open(testing::reviewedPlan(std::move(items)));
    if (item.confirmed) child<QCheckBox>(*sheet.view, "confirmBackup")->setChecked(true);
    ASSERT_NE(sheet.primary(), nullptr);
    // The button and canRun are separate ways into a run, so they have to agree.
    EXPECT_EQ(sheet.primary()->isEnabled(), item.enabled);
    EXPECT_EQ(sheet.view->canRun(), item.enabled);
    // The notice depends on the destination alone: the unconfirmed row and the row without items
    // do not show it.
    EXPECT_EQ(labels(*sheet.view, "destinationMissing").size(), item.destination ? 0 : 1);
  }
}

// Two ready items and one blocked give the counts 2 and 1. The second item is made with an extra
// argument and its row carries the note on review exceptions; the blocked one appears with its own
// reason and not among the ready rows.
TEST(BackupViewTest, TheBackupBlockListsReadyItemsAndBlockedReasons) {
  BackupSheet sheet;
  TrashReviewFailure blocked{TrashReviewFailure::Reason::hidden, "Secreto", std::nullopt};
  sheet.open(
      testing::reviewedPlan({testing::readyItem("Fotos"), testing::readyItem("app", 2)}, {blocked}),
      false);
  EXPECT_EQ(labels(*sheet.view, "countLine"),
            QStringList{"Seleccionados aptos: 2 · Bloqueados fuera del respaldo: 1"});
  EXPECT_EQ(labels(*sheet.view, "readyItem"),
            (QStringList{"Fotos", "app · excepciones de revisión activadas"}));
  EXPECT_EQ(labels(*sheet.view, "blockedItem"),
            QStringList{QString::fromStdString(blocked.message(false, true))});
  EXPECT_EQ(labels(*sheet.view, "destinationMissing"),
            QStringList{"Configura una carpeta de respaldo en Ajustes para continuar."});
  EXPECT_EQ(labels(*sheet.view, "sheetTitle"), QStringList{"Crear respaldo"});
}

// The mode line is a warning: its symbol stands where its text begins with a
// blank, so it never reads as a word gone missing.
TEST(BackupViewTest, TheModeLineShowsTheWarningSymbolInEveryModeAndLanguage) {
  struct Case {
    bool restore;
    bool english;
    const char* text;
  };
  const Case cases[] = {
      {false, true, "copy without deleting originals"},
      {false, false, "copia sin eliminar originales"},
      {true, true, "recover and verify before retiring the backup"},
      {true, false, "recupera y verifica antes de retirar el respaldo"},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.text);
    BackupSheet sheet;
    // Wrapping the plan in an optional gives both branches a common type, which std::nullopt and a
    // bare plan would not have.
    sheet.open(item.restore ? std::nullopt
                            : std::optional(testing::reviewedPlan({testing::readyItem("Fotos")})),
               item.english);
    EXPECT_EQ(labels(*sheet.view, "modeLine"), QStringList{QString::fromUtf8(item.text)});
    auto* line = sheet.view->findChild<QLabel*>("modeLine");
    ASSERT_NE(line, nullptr);
    // The symbol belongs to the row around the label, so both the property and the symbol's own
    // label are looked up from the parent.
    EXPECT_EQ(line->parentWidget()->property("symbol").toString(), "exclamationmark.triangle");
    EXPECT_NE(line->parentWidget()->findChild<QLabel*>("symbol"), nullptr);
  }
}

// The confirmation was given for one destination, so saving another must withdraw it; otherwise
// the button would come on for a folder nobody confirmed.
TEST(BackupViewTest, AFolderConfiguredInTheNestedSheetSwitchesTheConfirmationOff) {
  BackupSheet sheet;
  sheet.open(testing::reviewedPlan({testing::readyItem("Fotos")}));
  child<QCheckBox>(*sheet.view, "confirmBackup")->setChecked(true);
  ASSERT_TRUE(sheet.view->confirmed());
  // Confirmed, but no destination is saved yet, so the button stays off.
  EXPECT_FALSE(sheet.primary()->isEnabled());

  child<QPushButton>(*sheet.view, "backupSettings")->click();
  ASSERT_TRUE(sheet.view->settingsShown());
  auto* back = child<QPushButton>(*sheet.view, "backFromSettings");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->text(), "Back");
  EXPECT_NE(sheet.view->findChild<BackupPreferencesView*>(), nullptr);
  // Saved through the shared settings and not through the nested sheet's controls: the sheet has
  // to react to the settings themselves.
  ASSERT_TRUE(sheet.world.settings.settings().save(testing::destinationRecord("/media/ana/Nueva")));

  // A destination now exists, so the withdrawn confirmation is what keeps the button off.
  EXPECT_FALSE(sheet.view->confirmed());
  EXPECT_FALSE(child<QCheckBox>(*sheet.view, "confirmBackup")->isChecked());
  EXPECT_FALSE(sheet.primary()->isEnabled());
  EXPECT_EQ(labels(*sheet.view, "configuredDestination"),
            QStringList{"Configured destination: /media/ana/Nueva"});
  back->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet.view->settingsShown(); },
                              quarvel::testing::hangMilliseconds));
}

TEST(BackupViewTest, ASwappedDriveEndsWithTheUnavailableTextAndCopiesNothing) {
  BackupSheet sheet;
  ASSERT_TRUE(sheet.world.settings.settings().save(testing::destinationRecord()));
  // The same cause has another sentence when the engine reports it during the copy. Coming from
  // the destination check, it must read as an unavailable folder.
  sheet.resolved = std::unexpected(BackupCause(BackupError::volume));
  sheet.open(testing::reviewedPlan({testing::readyItem("Fotos")}));
  sheet.view->setConfirmed(true);
  sheet.finishRun();
  EXPECT_EQ(sheet.resolves, 1);
  // The refusal comes before the engine is asked, so nothing was created and there is no location
  // to show.
  EXPECT_EQ(sheet.creations, 0);
  EXPECT_EQ(sheet.view->message(), unavailableEnglish);
  EXPECT_FALSE(sheet.view->failedLocation());
  EXPECT_EQ(child(*sheet.view, "showIncomplete"), nullptr);
  EXPECT_FALSE(sheet.view->confirmed());
}

TEST(BackupViewTest, AFailureWithALocationOffersItsParentFolder) {
  BackupSheet sheet;
  ASSERT_TRUE(sheet.world.settings.settings().save(testing::destinationRecord()));
  // Only the parent of this path is opened: for /media/ana/Copias/.Quarvel-Backup-incomplete-1 the
  // file manager gets /media/ana/Copias, where the hidden folder lies.
  const std::string working = "/media/ana/Copias/.Quarvel-Backup-incomplete-1";
  sheet.outcome =
      std::unexpected(BackupOperationError(BackupFailure{BackupError::changed, working}));
  sheet.open(testing::reviewedPlan({testing::readyItem("Fotos")}));
  sheet.view->setConfirmed(true);
  sheet.finishRun();
  EXPECT_TRUE(sheet.view->message().startsWith("Operation did not complete"));
  EXPECT_EQ(sheet.view->failedLocation(), working);
  EXPECT_EQ(labels(*sheet.view, "failedLocation"), QStringList{QString::fromStdString(working)});
  ASSERT_TRUE(testing::clickReveal(child<QPushButton>(*sheet.view, "showIncomplete")));
  EXPECT_EQ(sheet.world.revealed, std::vector<std::string>{"/media/ana/Copias"});
  // The folder was found, so no message box may appear. This also makes sure that the box looked
  // up below comes from the second click.
  EXPECT_EQ(sheet.view->findChild<QMessageBox*>("locationUnavailable"), nullptr);
  // A folder gone since then is said to be gone, with its path.
  sheet.world.revealFinds = false;
  ASSERT_TRUE(testing::clickReveal(child<QPushButton>(*sheet.view, "showIncomplete")));
  auto* gone = sheet.view->findChild<QMessageBox*>("locationUnavailable");
  ASSERT_NE(gone, nullptr);
  EXPECT_TRUE(gone->text().endsWith("\n\n/media/ana/Copias"));
  gone->close();
  // The idle controls are back, switched off.
  EXPECT_FALSE(child<QCheckBox>(*sheet.view, "confirmBackup")->isChecked());

  // The next run clears the failure at its start.
  sheet.outcome = BackupResult{"/media/ana/Copias/Quarvel-Backup-2", 1, 1, {}, false, std::nullopt};
  // The failed run withdrew the confirmation, so it has to be given again before the next one.
  sheet.view->setConfirmed(true);
  sheet.finishRun();
  EXPECT_FALSE(sheet.view->failedLocation());
  EXPECT_TRUE(sheet.view->message().isEmpty());
}

// The held fake keeps the run going for as long as the checks need; it ends through the cancel
// button alone, as released stays false until the sheet is torn down.
TEST(BackupViewTest, WhileBusyTheSheetStaysOpenAndCancelStopsTheRun) {
  BackupSheet sheet;
  ASSERT_TRUE(sheet.world.settings.settings().save(testing::destinationRecord()));
  sheet.hold = true;
  // The fake returns this after it sees the stop, as it does not make a cancelled answer by
  // itself.
  sheet.outcome = std::unexpected(BackupOperationError(BackupCause(BackupError::cancelled)));
  sheet.open(testing::reviewedPlan({testing::readyItem("Fotos")}));
  sheet.view->show();
  sheet.view->setConfirmed(true);
  sheet.primary()->click();
  // Busy must be true as soon as the click returns, with no event loop turn in between, or a
  // second click could start another run.
  ASSERT_TRUE(sheet.view->busy());
  EXPECT_EQ(labels(*sheet.view, "counter"), QStringList{"Copying and verifying…"});
  EXPECT_FALSE(child(*sheet.view, "sheetScroll")->isEnabled());
  EXPECT_FALSE(child(*sheet.view, "closeSheet")->isEnabled());
  EXPECT_EQ(child(*sheet.view, "primaryAction"), nullptr);
  // Closing has two ways in, reject and the close event, and both have to be refused during a run.
  // The event is sent and not posted, so its answer can be read at once.
  sheet.view->reject();
  QCloseEvent close;
  QCoreApplication::sendEvent(sheet.view.get(), &close);
  EXPECT_FALSE(close.isAccepted());
  EXPECT_TRUE(sheet.view->isVisible());

  child<QPushButton>(*sheet.view, "cancelCopy")->click();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return !sheet.view->busy(); }, quarvel::testing::hangMilliseconds));
  // The sheet became idle because the engine saw the stop, not because the wait was released.
  EXPECT_TRUE(sheet.stopSeen);
  EXPECT_TRUE(sheet.view->message().startsWith("Operation did not complete"));
  EXPECT_TRUE(child(*sheet.view, "closeSheet")->isEnabled());
}

TEST(BackupViewTest, ASuccessShowsTheResultAndHidesTheConfirmation) {
  BackupSheet sheet;
  ASSERT_TRUE(sheet.world.settings.settings().save(testing::destinationRecord()));
  sheet.open(testing::reviewedPlan({testing::readyItem("Fotos")}));
  sheet.view->setConfirmed(true);
  sheet.finishRun();
  EXPECT_EQ(sheet.view->result(), "/media/ana/Copias/Quarvel-Backup-1");
  EXPECT_EQ(labels(*sheet.view, "completed"), QStringList{"Operation completed and verified"});
  // With a result shown there is nothing left to confirm or start; closing is what remains.
  EXPECT_EQ(child(*sheet.view, "confirmBackup"), nullptr);
  EXPECT_EQ(child(*sheet.view, "primaryAction"), nullptr);
  EXPECT_TRUE(child(*sheet.view, "closeSheet")->isEnabled());
  EXPECT_TRUE(labels(*sheet.view, "recoveredName").isEmpty());
  ASSERT_TRUE(testing::clickReveal(child<QPushButton>(*sheet.view, "showResult")));
  EXPECT_EQ(sheet.world.revealed, std::vector<std::string>{"/media/ana/Copias/Quarvel-Backup-1"});

  // Another folder in the settings brings the idle controls back.
  ASSERT_TRUE(sheet.world.settings.settings().save(testing::destinationRecord("/media/ana/Otra")));
  // The result belonged to the earlier destination, so it goes and the confirmation box returns,
  // without the sheet being opened again.
  EXPECT_FALSE(sheet.view->result());
  EXPECT_NE(child(*sheet.view, "confirmBackup"), nullptr);
}

// No backup is registered with the fake, so the load fails as invalid. The chosen path stays
// visible to show which folder the message is about.
TEST(BackupViewRestoreTest, AFolderThatIsNotABackupIsRefusedAndStaysShown) {
  BackupSheet sheet;
  sheet.open(std::nullopt);
  EXPECT_FALSE(sheet.primary()->isEnabled());
  sheet.world.folders.push_back(QStringLiteral("/media/ana/Fotos"));
  child<QPushButton>(*sheet.view, "chooseBackup")->click();
  sheet.settle();
  EXPECT_EQ(sheet.view->message(), loadRefusal);
  EXPECT_EQ(labels(*sheet.view, "backupPath"), QStringList{"/media/ana/Fotos"});
  EXPECT_FALSE(sheet.view->manifest());
  EXPECT_FALSE(sheet.view->target());
  EXPECT_FALSE(sheet.primary()->isEnabled());
}

TEST(BackupViewRestoreTest, ALoadedBackupProposesItsRecordedFolder) {
  BackupSheet sheet;
  sheet.addBackup("/media/ana/Quarvel-Backup-1", sheet.documents(), 3);
  sheet.open(std::nullopt);
  sheet.world.folders.push_back(QStringLiteral("/media/ana/Quarvel-Backup-1"));
  sheet.view->chooseBackup();
  sheet.settle();
  ASSERT_TRUE(sheet.view->target());
  // The target was worked out from the manifest's source and no second dialog was needed.
  EXPECT_EQ(sheet.view->target()->root, sheet.documents());
  EXPECT_TRUE(sheet.view->message().isEmpty());
  EXPECT_EQ(labels(*sheet.view, "recordedEntries"), QStringList{"Recorded entries: 3"});
  EXPECT_EQ(labels(*sheet.view, "targetRoot"),
            QStringList{QString::fromStdString(sheet.documents())});
  ASSERT_TRUE(sheet.primary()->isEnabled());
  // Restoring needs no confirmation: the button is on as soon as a target is known.
  sheet.finishRun();
  EXPECT_EQ(sheet.restores, 1);
  // The recorded folder counts as the original location, so the engine is told to restore in
  // place.
  EXPECT_EQ(sheet.restoredInPlace, true);
  EXPECT_EQ(sheet.restoredInto->root, sheet.documents());
}

// Four steps: a read that hangs, the sheet giving up on it, its answer arriving too late, and a
// new read that succeeds.
TEST(BackupViewRestoreTest, AChosenFolderIsReadWhileTheSheetAnswersAndOneThatHangsIsRefused) {
  BackupSheet sheet;
  sheet.addBackup("/media/ana/Quarvel-Backup-1", sheet.documents());
  sheet.holdLoads = true;
  sheet.open(std::nullopt);
  sheet.world.folders = {QStringLiteral("/media/ana/Quarvel-Backup-1")};
  QElapsedTimer clock;
  clock.start();
  sheet.view->chooseBackup();
  // The fake does not answer until released, so returning this soon is possible only if the read
  // runs elsewhere.
  EXPECT_LT(clock.elapsed(), 2000) << "the choice waited for the read";
  ASSERT_TRUE(sheet.view->reading());
  EXPECT_NE(child(*sheet.view, "readingProgress"), nullptr);
  EXPECT_FALSE(child<QWidget>(*sheet.view, "sheetScroll")->isEnabled());
  EXPECT_FALSE(sheet.primary()->isEnabled());
  // Reading and busy are separate states: reading turns the controls off, while busy is what keeps
  // the sheet from closing.
  EXPECT_FALSE(sheet.view->busy()) << "the sheet may be closed meanwhile";

  // No answer within the grace: refused, and the late answer is dropped.
  sheet.settle();
  // Nothing was released yet, so the wait above ended because the sheet gave up by itself.
  EXPECT_EQ(sheet.view->message(), loadRefusal);
  EXPECT_FALSE(sheet.view->manifest());
  // Lets the abandoned read return a valid manifest. The pause gives it time to arrive, and the
  // sheet must still show none.
  sheet.released = true;
  QTest::qWait(200);
  EXPECT_FALSE(sheet.view->manifest());
  EXPECT_EQ(child(*sheet.view, "readingProgress"), nullptr);
  EXPECT_TRUE(child<QWidget>(*sheet.view, "sheetScroll")->isEnabled());

  // A folder that answers is loaded as before.
  sheet.world.folders = {QStringLiteral("/media/ana/Quarvel-Backup-1")};
  // Loads are still set to hold, but released stays true, so this one answers at once.
  sheet.view->chooseBackup();
  sheet.settle();
  ASSERT_TRUE(sheet.view->target());
  EXPECT_EQ(sheet.view->target()->root, sheet.documents());
  EXPECT_TRUE(sheet.primary()->isEnabled());
}

// Choosing a new backup drops the choice of another folder, and with it the target picked for the
// old one.
TEST(BackupViewRestoreTest, ANonBackupChosenWhileRestoringElsewhereLeavesTheOriginalRefusal) {
  BackupSheet sheet;
  sheet.addBackup("/media/ana/Quarvel-Backup-1", sheet.documents());
  sheet.open(std::nullopt);
  // Two dialogs follow, answered in this order: the backup, then the folder asked for when the box
  // is ticked.
  sheet.world.folders = {QStringLiteral("/media/ana/Quarvel-Backup-1"),
                         QString::fromStdString(sheet.documents())};
  sheet.view->chooseBackup();
  sheet.settle();
  child<QCheckBox>(*sheet.view, "differentFolder")->setChecked(true);
  sheet.settle();
  ASSERT_TRUE(sheet.view->differentFolder());
  ASSERT_TRUE(sheet.view->target());
  EXPECT_NE(child(*sheet.view, "changeFolder"), nullptr);

  sheet.world.folders = {QStringLiteral("/media/ana/Fotos")};
  sheet.view->chooseBackup();
  sheet.settle();
  EXPECT_FALSE(sheet.view->differentFolder());
  // The message speaks of the original location and not of the folder that is no backup: leaving
  // the other-folder mode works the target out again, and that text is the one that stays.
  EXPECT_EQ(sheet.view->message(), originalRefusal);
  EXPECT_FALSE(sheet.view->target());
  EXPECT_FALSE(sheet.primary()->isEnabled());
}

TEST(BackupViewRestoreTest, RestoringElsewhereTakesAnAllowedFolderAndRestoresIntoANewOne) {
  BackupSheet sheet;
  // A source that cannot be used as the original location, so the sheet has no target to propose
  // and asks for another folder.
  sheet.addBackup("/media/ana/Quarvel-Backup-1", "/srv/gone");
  sheet.open(std::nullopt);
  sheet.world.folders = {QStringLiteral("/media/ana/Quarvel-Backup-1")};
  sheet.view->chooseBackup();
  sheet.settle();
  EXPECT_EQ(sheet.view->message(), originalRefusal);

  // A cancelled dialog leaves the target empty and the button off.
  sheet.view->setDifferentFolder(true);
  // Switching the mode on opens a folder dialog, and with no answer queued it counts as cancelled.
  // The old refusal goes even so, since it spoke of the original location.
  sheet.settle();
  EXPECT_FALSE(sheet.view->target());
  EXPECT_TRUE(sheet.view->message().isEmpty());
  EXPECT_FALSE(sheet.primary()->isEnabled());

  sheet.world.folders = {QStringLiteral("/usr/share")};
  child<QPushButton>(*sheet.view, "changeFolder")->click();
  // A folder outside the allowed ones is refused when chosen, before any restore is asked for.
  sheet.settle();
  EXPECT_EQ(sheet.view->message(), targetRefusal);
  EXPECT_FALSE(sheet.view->target());

  sheet.world.folders = {QString::fromStdString(sheet.documents())};
  sheet.view->chooseRestoreTarget();
  sheet.settle();
  ASSERT_TRUE(sheet.view->target());
  EXPECT_TRUE(sheet.view->message().isEmpty());
  sheet.finishRun();
  // False although the target is the Documents folder: the mode decides this, not the path.
  EXPECT_EQ(sheet.restoredInPlace, false);
  EXPECT_EQ(sheet.restoredInto->root, sheet.documents());

  // Switching it off works out the recorded folder again.
  sheet.view->setDifferentFolder(false);
  sheet.settle();
  // The recorded source is still unusable, so the first refusal returns and the folder chosen by
  // hand is forgotten.
  EXPECT_EQ(sheet.view->message(), originalRefusal);
  EXPECT_FALSE(sheet.view->target());
}

// An empty answer queue stands for a cancelled dialog. It is tried for both dialogs, first over a
// refused backup and then over a target already chosen.
TEST(BackupViewRestoreTest, ACancelledFolderDialogChangesNothing) {
  BackupSheet sheet;
  sheet.open(std::nullopt);
  sheet.world.folders = {QStringLiteral("/media/ana/Fotos")};
  sheet.view->chooseBackup();
  sheet.settle();
  ASSERT_EQ(sheet.view->message(), loadRefusal);
  sheet.view->chooseBackup();
  sheet.settle();
  // The dialog did open twice, so the unchanged state comes from the cancellation and not from a
  // dialog that never appeared.
  EXPECT_EQ(sheet.world.dialogs, 2);
  EXPECT_EQ(sheet.view->message(), loadRefusal);
  EXPECT_EQ(sheet.view->backup(), "/media/ana/Fotos");

  sheet.addBackup("/media/ana/Quarvel-Backup-1", sheet.documents());
  sheet.world.folders = {QStringLiteral("/media/ana/Quarvel-Backup-1"),
                         QString::fromStdString(sheet.documents())};
  sheet.view->chooseBackup();
  sheet.settle();
  sheet.view->setDifferentFolder(true);
  sheet.settle();
  // A copy, so that the value from before the cancelled dialog can be compared with the one after
  // it.
  const auto target = sheet.view->target();
  ASSERT_TRUE(target);
  sheet.view->chooseRestoreTarget();
  sheet.settle();
  EXPECT_EQ(sheet.view->target()->root, target->root);
  EXPECT_TRUE(sheet.view->message().isEmpty());
}

TEST(BackupViewRestoreTest, AnImageBackupIsPointedToDockerAndCannotBeRestoredHere) {
  BackupSheet sheet;
  // The source is an image reference and no folder, so no target can be worked out from it.
  sheet.addBackup("/media/ana/Quarvel-Backup-1", "docker-image://ubuntu:24.04");
  sheet.open(std::nullopt, false);
  sheet.world.folders = {QStringLiteral("/media/ana/Quarvel-Backup-1")};
  sheet.view->chooseBackup();
  sheet.settle();
  EXPECT_EQ(labels(*sheet.view, "imageNote"),
            QStringList{"Respaldo de imagen: usa Módulos → Docker → Restaurar imagen respaldada."});
  // Another folder would not help an image either, so that way is closed too and the button cannot
  // come on.
  EXPECT_FALSE(child<QCheckBox>(*sheet.view, "differentFolder")->isEnabled());
  EXPECT_FALSE(sheet.primary()->isEnabled());
  EXPECT_TRUE(sheet.view->message().startsWith("La ruta original no está disponible"));
}

TEST(BackupViewRestoreTest, TheResultListsClashingNamesAndARetainedBackup) {
  BackupSheet sheet;
  sheet.addBackup("/media/ana/Quarvel-Backup-1", sheet.documents());
  const std::string used = "Fotos (recovered-7C0F0C7E-0000-4000-8000-000000000001)";
  // The name pairs hold the original and the name used. Fotos was renamed and gets a row;
  // notas.txt kept its name and gets none. The false with a path after it means the backup was not
  // retired and is still at that path.
  sheet.outcome = BackupResult{sheet.documents(),
                               2,
                               10,
                               {{"Fotos", used}, {"notas.txt", "notas.txt"}},
                               false,
                               "/media/ana/.Quarvel-Backup-retired-1"};
  sheet.open(std::nullopt);
  sheet.world.folders = {QStringLiteral("/media/ana/Quarvel-Backup-1")};
  sheet.view->chooseBackup();
  sheet.settle();
  sheet.finishRun();
  EXPECT_EQ(labels(*sheet.view, "recoveredName"),
            QStringList{QString::fromStdString("Fotos → " + used)});
  // The restore itself succeeded, so completion is stated next to the warning and is not replaced
  // by it.
  EXPECT_EQ(labels(*sheet.view, "completed"), QStringList{"Operation completed and verified"});
  EXPECT_TRUE(labels(*sheet.view, "backupRetired").isEmpty());
  ASSERT_EQ(labels(*sheet.view, "retainedWarning").size(), 1);
  EXPECT_TRUE(labels(*sheet.view, "retainedWarning")[0].startsWith(
      "Recovery completed, but backup retirement did not finish."));
  EXPECT_EQ(labels(*sheet.view, "retainedPath"),
            QStringList{"/media/ana/.Quarvel-Backup-retired-1"});
  ASSERT_TRUE(testing::clickReveal(child<QPushButton>(*sheet.view, "showRetained")));
  EXPECT_EQ(sheet.world.revealed, std::vector<std::string>{"/media/ana/.Quarvel-Backup-retired-1"});
}

TEST(BackupViewRestoreTest, ARetiredBackupIsSaid) {
  BackupSheet sheet;
  sheet.addBackup("/media/ana/Quarvel-Backup-1", sheet.documents());
  // The true marks the backup as retired, and no path is left to report. The one pair has equal
  // names, so no renamed row appears.
  sheet.outcome = BackupResult{sheet.documents(), 1, 1, {{"a", "a"}}, true, std::nullopt};
  sheet.open(std::nullopt, false);
  sheet.world.folders = {QStringLiteral("/media/ana/Quarvel-Backup-1")};
  sheet.view->chooseBackup();
  sheet.settle();
  sheet.finishRun();
  EXPECT_EQ(labels(*sheet.view, "backupRetired"),
            QStringList{"Respaldo retirado después de verificar la recuperación"});
  EXPECT_TRUE(labels(*sheet.view, "retainedWarning").isEmpty());
  EXPECT_TRUE(labels(*sheet.view, "recoveredName").isEmpty());
}

// The finished backup on a mount that never answers, or answers late: the
// sheet checks it in a task while the window goes on.
TEST(BackupViewTest, AResultOnAStalledMountIsCheckedInATask) {
  // Lives outside the builder because the button it returns is clicked after the builder has
  // ended. A further call replaces the sheet, whose destructor waits for its run.
  std::unique_ptr<BackupSheet> sheet;
  testing::expectRevealOverStalledMounts(
      [&](const std::string& folder, const FileManagerCalls& calls) -> testing::RevealPage {
        sheet = std::make_unique<BackupSheet>();
        // The builder returns a value, so ASSERT cannot be used in it; an empty page reports the
        // failure instead.
        if (!sheet->world.settings.settings().save(testing::destinationRecord())) return {};
        // The result is the folder on the stalled mount, so the reveal button leads there while
        // the run itself stays fake.
        sheet->outcome = BackupResult{folder, 2, 10, {}, false, std::nullopt};
        sheet->open(testing::reviewedPlan({testing::readyItem("Fotos")}), true, calls);
        sheet->view->show();
        sheet->view->setConfirmed(true);
        sheet->finishRun();
        return {child<QPushButton>(*sheet->view, "showResult"), folder};
      },
      "ShowItems");
}

}  // namespace
}  // namespace quarvel
