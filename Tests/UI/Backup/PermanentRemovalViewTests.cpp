/*
 * Checks the sheet that backs up reviewed items and then deletes them: what arms its button, what
 * it shows during a run, and what it leaves behind after success, partial success or failure. A
 * test fills in the settings and the outcome, opens the sheet on a plan, ticks both confirmations
 * and clicks. The sheet then calls a fake executor on another thread, which can be held to freeze
 * the run midway, and the result comes back through the event loop. That is why tests wait for the
 * sheet to stop being busy before they read its labels.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "Support/HangDeadline.h"
#include "UI/Backup/BackupSheetFakes.h"
#include "UI/Backup/PermanentRemovalView.h"
#include "UI/RevealClick.h"
#include "UI/StalledReveal.h"

namespace quarvel {
namespace {

using testing::child;
using testing::labels;

TEST(PermanentRemovalViewTest, TheDestructiveButtonNeedsBothConfirmationsAFolderAndAnItem) {
  struct Case {
    const char* name;
    bool busy, enabled, confirmed, destination;
    std::size_t items;
    bool allowed;
  };
  // Each row after the first changes one input of the armed case, so a refusal can be traced to
  // that input alone.
  const Case cases[] = {
      {"armed", false, true, true, true, 1, true},
      {"running", true, true, true, true, 1, false},
      {"first confirmation off", false, false, true, true, 1, false},
      {"second confirmation off", false, true, false, true, 1, false},
      {"no backup folder", false, true, true, false, 1, false},
      {"no ready item", false, true, true, true, 0, false},
  };
  for (const Case& item : cases) {
    EXPECT_EQ(PermanentRemovalView::deleteAllowed(item.busy, item.enabled, item.confirmed,
                                                  item.destination, item.items),
              item.allowed)
        << item.name;
  }
}

TEST(PermanentRemovalViewTest, TheFailureTextEndsWithTheLocationOfAWrappedFailure) {
  // This error carries the path of a leftover folder, which must close the message. The bare one
  // below has no path, so its text stops at the trailing space that would have separated the two.
  const BackupOperationError wrapped(
      BackupFailure{BackupError::changed, "/media/ana/Copias/.Quarvel-Backup-incomplete-1"});
  const BackupOperationError bare(BackupCause(BackupError::volume));
  EXPECT_EQ(PermanentRemovalView::failureText(wrapped, true),
            "Did not complete. Inspect originals and available backups before retrying. "
            "/media/ana/Copias/.Quarvel-Backup-incomplete-1");
  EXPECT_EQ(PermanentRemovalView::failureText(bare, true),
            "Did not complete. Inspect originals and available backups before retrying. ");
  EXPECT_EQ(PermanentRemovalView::failureText(bare, false),
            "No se completó. No repitas sin revisar el origen y los respaldos disponibles. ");
}

// Holds the sheet with the state its fake executor uses. The view is declared last and so
// destroyed first, while the settings, flags and outcome it reaches are still alive.
struct RemovalSheet {
  testing::SheetWorld world;
  // These flags and counters are atomic because the executor touches them on its own thread while
  // the test reads or sets them on the window's thread.
  std::atomic<bool> hold = false;
  std::atomic<bool> released = false;
  std::atomic<int> runs = 0;
  std::atomic<std::int64_t> retentionSeen = 0;
  // Read by the executor without a lock, so a test sets it before starting a run. By default the
  // backup succeeds with no item rows.
  std::expected<PermanentRemovalResult, BackupOperationError> outcome =
      PermanentRemovalResult{"/media/ana/Copias/Quarvel-Backup-1", {}};
  int attempts = 0;
  std::unique_ptr<PermanentRemovalView> view;

  // `reveal`: the sheet's own reveal through these calls.
  void open(TrashReviewPlan plan, bool english = true,
            std::optional<FileManagerCalls> reveal = std::nullopt) {
    PermanentRemovalView::Services services;
    services.settings = &world.settings;
    services.reveal = world.revealer();
    if (reveal) {
      // The file manager service takes a second argument that the sheet's one-argument callback
      // lacks, so the wrapper passes an empty one.
      services.reveal = [service = fileManagerService(RevealTarget::folder,
                                                      RevealStyle::selectItem, *reveal)](
                            const std::string& folder) { return service(folder, {}); };
    }
    // Stands in for the real deletion: it records the call and its retention days, then polls
    // every 2 ms while held. Were it called on the window's thread, a held run would block the
    // test from ever releasing it.
    services.execute = [this](const TrashReviewPlan&, const BackupDestinationRecord&,
                              std::int64_t retentionDays, const BackupCancellation&) {
      ++runs;
      retentionSeen = retentionDays;
      while (hold && !released) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      return outcome;
    };
    view = std::make_unique<PermanentRemovalView>(
        std::move(plan), english, [this] { ++attempts; }, nullptr, services);
  }
  // Releasing comes first, because a test that stopped while holding the run would otherwise wait
  // here for an executor that never returns. The wait handles events, which lets the view learn
  // that its run is over while this object still exists.
  ~RemovalSheet() {
    released = true;
    if (view)
      (void)QTest::qWaitFor([this] { return !view->busy(); }, quarvel::testing::hangMilliseconds);
  }
  QPushButton* button() { return child<QPushButton>(*view, "deleteWithBackup"); }
  QCheckBox* enable() { return child<QCheckBox>(*view, "enableDeletion"); }
  QCheckBox* confirm() { return child<QCheckBox>(*view, "confirmDeletion"); }
  // Ticks the boxes in the order a user has to, since the second stays disabled until the first is
  // on.
  void arm() {
    enable()->setChecked(true);
    confirm()->setChecked(true);
  }
  // The sheet must be armed with a destination saved: a click on a disabled button does nothing,
  // and the wait would then succeed at once without a run. ASSERT_TRUE leaves just this helper on
  // failure, not the calling test.
  void runToEnd() {
    button()->click();
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return !view->busy(); }, quarvel::testing::hangMilliseconds));
  }
};

TEST(PermanentRemovalViewTest, WithoutAFolderTheHintShowsAndNothingRuns) {
  RemovalSheet sheet;
  sheet.open(testing::reviewedPlan({testing::readyItem("Fotos")}));
  sheet.arm();
  EXPECT_EQ(labels(*sheet.view, "destinationMissing"),
            QStringList{"Set a backup folder in Settings before continuing."});
  EXPECT_FALSE(sheet.button()->isEnabled());
  // Calling run directly goes past the disabled button, which proves that run checks the
  // conditions itself.
  sheet.view->run();
  EXPECT_FALSE(sheet.view->busy());
  EXPECT_EQ(sheet.runs, 0);

  // The folder is saved while the sheet is already open, so the button and label must follow the
  // settings without reopening. Both boxes were ticked earlier, which leaves the folder as the
  // last missing condition.
  ASSERT_TRUE(sheet.world.settings.settings().save(testing::destinationRecord()));
  EXPECT_TRUE(sheet.button()->isEnabled());
  EXPECT_EQ(labels(*sheet.view, "destination"), QStringList{"/media/ana/Copias"});
}

TEST(PermanentRemovalViewTest, TurningTheFirstConfirmationOffKeepsTheSecondButDisablesIt) {
  RemovalSheet sheet;
  ASSERT_TRUE(sheet.world.settings.settings().save(testing::destinationRecord()));
  sheet.open(testing::reviewedPlan({testing::readyItem("Fotos")}));
  EXPECT_FALSE(sheet.confirm()->isEnabled());
  sheet.arm();
  EXPECT_TRUE(sheet.button()->isEnabled());
  // The second tick is kept but no longer counts, so restoring the first is enough to arm the
  // button again.
  sheet.enable()->setChecked(false);
  EXPECT_TRUE(sheet.view->confirmed());
  EXPECT_TRUE(sheet.confirm()->isChecked());
  EXPECT_FALSE(sheet.confirm()->isEnabled());
  EXPECT_FALSE(sheet.button()->isEnabled());
  sheet.enable()->setChecked(true);
  EXPECT_TRUE(sheet.button()->isEnabled());
}

TEST(PermanentRemovalViewTest, TheSheetListsItemsAndCountsBlockedEntriesOnly) {
  RemovalSheet sheet;
  // Blocked entries are reported as a number: these two give a count of 2, and the hidden file's
  // name must not appear anywhere in the sheet.
  const TrashReviewFailure hidden{TrashReviewFailure::Reason::hidden, ".env", std::nullopt};
  const TrashReviewFailure locked{TrashReviewFailure::Reason::locked, "Bloqueado", std::nullopt};
  sheet.open(testing::reviewedPlan({testing::readyItem("Fotos"), testing::readyItem("app", 1)},
                                   {hidden, locked}),
             false);
  EXPECT_EQ(labels(*sheet.view, "readyItem"), (QStringList{"Fotos", "app · excepción revisada"}));
  EXPECT_EQ(labels(*sheet.view, "blockedCount"), QStringList{"Bloqueados excluidos: 2"});
  EXPECT_FALSE(testing::allText(*sheet.view).contains(".env"));
  EXPECT_EQ(labels(*sheet.view, "scopeRoot"), QStringList{"/home/ana/Documents"});
}

TEST(PermanentRemovalViewTest, APartialRunListsOnlyAttemptedItemsAndEndsTheSheet) {
  RemovalSheet sheet;
  ASSERT_TRUE(sheet.world.settings.settings().save(testing::destinationRecord()));
  // A value set here must reach the executor, where retentionSeen records it and is compared with
  // 120 below.
  sheet.world.settings.settings().setRetentionDays(120);
  sheet.hold = true;
  // Three items are planned but the outcome names two, as when a run stops after the second. The
  // third was never attempted and must get no row.
  sheet.outcome = PermanentRemovalResult{
      "/media/ana/Copias/Quarvel-Backup-1",
      {{"uno", true, std::nullopt, std::nullopt},
       {"dos", false, "/home/ana/Documents/.Quarvel-Trash-1", std::nullopt}}};
  sheet.open(testing::reviewedPlan(
      {testing::readyItem("uno"), testing::readyItem("dos"), testing::readyItem("tres")}));
  // The sheet is shown so that the visibility check after the refused closing means something.
  sheet.view->show();
  sheet.arm();
  sheet.button()->click();
  ASSERT_TRUE(sheet.view->busy());
  EXPECT_EQ(labels(*sheet.view, "progressText"),
            QStringList{"Creating backup and processing · do not disconnect the drive"});
  EXPECT_FALSE(sheet.enable()->isEnabled());
  EXPECT_FALSE(sheet.confirm()->isEnabled());
  EXPECT_FALSE(sheet.button()->isEnabled());
  EXPECT_FALSE(child(*sheet.view, "closeSheet")->isEnabled());
  // Both ways of closing are tried during the run. A QCloseEvent starts out accepted, so finding
  // it not accepted means the sheet refused it; the visibility check covers reject as well.
  sheet.view->reject();
  QCloseEvent close;
  QCoreApplication::sendEvent(sheet.view.get(), &close);
  EXPECT_FALSE(close.isAccepted());
  EXPECT_TRUE(sheet.view->isVisible());

  // Lets the held executor return its outcome. Until then the busy state above could not end by
  // itself.
  sheet.released = true;
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return !sheet.view->busy(); }, quarvel::testing::hangMilliseconds));
  EXPECT_EQ(sheet.runs, 1);
  EXPECT_EQ(sheet.retentionSeen, 120);
  EXPECT_EQ(sheet.attempts, 1);
  // Both confirmations are withdrawn once the run ends, even though it returned a result.
  EXPECT_FALSE(sheet.view->deletionEnabled());
  EXPECT_FALSE(sheet.view->confirmed());
  EXPECT_EQ(
      labels(*sheet.view, "outcomeRow"),
      (QStringList{"uno · Original deleted", "dos · Unconfirmed: inspect backup and original"}));
  EXPECT_EQ(labels(*sheet.view, "recoveryPath"),
            QStringList{"/home/ana/Documents/.Quarvel-Trash-1"});
  EXPECT_EQ(labels(*sheet.view, "backupRetained"),
            QStringList{"Backup retained: /media/ana/Copias/Quarvel-Backup-1"});
  // One deletion per sheet: the controls are gone.
  EXPECT_EQ(sheet.enable(), nullptr);
  EXPECT_EQ(sheet.confirm(), nullptr);
  EXPECT_EQ(sheet.button(), nullptr);
  EXPECT_TRUE(child(*sheet.view, "closeSheet")->isEnabled());
  // The first click finds the backup, so its path is recorded and no message box appears. The
  // second, with revealFinds off, must produce the box.
  ASSERT_TRUE(testing::clickReveal(child<QPushButton>(*sheet.view, "showBackup")));
  EXPECT_EQ(sheet.world.revealed, std::vector<std::string>{"/media/ana/Copias/Quarvel-Backup-1"});
  EXPECT_EQ(sheet.view->findChild<QMessageBox*>("locationUnavailable"), nullptr);
  // A backup gone since then is said to be gone, with its path.
  sheet.world.revealFinds = false;
  ASSERT_TRUE(testing::clickReveal(child<QPushButton>(*sheet.view, "showBackup")));
  auto* gone = sheet.view->findChild<QMessageBox*>("locationUnavailable");
  ASSERT_NE(gone, nullptr);
  EXPECT_TRUE(gone->text().endsWith("\n\n/media/ana/Copias/Quarvel-Backup-1"));
  gone->close();
}

// Only a deleted original reads plainly; one that may still be there warns
// with the triangle in orange, whatever its neighbours did.
TEST(PermanentRemovalViewTest, EveryUnconfirmedOriginalWarns) {
  struct Case {
    const char* name;
    bool first, second;
  };
  // The mixed case matters most: its first row must stay plain while its second warns, so a colour
  // chosen for the whole list would fail.
  const Case cases[] = {
      {"all deleted", true, true},
      {"some deleted", true, false},
      {"none deleted", false, false},
  };
  const QColor orange(255, 149, 0);
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    RemovalSheet sheet;
    ASSERT_TRUE(sheet.world.settings.settings().save(testing::destinationRecord()));
    sheet.outcome = PermanentRemovalResult{"/media/ana/Copias/Quarvel-Backup-1",
                                           {{"uno", test.first, std::nullopt, std::nullopt},
                                            {"dos", test.second, std::nullopt, std::nullopt}}};
    sheet.open(testing::reviewedPlan({testing::readyItem("uno"), testing::readyItem("dos")}));
    sheet.arm();
    sheet.runToEnd();
    // Rows are matched to items by position, so they have to come in the order of the outcome:
    // index 0 is uno and index 1 is dos.
    const auto rows = sheet.view->findChildren<QWidget*>(QStringLiteral("outcomeHeadline"));
    ASSERT_EQ(rows.size(), 2);
    for (int index = 0; index < 2; ++index) {
      const bool deleted = index == 0 ? test.first : test.second;
      EXPECT_EQ(rows[index]->property("outcome").toString(),
                deleted ? QStringLiteral("all") : QStringLiteral("none"));
      EXPECT_EQ(rows[index]->property("symbol").toString(),
                deleted ? QString() : QStringLiteral("exclamationmark.triangle"));
      auto* row = rows[index]->findChild<QLabel*>(QStringLiteral("outcomeRow"));
      ASSERT_NE(row, nullptr);
      // Compares two truth values, so it tests both directions: a row for a deleted item fails if
      // it is orange, and any other row fails if it is not.
      EXPECT_EQ(row->palette().color(QPalette::WindowText) == orange, !deleted)
          << row->text().toStdString();
    }
  }
}

TEST(PermanentRemovalViewTest, AFailedRunShowsTheMessageAndMayBeArmedAgain) {
  RemovalSheet sheet;
  ASSERT_TRUE(sheet.world.settings.settings().save(testing::destinationRecord()));
  // The whole run fails, so there is no result to list. The path inside the error is expected at
  // the end of the message.
  sheet.outcome = std::unexpected(
      BackupOperationError(BackupFailure{BackupError::space, "/media/ana/Copias/.inc"}));
  sheet.open(testing::reviewedPlan({testing::readyItem("Fotos")}), false);
  sheet.arm();
  sheet.runToEnd();
  EXPECT_EQ(sheet.attempts, 1);
  EXPECT_FALSE(sheet.view->result());
  EXPECT_EQ(labels(*sheet.view, "message"),
            QStringList{"No se completó. No repitas sin revisar el origen y los respaldos "
                        "disponibles. /media/ana/Copias/.inc"});
  // The boxes are cleared but still exist, unlike after a run with a result, where they are
  // removed.
  EXPECT_FALSE(sheet.enable()->isChecked());
  EXPECT_FALSE(sheet.confirm()->isChecked());
  // A second run needs both ticks again. It is counted like the first, so a failed run also
  // reports an attempt.
  sheet.arm();
  sheet.runToEnd();
  EXPECT_EQ(sheet.runs, 2);
  EXPECT_EQ(sheet.attempts, 2);
}

// The backup a deletion made, on a mount that never answers or answers
// late: the sheet checks it in a task while the window goes on.
TEST(PermanentRemovalViewTest, ABackupOnAStalledMountIsCheckedInATask) {
  // Kept outside the lambda because the button handed back belongs to this sheet, which must live
  // on while the helper clicks it.
  std::unique_ptr<RemovalSheet> sheet;
  testing::expectRevealOverStalledMounts(
      [&](const std::string& folder, const FileManagerCalls& calls) -> testing::RevealPage {
        sheet = std::make_unique<RemovalSheet>();
        // An ASSERT cannot be used in a lambda that returns a value, so a failed save returns an
        // empty page instead.
        if (!sheet->world.settings.settings().save(testing::destinationRecord())) return {};
        // The finished run reports the helper's folder as its backup, so the button points at the
        // stalled mount. The run itself does not depend on that mount, as the executor is fake.
        sheet->outcome = PermanentRemovalResult{folder, {}};
        sheet->open(testing::reviewedPlan({testing::readyItem("uno")}), true, calls);
        sheet->view->show();
        sheet->arm();
        sheet->runToEnd();
        return {child<QPushButton>(*sheet->view, "showBackup"), folder};
      },
      "ShowItems");
}

}  // namespace
}  // namespace quarvel
