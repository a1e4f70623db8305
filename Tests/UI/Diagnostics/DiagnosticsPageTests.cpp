/*
 * Drives the diagnostics page through a whole window and checks what a person would see. The tests
 * choose a section or folder on the model, press the page's own buttons or keys, and wait until
 * the model and the widgets show the outcome. Held readings let them look at states that would
 * otherwise pass too quickly, and the real scanner is used where segments or sizes have to be
 * genuine. Two tests also listen to the model's signals to see what each redraw left on the page.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTest>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Support/TemporaryFolder.h"
#include "Support/TestLocalizers.h"
#include "UI/Diagnostics/CandidateRow.h"
#include "UI/Diagnostics/DiagnosticExportPreview.h"
#include "UI/Diagnostics/DiagnosticsPageFixture.h"
#include "UI/Diagnostics/ExplorationPanel.h"
#include "UI/Diagnostics/ExplorationTexts.h"
#include "UI/Diagnostics/ExploredEntryRow.h"
#include "UI/Shell/ModuleNavigation.h"

namespace quarvel {
namespace {

using testing::PageWindow;
using testing::TemporaryFolder;

using test_localizers::english;

// The service's gate stays closed, so the reading cannot finish by itself and the busy state can
// be examined at leisure. Processes is chosen because its reading offers a stop button.
TEST(DiagnosticsPageTest, RunThenStopShowsTheCancelledReadingAndItsCompletion) {
  TemporaryFolder home;
  PageWindow window(home.path().string());
  window.model->select(DiagnosticSection::processes);
  EXPECT_TRUE(window.shown("readyBlock"));
  EXPECT_FALSE(window.shown("stop"));

  window.button("run")->click();
  // Checked without a wait: the click alone must make the model busy, so a second press has no gap
  // to slip through.
  ASSERT_TRUE(window.model->isBusy());
  EXPECT_FALSE(window.button("run")->isEnabled());
  EXPECT_EQ(window.text("activityText"), QStringLiteral("Analyzing…"));
  // "Cancel" and not "Finish now", which is kept for explorations.
  EXPECT_EQ(window.button("stop")->text(), QStringLiteral("Cancel"));
  EXPECT_FALSE(window.shown("readyBlock"));
  EXPECT_FALSE(window.shown("resultCard"));

  window.button("stop")->click();
  // A cancelled reading still has to wind down, so the result is looked at only after the model
  // has stopped being busy.
  ASSERT_TRUE(PageWindow::waitFor([&] { return !window.model->isBusy(); }));
  EXPECT_TRUE(window.shown("resultCard"));
  EXPECT_EQ(window.text("resultTitle"), QStringLiteral("Analysis cancelled"));
  EXPECT_TRUE(window.text("completionLine").startsWith(QStringLiteral("Reading completed: ")));
  EXPECT_FALSE(window.shown("stop"));
  EXPECT_TRUE(window.button("run")->isEnabled());
  // A cancelled reading still counts as a result that can be reported.
  EXPECT_TRUE(window.shown("reportRow"));
}

// Shortcuts need an active window, hence the show and the wait. The reading is started by key as
// well, which proves that the shortcuts worked before the gate is closed.
TEST(DiagnosticsPageTest, EscapeStopsOnlyWhileTheMainShortcutsAreOn) {
  TemporaryFolder home;
  PageWindow window(home.path().string());
  window.view->show();
  window.view->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.view.get()));
  window.model->select(DiagnosticSection::processes);
  QTest::keyClick(window.view.get(), Qt::Key_R, Qt::ControlModifier);
  ASSERT_TRUE(window.model->isBusy());

  // A busy module page closes the gate; the key then does nothing here.
  window.view->moduleNavigation().setBusy(ModulePage::catalog, true);
  ASSERT_FALSE(window.view->mainShortcutsEnabled());
  QTest::keyClick(window.view.get(), Qt::Key_Escape);
  EXPECT_FALSE(window.model->isCancelling());
  window.view->moduleNavigation().setBusy(ModulePage::catalog, false);

  // The same key once the gate is open again: the earlier press was ignored, not saved up, and
  // this one takes effect at once.
  QTest::keyClick(window.view.get(), Qt::Key_Escape);
  EXPECT_TRUE(window.model->isCancelling());
  ASSERT_TRUE(PageWindow::waitFor([&] { return !window.model->isBusy(); }));
  // The reading ended as cancelled, which rules out that it merely finished on its own.
  EXPECT_TRUE(window.model->result()->wasCancelled());
}

// Selecting a section is enough to change the blocks; nothing is run here, so no waiting is
// needed.
TEST(DiagnosticsPageTest, BlocksFollowTheSectionAndTheEnvironment) {
  TemporaryFolder home;
  PageWindow intel(home.path().string());
  EXPECT_FALSE(intel.shown("compatibilityNotice"));
  EXPECT_FALSE(intel.shown("scanModeCard"));
  EXPECT_TRUE(intel.shown("readyBlock"));
  EXPECT_TRUE(intel.text("closingNote").startsWith(QStringLiteral("Results guide your review.")));
  // The three folder blocks appear together for files, and run is off until a folder has been
  // chosen. Moving on to memory takes the exploration card away again, so blocks of the previous
  // section do not linger.
  intel.model->select(DiagnosticSection::files);
  for (const char* block : {"scanModeCard", "folderCard", "explorationCard"}) {
    EXPECT_TRUE(intel.shown(block)) << block;
  }
  EXPECT_FALSE(intel.button("run")->isEnabled());
  EXPECT_TRUE(intel.shown("chooseFolder"));
  intel.model->select(DiagnosticSection::memory);
  EXPECT_FALSE(intel.shown("explorationCard"));

  // A second window with a translated environment: the notice missing in the first one appears,
  // and its text follows the language.
  PageWindow rosetta(home.path().string(), MacExecutionEnvironment::rosetta, AppLanguage::spanish);
  EXPECT_TRUE(rosetta.shown("compatibilityNotice"));
  EXPECT_TRUE(rosetta.text("compatibilityText").startsWith(QStringLiteral("Estás ejecutando")));
}

// Goes through a full exploration by its buttons. Each press is answered by the held exploration's
// next snapshot, so the test waits for the label to change before it reads the rest of the page.
TEST(DiagnosticsPageTest, AnExplorationPausesContinuesAndFinishesFromTheHeader) {
  TemporaryFolder home;
  const std::filesystem::path folder = home.folder("Projects", 0700);
  PageWindow window(home.path().string());
  // Has to come before run, since the exploration copies it at its start.
  window.exploration->progress = FolderScanProgress(812, 67, 8.9);
  window.model->select(DiagnosticSection::files);
  window.model->chooseFolder(QString::fromStdString(folder.string()));
  window.button("run")->click();
  // The pause button appears once the exploration's state has reached the page, which makes it the
  // sign that the walk is under way.
  ASSERT_TRUE(PageWindow::waitFor([&] { return window.shown("pauseOrContinue"); }));
  EXPECT_EQ(window.button("pauseOrContinue")->text(), QStringLiteral("Pause"));
  EXPECT_EQ(window.button("stop")->text(), QStringLiteral("Finish now"));
  EXPECT_EQ(window.text("explorationStatus"),
            QStringLiteral("Reviewing files · total not yet known"));

  window.button("pauseOrContinue")->click();
  ASSERT_TRUE(PageWindow::waitFor(
      [&] { return window.button("pauseOrContinue")->text() == QStringLiteral("Continue"); }));
  EXPECT_EQ(window.text("explorationStatus"), QStringLiteral("Paused · continue or finish"));
  // Paused is not running: no indicator, no "Analyzing…".
  EXPECT_FALSE(window.shown("activity"));
  window.button("pauseOrContinue")->click();
  ASSERT_TRUE(PageWindow::waitFor(
      [&] { return window.button("pauseOrContinue")->text() == QStringLiteral("Pause"); }));
  EXPECT_TRUE(window.shown("activity"));
  EXPECT_EQ(window.text("activityText"), QStringLiteral("Analyzing…"));

  // Ends the walk as completed. The title then speaks of a finished traversal, where a cancel
  // would have left a partial one.
  window.exploration->finished = true;
  ASSERT_TRUE(PageWindow::waitFor([&] { return !window.model->isBusy(); }));
  EXPECT_EQ(window.text("resultTitle"), QStringLiteral("Traversal finished within scope"));
  EXPECT_EQ(window.text("explorationStatus"), QStringLiteral("Traversal coverage"));
  EXPECT_FALSE(window.shown("pauseOrContinue"));
}

// The real walk, paused by itself after every few entries: the page names
// the pause, says the segment's budget ran out, and offers Continue and
// Finish now; Continue walks one more segment, Finish now ends it there.
TEST(DiagnosticsPageTest, TheAutomaticPauseOffersContinueAndFinishNow) {
  struct Language {
    AppLanguage language;
    const char* paused;
    const char* budget;
    const char* continueText;
    const char* finishNow;
    const char* partial;
  };
  const Language languages[] = {
      {AppLanguage::english, "Paused · continue or finish",
       "This segment reached its budget. Continue starts another segment without restarting.",
       "Continue", "Finish now", "Partial traversal"},
      {AppLanguage::spanish, "Pausado · puedes continuar o finalizar",
       "Se alcanzó el presupuesto de este tramo. Continuar abre otro tramo sin reiniciar.",
       "Continuar", "Finalizar ahora", "Recorrido parcial"},
  };
  for (const Language& language : languages) {
    SCOPED_TRACE(language.continueText);
    TemporaryFolder home;
    const std::filesystem::path folder = home.folder("Projects", 0700);
    for (int index = 0; index < 40; ++index) {
      home.file("Projects/file" + std::to_string(index) + ".txt", "contents");
    }
    // Segments of 5 entries against 40 files: the walk pauses by itself long before its end, and
    // two segments still leave it partial.
    PageWindow window(home.path().string(), MacExecutionEnvironment::nativeIntel, language.language,
                      {}, testing::pausingEvery(5));
    window.model->select(DiagnosticSection::files);
    window.model->chooseFolder(QString::fromStdString(folder.string()));
    window.button("run")->click();
    const QString continueText = QString::fromUtf8(language.continueText);
    // Waits for a pause that lies beyond the given count. The label alone would not do: right
    // after Continue is pressed the button may still show the old pause, and the higher count
    // proves that a new segment was walked.
    const auto pausedAfter = [&](std::int64_t visited) {
      return PageWindow::waitFor([&] {
        const auto& progress = window.model->folderProgress();
        return window.shown("pauseOrContinue") &&
               window.button("pauseOrContinue")->text() == continueText && progress &&
               progress->visited > visited;
      });
    };
    ASSERT_TRUE(pausedAfter(0));
    // The count at the first pause, against which the next one is measured.
    const std::int64_t first = window.model->folderProgress()->visited;
    // A paused walk still counts as busy: it holds its place and waits, so no result is there yet.
    EXPECT_TRUE(window.model->isBusy());
    EXPECT_EQ(window.text("explorationStatus"), QString::fromUtf8(language.paused));
    EXPECT_TRUE(window.shown("budgetNote"));
    EXPECT_EQ(window.text("budgetNote"), QString::fromUtf8(language.budget));
    EXPECT_EQ(window.button("stop")->text(), QString::fromUtf8(language.finishNow));
    EXPECT_TRUE(window.button("stop")->isEnabled());
    EXPECT_TRUE(window.button("pauseOrContinue")->isEnabled());
    EXPECT_FALSE(window.shown("activity")) << "a paused walk shows no activity";

    window.button("pauseOrContinue")->click();
    ASSERT_TRUE(pausedAfter(first)) << "Continue walks one more segment";
    EXPECT_EQ(window.text("explorationStatus"), QString::fromUtf8(language.paused));

    // Pressed during a pause, so the walk has to wake up in order to end; if the pause held on,
    // the wait below would run out.
    window.button("stop")->click();
    ASSERT_TRUE(PageWindow::waitFor([&] { return !window.model->isBusy(); }));
    EXPECT_EQ(window.text("resultTitle"), QString::fromUtf8(language.partial));
    EXPECT_FALSE(window.shown("pauseOrContinue"));
    EXPECT_FALSE(window.shown("budgetNote"));
  }
}

// One file, one size: the exploration panel's row and the candidate list
// below it name a file of the folder with the same text, in both languages.
TEST(DiagnosticsPageTest, TheFilesPageNamesOneSizePerFile) {
  const struct {
    AppLanguage language;
    const char* size;
  } languages[] = {{AppLanguage::english, "157.3 MB"}, {AppLanguage::spanish, "157,3 MB"}};
  for (const auto& language : languages) {
    SCOPED_TRACE(language.size);
    TemporaryFolder home;
    const std::filesystem::path folder = home.folder("Copias", 0700);
    // 150 MiB: a "large" candidate, read as a different figure in binary units.
    std::filesystem::resize_file(home.file("Copias/copia-telefono.tar"), 157'286'400);
    home.file("Copias/notas.txt", "notas");
    PageWindow window(home.path().string(), MacExecutionEnvironment::nativeIntel, language.language,
                      {}, DiagnosticsDashboardModel::scannerExploration());
    window.model->select(DiagnosticSection::files);
    window.model->chooseFolder(QString::fromStdString(folder.string()));
    window.button("run")->click();
    // Both conditions are needed: the model may be done a moment before the candidate list has
    // been drawn.
    ASSERT_TRUE(PageWindow::waitFor(
        [&] { return !window.model->isBusy() && window.find("candidateRow") != nullptr; }));

    // Gathers the size texts under each file name from both views. The file lies directly in the
    // chosen folder, so its name in one view equals its path in the other and both land under one
    // key.
    std::map<QString, QStringList> sizes;
    for (ExploredEntryRow* row : window.page()->findChildren<ExploredEntryRow*>(QStringLiteral("fileRow"))) {
      sizes[row->name()] << row->sizeText();
    }
    for (CandidateRow* row : window.page()->findChildren<CandidateRow*>()) {
      // The detail reads like "157.3 MB · 1 day since modification"; the part before the first
      // separator is the size.
      sizes[row->path()] << row->detail().section(QStringLiteral(" \u00B7 "), 0, 0);
    }
    // Named twice, the same both times; every other name has one size too.
    const QString size = QString::fromUtf8(language.size);
    // Two entries are expected, so the check also fails if one of the views leaves the file out.
    EXPECT_EQ(sizes[QStringLiteral("copia-telefono.tar")], QStringList({size, size}));
    for (const auto& [name, shown] : sizes) {
      // A set of the texts has one element when they agree, whether the name came up once or
      // several times.
      EXPECT_EQ(QSet<QString>(shown.begin(), shown.end()).size(), 1) << name.toStdString();
    }
  }
}

// A redrawn block shows its new content at once: no frame of an empty card
// between two progress snapshots of a walk, or when its result arrives.
TEST(DiagnosticsPageTest, CardsNeverPaintEmptyWhileAWalkRedraws) {
  TemporaryFolder home;
  const std::filesystem::path folder = home.folder("Projects", 0700);
  PageWindow window(home.path().string());
  window.view->resize(1100, 800);
  window.view->show();
  window.exploration->progress = FolderScanProgress(812, 67, 8.9);
  window.model->select(DiagnosticSection::files);
  window.model->chooseFolder(QString::fromStdString(folder.string()));
  ASSERT_TRUE(window.page()->isVisible());

  int progressRedraws = 0;
  // Counted in the handlers and compared at the end, since an empty card may last for a single
  // signal and be gone by the time a wait looks at it.
  int emptyProgress = 0;
  int emptyResults = 0;
  // Connected after the page's own redraws, so they see what a paint would.
  QObject::connect(window.model, &DiagnosticsDashboardModel::progressChanged, window.page(), [&] {
    // The signal also comes when there is no progress to show; a missing status is correct then
    // and must not be counted.
    if (!window.model->folderProgress()) return;
    ++progressRedraws;
    // Looked up directly and not through the fixture's find, which would carry out pending
    // deletions first and so change the state being observed.
    auto* status = window.page()->findChild<QLabel*>(QStringLiteral("explorationStatus"));
    if (status == nullptr || !status->isVisible()) ++emptyProgress;
  });
  QObject::connect(window.model, &DiagnosticsDashboardModel::resultChanged, window.page(), [&] {
    if (!window.model->result()) return;
    auto* title = window.page()->findChild<QLabel*>(QStringLiteral("resultTitle"));
    if (title == nullptr || !title->isVisible()) ++emptyResults;
  });

  window.button("run")->click();
  ASSERT_TRUE(PageWindow::waitFor([&] { return window.shown("pauseOrContinue"); }));
  window.button("pauseOrContinue")->click();
  ASSERT_TRUE(PageWindow::waitFor(
      [&] { return window.button("pauseOrContinue")->text() == QStringLiteral("Continue"); }));
  window.exploration->finished = true;
  ASSERT_TRUE(PageWindow::waitFor([&] { return !window.model->isBusy(); }));
  // Without at least two redraws, one for the walk and one for the pause, the zero below would
  // prove nothing.
  EXPECT_GE(progressRedraws, 2);
  EXPECT_EQ(emptyProgress, 0);
  EXPECT_EQ(emptyResults, 0);
}

// A walk's snapshots come far faster than anyone reads them: the page draws
// them in place, no more often than a few times a second, the newest one
// winning; a pause is drawn the moment it arrives.
TEST(DiagnosticsPageTest, AWalksProgressIsDrawnInPlaceAtAHumanPaceAndItsPauseAtOnce) {
  TemporaryFolder home;
  const std::filesystem::path folder = home.folder("Projects", 0700);
  constexpr std::int64_t steps = 150;
  // Step 3 gives 300 visited entries, with Photos at 9 and Music at 6. The numbers change at every
  // step while the two names and their order stay, so the rows have no reason to be replaced.
  const auto snapshot = [](std::int64_t step) {
    FolderScanProgress progress(step * 100, step, static_cast<double>(step) / 100);
    progress.largestFolders = {{"Photos", 3 * step, std::nullopt},
                               {"Music", 2 * step, std::nullopt}};
    return progress;
  };
  // Shared, since the walk reads it on another thread and the callable keeps its own hold on it.
  auto go = std::make_shared<std::atomic<bool>>(false);
  PageWindow window(
      home.path().string(), MacExecutionEnvironment::nativeIntel, AppLanguage::english, {},
      [go, snapshot](const std::string&, const LargeFolderOptions&,
                     std::shared_ptr<DiagnosticCancellation> cancellation,
                     std::shared_ptr<FolderScanControl> control,
                     LargeFolderScanner::ProgressCallback publish,
                     const LocationContext&) -> std::expected<LargeFolderScanResult, ReaderError> {
        // One snapshot, then a halt: the test gets time to note the widgets of the first drawing
        // before the flood begins.
        publish(snapshot(1));
        while (!*go && !cancellation->isCancelled()) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // 149 snapshots about 2 ms apart, so the burst takes at least some 300 ms and spans more
        // than one drawing interval.
        for (std::int64_t step = 2; step <= steps; ++step) {
          publish(snapshot(step));
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // As the walk pauses at a checkpoint after a person's Pause.
        control->pause();
        // Same numbers as the last step, with the pause flag as the sole difference, so the page
        // has to react to the pause itself.
        FolderScanProgress paused = snapshot(steps);
        paused.paused = true;
        publish(paused);
        // Blocks until the test presses Continue or the walk is cancelled; the cancel is what
        // keeps a failed test from hanging here.
        control->waitIfPaused(*cancellation);
        FolderScanProgress last = snapshot(steps);
        last.traversalFinished = !cancellation->isCancelled();
        publish(last);
        FileCandidatesReport report;
        report.schemaVersion = 2;
        report.visitedEntries = last.visited;
        return LargeFolderScanResult{report, last};
      });
  // Whatever a failed expectation leaves, the walk ends with the test.
  struct Finish {
    DiagnosticsDashboardModel* model;
    ~Finish() { model->cancel(); }
  } finish{window.model};
  window.model->select(DiagnosticSection::files);
  window.model->chooseFolder(QString::fromStdString(folder.string()));
  window.button("run")->click();
  const QString first = QString::fromStdString(progressSummary(english, snapshot(1)));
  ASSERT_TRUE(PageWindow::waitFor([&] { return window.text("progressSummary") == first; }));

  auto* panel = window.page()->findChild<ExplorationPanel*>();
  // Taken once the first snapshot is on the page, so the building of the panel itself is not
  // counted.
  const std::size_t rebuilds = panel->rebuilds();
  // These pointers turn null when their widget is destroyed, so a replaced label is noticed
  // instead of being read after its end.
  const QPointer<QLabel> summary = window.find<QLabel>("progressSummary");
  const QPointer<QLabel> status = window.find<QLabel>("explorationStatus");
  QPushButton* pauseOrContinue = window.button("pauseOrContinue");
  std::vector<QPointer<QWidget>> rows;
  for (QWidget* row : window.page()->findChildren<QWidget*>(QStringLiteral("folderRow"))) {
    rows.emplace_back(row);
  }
  ASSERT_EQ(rows.size(), 2u);

  int drawnAtOnce = 0;
  // Empty until the first paused snapshot arrives, then true or false. The wait below ends on
  // either answer, so a late drawing fails the check and does not use up the deadline.
  std::optional<bool> pauseDrawnAtOnce;
  // Connected after the page's own redraw: it sees what a paint would.
  QObject::connect(window.model, &DiagnosticsDashboardModel::progressChanged, window.page(), [&] {
    const auto& progress = window.model->folderProgress();
    if (!window.model->isBusy() || !progress || summary.isNull() || status.isNull()) return;
    // The label matches the newest snapshot only if the page has drawn it by the time this handler
    // runs; a snapshot put off for later leaves older numbers there.
    const bool drawn = summary->text() == QString::fromStdString(progressSummary(english, *progress));
    if (progress->paused) {
      if (!pauseDrawnAtOnce) {
        pauseDrawnAtOnce = drawn &&
                           status->text() == QStringLiteral("Paused \u00B7 continue or finish") &&
                           pauseOrContinue->text() == QStringLiteral("Continue");
      }
    } else if (drawn) {
      // Counts the snapshots drawn as they came, the pause excluded, since that one is meant to
      // break the pace.
      ++drawnAtOnce;
    }
  });
  // Started before the walk is released, so the measured time covers the whole burst and the limit
  // below is never too tight.
  QElapsedTimer clock;
  clock.start();
  *go = true;
  ASSERT_TRUE(PageWindow::waitFor([&] { return pauseDrawnAtOnce.has_value(); }));
  const qint64 elapsed = clock.elapsed();
  EXPECT_TRUE(*pauseDrawnAtOnce);
  // At most one draw every 200 ms as the snapshots arrive; the rest wait.
  EXPECT_LE(drawnAtOnce, 2 + elapsed / 200) << "in " << elapsed << " ms";
  // No rebuild during the burst, and the labels and rows found now are the very objects noted
  // before it: the texts were changed in place.
  EXPECT_EQ(panel->rebuilds(), rebuilds);
  EXPECT_EQ(window.find<QLabel>("progressSummary"), summary.data());
  EXPECT_EQ(window.find<QLabel>("explorationStatus"), status.data());
  const auto now = window.page()->findChildren<QWidget*>(QStringLiteral("folderRow"));
  ASSERT_EQ(now.size(), 2);
  EXPECT_EQ(now[0], rows[0].data());
  EXPECT_EQ(now[1], rows[1].data());

  ASSERT_TRUE(PageWindow::waitFor(
      [&] { return pauseOrContinue->text() == QStringLiteral("Continue"); }));
  // Releases the walk from its wait; it then publishes its last snapshot as finished, which gives
  // the title below.
  pauseOrContinue->click();
  ASSERT_TRUE(PageWindow::waitFor([&] { return !window.model->isBusy(); }));
  EXPECT_EQ(window.text("resultTitle"), QStringLiteral("Traversal finished within scope"));
}

TEST(DiagnosticsPageTest, PreparedReportOpensThePreviewWithTheExportsText) {
  TemporaryFolder home;
  PageWindow window(home.path().string());
  // Opened before run, so this reading goes through without being held.
  window.service->gate.open();
  window.button("run")->click();
  ASSERT_TRUE(PageWindow::waitFor([&] { return window.model->canPrepareExport(); }));
  ASSERT_TRUE(window.shown("reportRow"));
  window.view->show();
  window.view->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.view.get()));
  // Opens the preview by its shortcut as a sheet, which is why the window had to be shown and
  // active first.
  QTest::keyClick(window.view.get(), Qt::Key_E, Qt::ControlModifier);
  auto* preview = qobject_cast<DiagnosticExportPreview*>(window.view->sheet());
  ASSERT_NE(preview, nullptr);
  // Prepared a second time from the same result: the preview has to show what the model exports,
  // in the window's language, both in its report and in its text field.
  const auto expected = window.model->prepareExport(window.view->languages().localizer());
  EXPECT_EQ(preview->report().text, expected->text);
  EXPECT_EQ(preview->findChild<QPlainTextEdit*>(QStringLiteral("reportText"))
                ->toPlainText()
                .toStdString(),
            expected->text);
  // The open sheet switches the main shortcuts off, so a key meant for the preview cannot start a
  // reading behind it.
  EXPECT_FALSE(window.view->mainShortcutsEnabled());
}

// The same button is pressed twice, with the folder present and then gone. The first press sets
// the baseline: one reveal and no alert.
TEST(DiagnosticsPageTest, ShowInFinderChecksTheFolderAndRaisesTheAlertWhenItChanged) {
  TemporaryFolder home;
  const std::filesystem::path folder = home.folder("Photos", 0700);
  PageWindow window(home.path().string());
  window.model->select(DiagnosticSection::files);
  window.model->chooseFolder(QString::fromStdString(folder.string()));
  // The folder is checked off the main thread; the reveal follows.
  window.button("revealFolder")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window.revealed->empty(); }, 60000));
  EXPECT_EQ(*window.revealed, std::vector<std::string>{"folder:" + folder.string()});
  EXPECT_FALSE(window.view->state().finderError());

  // The folder is empty, so a plain remove is enough. The page still has it as its chosen folder
  // and learns of the loss only when it checks.
  std::filesystem::remove(folder);
  window.button("revealFolder")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.view->state().finderError(); }, 60000));
  // Still the one entry from before: a folder that fails its check is not revealed.
  EXPECT_EQ(window.revealed->size(), 1u);
}

// Uses the plain DashboardFeatures and not the fixture's version, so it is the program's own
// factory that has to recognise the model.
TEST(DiagnosticsPageTest, TheWindowBuildsThePageOnlyOverTheDiagnosticsModel) {
  DashboardFeatures features;
  TemporaryFolder home;
  PageWindow real(home.path().string());
  // Made without a parent, so the test owns the page and deletes it itself, while the window it
  // refers to is still alive.
  QWidget* page = features.makeDiagnosticsPage(*real.view, nullptr);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->objectName(), QStringLiteral("diagnosticsPage"));
  delete page;

  DashboardView::Options options;
  // A model of another type: the factory has to answer with null and not build a page over
  // something it cannot use.
  options.model = std::make_unique<testing::FakeDashboardModel>();
  options.languages = testing::fixedLanguages(AppLanguage::english);
  options.scopeProvider = [](const std::optional<QString>&) { return std::nullopt; };
  // Nothing of this process's own settings, data folder or bundle.
  options.appInfo = AppInfo::fromPropertyList(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict></dict></plist>");
  options.history = testing::unusedHistory();
  DashboardView fake(std::move(options));
  EXPECT_EQ(features.makeDiagnosticsPage(fake, nullptr), nullptr);
}

}  // namespace
}  // namespace quarvel
