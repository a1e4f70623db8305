/*
 * Drives the review sheet from a hand-made plan to its result, with the moves replaced by a
 * function that waits for a flag. A test builds a plan, wraps it in a Sheet, sets the outcomes,
 * calls runMoves() and then finish(). Between those two calls the sheet is busy for as long as the
 * test likes, which is how the locked state is examined. The outcomes must be set before the moves
 * start, because the task reads them without a lock. Widgets are found by object name, and their
 * texts, colours and properties are compared.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Support/HangDeadline.h"
#include "UI/RevealClick.h"
#include "UI/StalledReveal.h"
#include "UI/TrashReview/TrashReviewView.h"

namespace quarvel {
namespace {

// Leaves the exceptions at their defaults; a test that needs some sets them on the returned item.
TrashReviewItem folderItem(const std::string& name, std::int64_t files, std::int64_t bytes) {
  TrashReviewItem item;
  item.name = name;
  item.isDirectory = true;
  item.fileCount = files;
  item.logicalBytes = bytes;
  return item;
}

TrashReviewItem fileItem(const std::string& name, std::int64_t bytes) {
  TrashReviewItem item;
  item.name = name;
  item.fileCount = 1;
  item.logicalBytes = bytes;
  return item;
}

// The scope is personal unless the test changes it afterwards, which decides whether the sheet
// carries the personal notice.
TrashReviewPlan planOf(std::vector<TrashReviewItem> items,
                       std::vector<TrashReviewFailure> blocked = {}) {
  TrashReviewPlan plan;
  plan.id = Uuid::unique();
  plan.scope.root = "/home/ana/Documents";
  plan.scope.personal = true;
  plan.items = std::move(items);
  plan.blocked = std::move(blocked);
  return plan;
}

// Moves that wait until the test lets them finish, answering what it set.
struct HeldMoves {
  // Written by the test's thread and read by the task, hence atomic.
  std::atomic<bool> released = false;
  std::atomic<int> runs = 0;
  // Not guarded, unlike the two above: fill it before the moves start and leave it alone until
  // they end.
  std::vector<TrashMoveOutcome> outcomes;

  // Without `revealed`, the sheet's own reveal, which checks the folder first.
  TrashReviewView::Services services(std::shared_ptr<std::vector<std::string>> revealed = {}) {
    TrashReviewView::Services services;
    // Captures a bare pointer, so this object must outlive the task. Sheet sees to that by waiting
    // in its destructor.
    services.execute = [this](const TrashReviewPlan&) {
      ++runs;
      while (!released) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      return outcomes;
    };
    // With a null list the reveal function is left unset, and the sheet falls back on its own.
    if (revealed) {
      services.reveal = [revealed](const std::string& folder) {
        revealed->push_back(folder);
        // Answers that the folder was shown, so the sheet has no reason to put up its notice of an
        // unavailable location.
        return true;
      };
    }
    return services;
  }
};

// The view is declared last and so destroyed first, while the moves and the list its services use
// still exist. The callback that counts attempts points at this object, which can be neither
// copied nor moved.
struct Sheet {
  std::shared_ptr<HeldMoves> moves = std::make_shared<HeldMoves>();
  std::shared_ptr<std::vector<std::string>> revealed = std::make_shared<std::vector<std::string>>();
  int attempts = 0;
  std::unique_ptr<TrashReviewView> view;

  // `reveal`: the sheet's own reveal through these calls.
  explicit Sheet(TrashReviewPlan plan, bool english = true, bool ownReveal = false,
                 std::optional<FileManagerCalls> reveal = std::nullopt) {
    // The condition covers both flags: the recording list is used only when neither the sheet's
    // own reveal nor a set of file manager calls was requested.
    auto services = moves->services(ownReveal || reveal ? nullptr : revealed);
    if (reveal) {
      // Adapts a service that takes two arguments to the one the sheet expects, leaving the second
      // empty.
      services.reveal = [service = fileManagerService(RevealTarget::folder,
                                                      RevealStyle::selectItem, *reveal)](
                            const std::string& folder) { return service(folder, {}); };
    }
    view = std::make_unique<TrashReviewView>(std::move(plan), english, [this] { ++attempts; },
                                             600, nullptr, std::move(services));
  }
  // Also serves a test that stops at a failed ASSERT in the middle of the moves: the task is
  // released and waited for before anything it uses is destroyed.
  ~Sheet() {
    // Must come before the wait, or the held task would keep the sheet busy until the deadline.
    moves->released = true;
    (void)QTest::qWaitFor([this] { return !view->busy(); }, quarvel::testing::hangMilliseconds);
  }
  template <typename T = QWidget>
  T* find(const char* name) const {
    // Widgets the sheet has dropped but not yet deleted would still be found by name. Deleting
    // them first makes null mean that the part is gone; it also means a pointer from an earlier
    // call may no longer be valid once the sheet has changed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return view->findChild<T*>(QString::fromUtf8(name));
  }
  // Gives an empty list when no label has the name. It does not carry out pending deletions as
  // find() does, so after the sheet has changed call find() first.
  QStringList texts(const char* name) const {
    QStringList found;
    for (auto* label : view->findChildren<QLabel*>(QString::fromUtf8(name))) {
      found << label->text();
    }
    return found;
  }
  // Expects both boxes unticked, since a click toggles them. The acceptance box exists only for a
  // plan with exceptions, and the button stays disabled until each box present is ticked.
  void runMoves() {
    find<QCheckBox>("confirmMove")->click();
    if (auto* accept = find<QCheckBox>("acceptExceptions")) accept->click();
    find<QPushButton>("moveToTrash")->click();
  }
  // Call it after runMoves(); with no moves started there are no outcomes to wait for, and it
  // gives false at the deadline.
  bool finish() {
    moves->released = true;
    return QTest::qWaitFor([this] { return view->outcomes().has_value(); },
                           quarvel::testing::hangMilliseconds);
  }
};

TEST(TrashReviewViewTest, TheMoveButtonNeedsConfirmationAcceptanceAndReadyItems) {
  struct Case {
    const char* name;
    // How many items are ready, and how many of those, counted from the first, carry an exception.
    int ready;
    int exceptional;
    bool confirm;
    bool accept;
    bool enabled;
  };
  const Case cases[] = {
      {"nothing confirmed", 2, 0, false, false, false},
      {"confirmed, no exceptions", 2, 0, true, false, true},
      {"confirmed, exceptions not accepted", 2, 1, true, false, false},
      {"accepted but not confirmed", 2, 1, false, true, false},
      {"confirmed and accepted", 2, 1, true, true, true},
      {"no ready items", 0, 0, true, false, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    std::vector<TrashReviewItem> items;
    for (int index = 0; index < test.ready; ++index) {
      items.push_back(fileItem('f' + std::to_string(index), 10));
      // With two ready and one exceptional, f0 gets a symbolic link and f1 stays plain, so one
      // exception is enough to demand acceptance for the whole plan.
      if (index < test.exceptional) items.back().exceptions.symbolicLinks = 1;
    }
    Sheet sheet(planOf(std::move(items)));
    auto* confirm = sheet.find<QCheckBox>("confirmMove");
    auto* accept = sheet.find<QCheckBox>("acceptExceptions");
    ASSERT_EQ(accept != nullptr, test.exceptional > 0);
    EXPECT_EQ(sheet.find("exceptionsCaption") != nullptr, test.exceptional > 0);
    if (test.confirm) confirm->setChecked(true);
    // The cases that accept all have an exceptional item, so the box is there.
    if (test.accept) accept->setChecked(true);
    auto* move = sheet.find<QPushButton>("moveToTrash");
    EXPECT_EQ(move->isEnabled(), test.enabled);
    // The rule holds for the action too, not only for the button.
    move->click();
    // Can be read right after the click because the moves are still held. Where the button is
    // disabled the click is ignored and the sheet stays idle.
    EXPECT_EQ(sheet.view->busy(), test.enabled);
    if (test.enabled) {
      // While the moves run nothing else can be pressed.
      EXPECT_FALSE(move->isEnabled());
      EXPECT_FALSE(confirm->isEnabled());
      if (accept != nullptr) {
        EXPECT_FALSE(accept->isEnabled());
      }
      EXPECT_FALSE(sheet.find<QPushButton>("closeSheet")->isEnabled());
      // The sheet is not shown in this test, so the question is whether the progress would be
      // visible if it were.
      EXPECT_TRUE(sheet.find("moveProgress")->isVisibleTo(sheet.view.get()));
      ASSERT_TRUE(sheet.finish());
      EXPECT_EQ(sheet.moves->runs, 1);
    }
  }
}

TEST(TrashReviewViewTest, APlanWithoutReadyItemsOnlyOffersCancel) {
  // An empty list of ready items and one blocked entry, given as its reason, the selected name and
  // the path inside it that caused the block.
  Sheet sheet(planOf({}, {{TrashReviewFailure::Reason::hidden, "Proyecto", ".secret"}}));
  EXPECT_EQ(sheet.texts("noReady"),
            QStringList{QStringLiteral("No items are ready. Cancel to adjust your selection.")});
  EXPECT_FALSE(sheet.find<QCheckBox>("confirmMove")->isEnabled());
  EXPECT_FALSE(sheet.find<QPushButton>("moveToTrash")->isEnabled());
  auto* cancel = sheet.find<QPushButton>("closeSheet");
  EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
  EXPECT_TRUE(cancel->isEnabled());
  EXPECT_EQ(sheet.texts("readyHeadline"),
            QStringList{QStringLiteral("Ready to move: 0 · Blocked: 1")});
  EXPECT_EQ(sheet.texts("countsLine"),
            QStringList{QStringLiteral("Ready: 0 · Blocked and excluded: 1")});
  ASSERT_NE(sheet.find("blockedRow"), nullptr);
  // Each row holds its words in a child label named "text". Only the name and path are compared,
  // which leaves the wording of the reason free.
  EXPECT_TRUE(sheet.find("blockedRow")
                  ->findChild<QLabel*>(QStringLiteral("text"))
                  ->text()
                  .startsWith(QStringLiteral("«Proyecto» · .secret: ")));
}

TEST(TrashReviewViewTest, RowsNameSizesAndExceptionsInTheSheetsLanguage) {
  // One file and no bytes, to check the singular "1 archivo" and that an empty size is still
  // written out as 0 B.
  TrashReviewItem project = folderItem("Proyecto", 1, 0);
  // Three project entries and one link on a single item. The third kind stays at zero and is still
  // listed in the counts.
  project.exceptions.projectEntries = 3;
  project.exceptions.symbolicLinks = 1;
  project.exceptions.examples = {{".git", TrashExceptionExample::Kind::projectMetadata}};
  TrashReviewPlan plan = planOf({project, fileItem("notas.txt", 0)});
  plan.options.includeProjectItems = true;

  Sheet spanish(plan, false);
  EXPECT_EQ(spanish.texts("itemDetail"),
            (QStringList{QStringLiteral("Carpeta completa · 1 archivo · 0 B"),
                         QStringLiteral("Archivo · 0 B")}));
  EXPECT_EQ(spanish.texts("exceptionCounts"),
            QStringList{QStringLiteral("Metadatos de proyecto: 3 · Enlaces sin recorrer: 1 · "
                                       "Elementos propios con escritura compartida: 0")});
  // Counts items, not exceptions: the project has 3 + 1 of them, yet it is one item, and notas.txt
  // has none.
  EXPECT_EQ(spanish.texts("advancedNote"),
            QStringList{QStringLiteral("Revisión avanzada: excepciones utilizadas en 1 elementos "
                                       "listos. Revisa sus detalles.")});
  // Both ready items are counted, the one with exceptions included.
  EXPECT_EQ(spanish.find<QPushButton>("moveToTrash")->text(),
            QStringLiteral("Mover 2 elementos listos a la Papelera"));
  EXPECT_EQ(spanish.texts("scopeLine"),
            QStringList{QStringLiteral("elementos personales seleccionados")});
  // The scope line begins with a blank: the warning symbol stands there.
  EXPECT_EQ(spanish.find("scopeLine")->parentWidget()->property("symbol").toString(),
            "exclamationmark.triangle");
  EXPECT_EQ(spanish.texts("personalNotice"),
            QStringList{QString::fromUtf8(
                "Cierra las apps que usen estos elementos. Si están sincronizadas, los cambios "
                "pueden propagarse a otros dispositivos. Si recuperas algo, arrástralo desde la "
                "Papelera a la carpeta original indicada arriba. Restaurar en el gestor de "
                "archivos, o trash-restore, devuelve cada elemento a la ruta original indicada.")});

  // Advanced options that no ready item needed: a note, no acceptance.
  TrashReviewPlan plain = planOf({folderItem("Fotos", 2, 1500)});
  // Enabling an option is not enough to ask for acceptance; an item has to have used it.
  plain.options.allowOwnedSharedWrite = true;
  plain.scope.personal = false;
  Sheet english(plain);
  EXPECT_EQ(
      english.texts("advancedNote"),
      QStringList{QStringLiteral("Advanced options enabled; ready items needed no exceptions.")});
  EXPECT_EQ(english.find("acceptExceptions"), nullptr);
  EXPECT_EQ(english.texts("scopeLine"), QStringList{QStringLiteral("Demo items only")});
  EXPECT_EQ(english.find("scopeLine")->parentWidget()->property("symbol").toString(),
            "exclamationmark.triangle");
  // Absent because this plan's scope is not personal, while the Spanish sheet above had it.
  EXPECT_EQ(english.find("personalNotice"), nullptr);
  // value(0) gives an empty string if there is no row, so the check fails instead of reading out
  // of range. The formatted size after the prefix is left out.
  EXPECT_TRUE(english.texts("itemDetail")
                  .value(0)
                  .startsWith(QStringLiteral("Entire folder · 2 files · ")));
}

TEST(TrashReviewViewTest, AfterTheAttemptOnlyCloseRemainsAndEachRowTellsItsResult) {
  Sheet sheet(planOf({folderItem("Fotos", 2, 10), fileItem("a.txt", 1), fileItem("b.txt", 1)},
                     {{TrashReviewFailure::Reason::symlink, "enlace", std::nullopt}}));
  // One outcome for each way a row can end. The last two carry the same error and differ only in
  // the recovery path, so the path alone decides between "Not moved" and "Could not confirm or
  // restore".
  sheet.moves->outcomes = {
      {"Fotos", true, std::nullopt, std::nullopt},
      {"a.txt", false, std::nullopt, CacheCleanupError::changed},
      {"b.txt", false, "/home/ana/Documents/.quarvel-recovery-1", CacheCleanupError::changed},
  };
  sheet.runMoves();
  ASSERT_TRUE(sheet.finish());
  EXPECT_EQ(sheet.attempts, 1);

  // The controls that start the moves are removed, not just disabled, so the same plan cannot be
  // run again from this sheet.
  EXPECT_EQ(sheet.find("confirmMove"), nullptr);
  EXPECT_EQ(sheet.find("moveToTrash"), nullptr);
  // Looked up only now, after the sheet has changed, since the button that said Cancel may have
  // been replaced.
  auto* close = sheet.find<QPushButton>("closeSheet");
  EXPECT_EQ(close->text(), QStringLiteral("Close"));
  EXPECT_TRUE(close->isEnabled());
  // Three items were included whatever became of them; the blocked link is counted apart. The
  // result line then splits the three into 1 moved and 2 not confirmed.
  EXPECT_EQ(sheet.texts("readyHeadline"),
            QStringList{QStringLiteral("Included in this operation: 3 · Blocked: 1")});
  EXPECT_EQ(sheet.texts("resultLine"),
            QStringList{QStringLiteral("Moved to Trash: 1 · Not confirmed: 2")});
  EXPECT_EQ(sheet.texts("countsLine"),
            QStringList{
                QStringLiteral("Moved to Trash: 1 · Not confirmed: 2 · Blocked and excluded: 1")});
  QStringList results;
  // The rows are expected in the order of the plan, so each text can be matched to its outcome.
  for (QWidget* row : sheet.view->findChildren<QWidget*>(QStringLiteral("itemResult"))) {
    results << row->findChild<QLabel*>(QStringLiteral("text"))->text();
  }
  EXPECT_EQ(results,
            (QStringList{QStringLiteral("Moved to Trash"),
                         QStringLiteral("Not moved. It changed, is unsupported or the system "
                                        "rejected the operation. Rescan."),
                         QStringLiteral("Could not confirm or restore. Check Trash and the "
                                        "recovery location below; do not delete it.")}));
  EXPECT_EQ(sheet.texts("recoveryPath"),
            QStringList{QStringLiteral("/home/ana/Documents/.quarvel-recovery-1")});
  auto* reveal = sheet.find<QPushButton>("revealRecovery");
  ASSERT_NE(reveal, nullptr);
  EXPECT_EQ(reveal->text(), QStringLiteral("Show recovery in file manager"));
  ASSERT_TRUE(testing::clickReveal(reveal));
  // The path reaches the reveal function unchanged and once.
  EXPECT_EQ(*sheet.revealed, std::vector<std::string>{"/home/ana/Documents/.quarvel-recovery-1"});
  EXPECT_EQ(sheet.find("locationUnavailable"), nullptr);

  close->click();
  // Closing gives Rejected even though an item was moved, so the dialog's result does not tell
  // whether anything happened; the attempt callback does.
  EXPECT_EQ(sheet.view->result(), QDialog::Rejected);
  // The attempt was reported when the moves ended, and closing must not report it again.
  EXPECT_EQ(sheet.attempts, 1);
  EXPECT_EQ(sheet.moves->runs, 1);
}

TEST(TrashReviewViewTest, NothingClosesTheSheetWhileTheMovesRun) {
  Sheet sheet(planOf({fileItem("a.txt", 1)}));
  sheet.moves->outcomes = {{"a.txt", true, std::nullopt, std::nullopt}};
  sheet.view->show();
  // The keys and the close request below need a window that is really on the screen.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.view.get()));
  sheet.runMoves();
  ASSERT_TRUE(sheet.view->busy());

  // Escape and close() are two separate ways out of a dialog, so both are tried while the moves
  // are held.
  QTest::keyClick(sheet.view.get(), Qt::Key_Escape);
  EXPECT_TRUE(sheet.view->isVisible());
  EXPECT_FALSE(sheet.view->close());
  EXPECT_TRUE(sheet.view->isVisible());
  // Nothing is reported until the moves have ended.
  EXPECT_EQ(sheet.attempts, 0);

  ASSERT_TRUE(sheet.finish());
  // The same key now closes the sheet, which shows that the lock lasts only as long as the moves.
  QTest::keyClick(sheet.view.get(), Qt::Key_Escape);
  EXPECT_FALSE(sheet.view->isVisible());
}

TEST(TrashReviewViewTest, HeightFollowsTheScreenWithinItsLimits) {
  // The pairs fit a height of 100 less than the screen, held between 420 and 720: 700 gives 600,
  // 820 gives 720, and 400 would give 300 but is raised to 420. An unknown screen gets the full
  // 720.
  const std::pair<std::optional<int>, int> cases[] = {{std::nullopt, 720}, {400, 420}, {520, 420},
                                                      {700, 600},          {820, 720}, {2000, 720}};
  for (const auto& [screen, height] : cases) {
    EXPECT_EQ(TrashReviewView::heightFor(screen), height) << screen.value_or(-1);
  }
}

// A recovery folder that is gone by the time the button is pressed: the
// sheet's own reveal asks nothing and says so, with the path.
TEST(TrashReviewViewTest, ARecoveryFolderThatIsGoneIsSaidSo) {
  // The last argument leaves the reveal function unset, so the sheet's own check of the folder is
  // what runs.
  Sheet sheet(planOf({fileItem("b.txt", 1)}), true, true);
  const std::string gone = "/nonexistent-quarvel/.quarvel-recovery-1";
  sheet.moves->outcomes = {{"b.txt", false, gone, CacheCleanupError::changed}};
  sheet.runMoves();
  ASSERT_TRUE(sheet.finish());
  ASSERT_TRUE(testing::clickReveal(sheet.find<QPushButton>("revealRecovery")));
  auto* box = sheet.find<QMessageBox>("locationUnavailable");
  ASSERT_NE(box, nullptr);
  // The path stands last, after a blank line, so it can be told apart from the message.
  EXPECT_TRUE(box->text().endsWith(QString::fromStdString("\n\n" + gone)));
  EXPECT_TRUE(sheet.revealed->empty());
}

// The recovery folder on a mount that never answers, or answers late: the
// sheet checks it in a task while the window goes on.
TEST(TrashReviewViewTest, ARecoveryFolderOnAStalledMountIsCheckedInATask) {
  // Kept outside the function below, because the button it returns belongs to the sheet and is
  // still used after it returns. Each further call replaces the sheet with a new one.
  std::unique_ptr<Sheet> sheet;
  testing::expectRevealOverStalledMounts(
      [&](const std::string& folder, const FileManagerCalls& calls) -> testing::RevealPage {
        // The calls given here go into a real file manager service, so the stalled or late answers
        // reach the sheet through its normal path.
        sheet = std::make_unique<Sheet>(planOf({fileItem("b.txt", 1)}), true, false, calls);
        sheet->moves->outcomes = {{"b.txt", false, folder, CacheCleanupError::changed}};
        sheet->view->show();
        sheet->runMoves();
        // An empty page, with no button, tells the caller that the moves did not end in time.
        if (!sheet->finish()) return {};
        return {sheet->find<QPushButton>("revealRecovery"), folder};
      },
      "ShowItems");
}

}  // namespace
}  // namespace quarvel

namespace quarvel {
namespace {

// The result line reads as a success only when every entry moved.
TEST(TrashReviewViewTest, TheResultLineWarnsUnlessEveryEntryMoved) {
  // One flag for each entry in plan order, then the two properties expected on the headline.
  struct Case {
    const char* name;
    std::vector<bool> moved;
    const char* outcome;
    const char* symbol;
  };
  const std::vector<Case> cases{
      {"all moved", {true, true}, "all", "checkmark.circle"},
      {"some moved", {true, false}, "some", "exclamationmark.triangle"},
      {"none moved", {false, false}, "none", "exclamationmark.triangle"},
  };
  const QColor orange(255, 149, 0);
  for (const Case& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    Sheet sheet(planOf({fileItem("a.txt", 1), fileItem("b.txt", 2)}));
    for (std::size_t index = 0; index < testCase.moved.size(); ++index) {
      // The names follow the two items of the plan, so a case must have exactly two flags.
      sheet.moves->outcomes.push_back(
          {index == 0 ? "a.txt" : "b.txt", static_cast<bool>(testCase.moved[index]), {}, {}});
    }
    sheet.runMoves();
    ASSERT_TRUE(sheet.finish());
    auto* headline = sheet.find("outcomeHeadline");
    ASSERT_NE(headline, nullptr);
    EXPECT_EQ(headline->property("outcome").toString(), QString::fromLatin1(testCase.outcome));
    EXPECT_EQ(headline->property("symbol").toString(), QString::fromLatin1(testCase.symbol));
    const QColor colour = sheet.find<QLabel>("resultLine")->palette().color(QPalette::WindowText);
    // Compares two yes-or-no answers: the line must be orange for "some" and "none", and must not
    // be orange for "all".
    EXPECT_EQ(colour == orange, std::string(testCase.outcome) != "all");
  }
}

// Until its confirmation is ticked the move button is drawn as the disabled
// button it is, not in the destructive red.
TEST(TrashReviewViewTest, TheMoveButtonLooksDisabledBeforeItsConfirmation) {
  Sheet sheet(planOf({fileItem("a.txt", 1)}));
  auto* move = sheet.find<QPushButton>("moveToTrash");
  const QColor red(215, 0, 21);
  EXPECT_FALSE(move->isEnabled());
  // Reads the colours of the disabled state, the ones used while the button is off. An overall red
  // would reach this group too and make it look ready to press.
  EXPECT_NE(move->palette().color(QPalette::Disabled, QPalette::ButtonText), red);
  sheet.find<QCheckBox>("confirmMove")->click();
  EXPECT_TRUE(move->isEnabled());
  // Red belongs to the active state, and is checked once the tick has enabled the button.
  EXPECT_EQ(move->palette().color(QPalette::Active, QPalette::ButtonText), red);
}

}  // namespace
}  // namespace quarvel
