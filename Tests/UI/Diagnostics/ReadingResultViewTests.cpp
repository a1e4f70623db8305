/*
 * Checks what a reading's result shows on screen: the heading, the metric rows, the process
 * rankings, the candidate list and the glossary. Most tests build a Harness, which owns the view,
 * the result and the context, draws once when built, and finds labels and rows by object name. A
 * filter or order picked in a combo box travels through the view's signal back to the harness,
 * which changes the context and draws again. Lookups in the harness deliver pending deletions
 * first, so widgets dropped by a redraw are not found beside their successors.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QToolButton>

#include <string>
#include <vector>

#include "QuarvelDiagnostics/DashboardResultMessage.h"
#include "QuarvelDiagnostics/LocalDashboardService.h"
#include "QuarvelDiagnostics/ResultFixtures.h"
#include "QuarvelDiagnostics/ResultGuidance.h"
#include "Support/TestLocalizers.h"
#include "UI/Diagnostics/CandidateRow.h"
#include "UI/Diagnostics/ExplorationTexts.h"
#include "UI/Diagnostics/ReadingResultView.h"
#include "UI/Diagnostics/ResultTexts.h"

namespace quarvel {
namespace {

using namespace testing;

using test_localizers::english;

// Plays the diagnostics model: keeps the candidate choices and redraws.
struct Harness {
  ReadingResultView view;
  DashboardResult result;
  ReadingResultContext context;

  // The connections capture `this`, so a harness must stay at its address. The view is a QObject
  // and cannot be copied, which makes the harness uncopyable too.
  Harness(DashboardResult shown, DiagnosticSection section,
          std::optional<FolderScanProgress> progress = std::nullopt)
      : result(std::move(shown)) {
    context.section = section;
    context.progress = std::move(progress);
    QObject::connect(&view, &ReadingResultView::filterChosen, [this](CandidateFilter filter) {
      context.presentation.filter = filter;
      // A new filter gives a new list, in which the old page number may lie past the end, so the
      // list restarts at page 0.
      context.candidatePage = 0;
      redraw();
    });
    QObject::connect(&view, &ReadingResultView::orderChosen, [this](CandidateOrder order) {
      context.presentation.order = order;
      context.candidatePage = 0;
      redraw();
    });
    redraw();
  }
  // Filter and order picks call this themselves. A test that replaces `result` has to call it by
  // hand before it looks at the view.
  void redraw() { view.display(english, result, context); }

  QString text(const char* name) const {
    // A widget released with deleteLater stays in the tree until its deletion is delivered, so
    // findChild could return the old label. The null receiver covers the objects of this whole
    // thread.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto* label = view.findChild<QLabel*>(QString::fromUtf8(name));
    // A missing label and an empty one both give an empty string, so a test for isEmpty() accepts
    // either.
    return label == nullptr ? QString() : label->text();
  }
  QString symbol() const {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The image is compared by the name kept in the widget's "symbol" property, with no look at
    // what is painted.
    return view.findChild<QWidget*>(QStringLiteral("resultHeading"))->property("symbol").toString();
  }
  std::vector<std::string> texts(const char* name) const {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::vector<std::string> found;
    // The texts keep the order findChildren gives, so a comparison with a whole list checks the
    // order of the rows as well as their content.
    for (auto* label : view.findChildren<QLabel*>(QString::fromUtf8(name))) {
      found.push_back(label->text().toStdString());
    }
    return found;
  }
  std::vector<std::string> paths() const {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::vector<std::string> found;
    for (auto* row : view.findChildren<CandidateRow*>()) found.push_back(row->path().toStdString());
    return found;
  }
  void choose(const char* picker, int index) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto* combo = view.findChild<QComboBox*>(QString::fromUtf8(picker));
    combo->setCurrentIndex(index);
    // Qt emits activated only for a choice by the user, not for setCurrentIndex, so it is emitted
    // by hand to play the user's pick.
    emit combo->activated(index);
  }
};

// A walk that reached its end but met 3 errors. The tests below expect "Traversal finished with
// unassessed areas" as its title and a summary that counts the 3.
FolderScanProgress finishedWalk() {
  FolderScanProgress progress(812, 67, 8.9);
  progress.traversalFinished = true;
  progress.errors = 3;
  return progress;
}

TEST(ResultHeadingTest, ImageByStateAndTextsFromTheExplorationWhenThereIsOne) {
  const DashboardResult storage = DashboardResult::system(storageReport(DiagnosticStatus::ok));
  const ResultGuidance guidance(storage, DiagnosticSection::storage, english);
  struct Case {
    ResultGuidance::State state;
    const char* symbol;
  };
  for (const auto& testCase : std::vector<Case>{
           {ResultGuidance::State::normal, "checkmark.circle"},
           {ResultGuidance::State::attention, "exclamationmark.triangle"},
           {ResultGuidance::State::incomplete, "exclamationmark.triangle"},
           {ResultGuidance::State::cancelled, "stop.circle"},
       }) {
    ResultGuidance withState = guidance;
    // Only the state changes in the copy. Title and summary must still equal the guidance's, so
    // the state decides the image alone.
    withState.state = testCase.state;
    const ResultHeading heading = resultHeading(english, withState, nullptr);
    EXPECT_EQ(heading.symbol, testCase.symbol);
    EXPECT_EQ(heading.title, guidance.title);
    EXPECT_EQ(heading.summary, guidance.summary);
  }
  const FolderScanProgress walk = finishedWalk();
  // The guidance is still the storage one, yet both texts must now come from the walk, which takes
  // precedence when the pointer is not null.
  const ResultHeading explored = resultHeading(english, guidance, &walk);
  EXPECT_EQ(explored.title, "Traversal finished with unassessed areas");
  EXPECT_EQ(explored.summary, folderResultSummary(english, walk));
}

TEST(ReadingResultViewTest, MetricsInKeyOrderWithTheirTitlesAndValues) {
  DiagnosticReport memory = memoryReport(DiagnosticStatus::warning, 3);
  // The inactive key goes in before the free one, but "Free memory" is expected first: the rows
  // follow the keys, not the order of insertion.
  memory.metrics["inactiveBytes"] = 1024;
  memory.metrics["freeBytes"] = 0;
  Harness harness(DashboardResult::system(memory), DiagnosticSection::memory);
  EXPECT_EQ(harness.texts("metricTitle"),
            (std::vector<std::string>{"Free memory", "Inactive memory", "Physical RAM",
                                      "Memory status", "Swap used"}));
  const auto values = harness.texts("metricValue");
  ASSERT_EQ(values.size(), 5u);
  // Values pair with titles by position: 1 is "Inactive memory", set to 1024 above, and 3 is
  // "Memory status", which has a word in place of a number.
  EXPECT_EQ(values[1], english.bytes(1024));
  EXPECT_EQ(values[3], "Unavailable");
  EXPECT_EQ(harness.text("resultMessage"),
            QString::fromStdString(localizedMessage(harness.result, english)));
}

TEST(ReadingResultViewTest, AMetricTitleWithRoomBesideItStaysOnOneLine) {
  DiagnosticReport memory = memoryReport(DiagnosticStatus::ok, 3);
  memory.metrics["wiredBytes"] = 74 * 1024 * 1024;
  memory.metrics["compressedPhysicalBytes"] = 0;
  Harness harness(DashboardResult::system(memory), DiagnosticSection::memory);
  harness.view.resize(1000, 800);
  // Widths mean something only once the layout has run, which takes a shown window and a turn of
  // the event loop.
  harness.view.show();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
  const auto titles = harness.view.findChildren<QLabel*>(QStringLiteral("metricTitle"));
  // With no titles the loop below would check nothing and the test would pass.
  ASSERT_FALSE(titles.empty());
  for (QLabel* title : titles) {
    // The width the text needs unwrapped; a label at least this wide can keep it on one line.
    const int oneLine = title->fontMetrics().horizontalAdvance(title->text());
    EXPECT_GE(title->width(), oneLine) << title->text().toStdString();
  }
}

TEST(ReadingResultViewTest, ProcessesListBothRankingsAndSayWhenNoCPUSamplesExist) {
  ProcessReport report = processReport();
  Harness harness(DashboardResult::processes(report), DiagnosticSection::processes);
  EXPECT_EQ(harness.texts("processName"), (std::vector<std::string>{"SecretTool", "HiddenHelper"}));
  auto* cpuRow = harness.view.findChild<QWidget*>(QStringLiteral("cpuRow"));
  ASSERT_NE(cpuRow, nullptr);
  EXPECT_TRUE(cpuRow->accessibleName().endsWith(QStringLiteral("high in both intervals")));
  EXPECT_TRUE(harness.text("cpuEmpty").isEmpty());

  report.topCPU.clear();
  report.truncated = true;
  // The harness draws its own result, so the changed report is wrapped again and the view redrawn.
  harness.result = DashboardResult::processes(report);
  harness.redraw();
  EXPECT_EQ(harness.text("cpuEmpty"), QStringLiteral("No comparable CPU samples."));
  EXPECT_EQ(harness.text("processesLimit"), QStringLiteral("A sampling limit was reached"));
}

TEST(ReadingResultViewTest, CandidatesFollowFilterAndOrderAndNamesStayLiteral) {
  FileCandidatesReport report = filesReport();
  // The name looks like HTML and must come back with its tags. Its size, 200 * 2^20 = 209,715,200
  // bytes, and its age put it between the fixture's two candidates in both orders, and it carries
  // "large", so the filter below keeps it.
  report.candidates.push_back(
      {"<b>x</b>", 200 * (std::int64_t{1} << 20), 400, {"large", "oldModification"}});
  Harness harness(DashboardResult::files(report), DiagnosticSection::files);
  EXPECT_EQ(
      harness.paths(),
      (std::vector<std::string>{"Private/holiday-video.mov", "<b>x</b>", "Private/tax-2019.pdf"}));
  harness.choose("candidateOrder", 1);  // oldest first
  EXPECT_EQ(
      harness.paths(),
      (std::vector<std::string>{"Private/tax-2019.pdf", "<b>x</b>", "Private/holiday-video.mov"}));
  // The order picked before must survive the filter: "<b>x</b>" still comes ahead of the video,
  // and only the PDF drops out.
  harness.choose("candidateFilter", 1);  // large only
  EXPECT_EQ(harness.paths(),
            (std::vector<std::string>{"<b>x</b>", "Private/holiday-video.mov"}));
  // A quick reading that hit its limit says so; the heading is the guidance's.
  EXPECT_FALSE(harness.text("filesLimit").isEmpty());
  EXPECT_EQ(harness.text("resultTitle").toStdString(),
            ResultGuidance(harness.result, DiagnosticSection::files, english).title);
}

TEST(ReadingResultViewTest, AnExplorationHeadsWithItsOwnTitleAndACancelledOneWithStop) {
  FileCandidatesReport report = filesReport(2);
  Harness finished(DashboardResult::files(report), DiagnosticSection::files, finishedWalk());
  EXPECT_EQ(finished.text("resultTitle"),
            QStringLiteral("Traversal finished with unassessed areas"));
  EXPECT_EQ(finished.text("resultSummary"), QStringLiteral("Read errors or directory changes: 3."));
  // The same kind of report does show this line in the quick reading above; with a walk's progress
  // it must be absent.
  EXPECT_TRUE(finished.text("filesLimit").isEmpty());

  report.cancelled = true;
  FolderScanProgress partial = finishedWalk();
  partial.traversalFinished = false;
  Harness cancelled(DashboardResult::files(report), DiagnosticSection::files, partial);
  EXPECT_EQ(cancelled.symbol(), QStringLiteral("stop.circle"));
  EXPECT_EQ(cancelled.text("resultTitle"), QStringLiteral("Partial traversal"));

  // The same cancelled report without progress: the image stays, but the title now comes from the
  // guidance instead of the walk.
  Harness quick(DashboardResult::files(report), DiagnosticSection::files);
  EXPECT_EQ(quick.symbol(), QStringLiteral("stop.circle"));
  EXPECT_EQ(quick.text("resultTitle"), QStringLiteral("Analysis cancelled"));
}

TEST(ReadingResultViewTest, RefusedFilesReadingIsIncompleteWithTheFilesAdvice) {
  // The refusal arrives as a system report although the section is files, so the advice has to
  // follow the context's section and not the kind of result.
  const DashboardResult refused =
      DashboardResult::system(LocalDashboardService::refusedFilesReport());
  Harness harness(refused, DiagnosticSection::files);
  EXPECT_EQ(harness.text("resultTitle"), QStringLiteral("Incomplete assessment"));
  EXPECT_TRUE(harness.texts("metricTitle").empty());
  EXPECT_EQ(harness.text("nextStep").toStdString(),
            ResultGuidance(refused, DiagnosticSection::files, english).nextStep);
}

TEST(ReadingResultViewTest, GlossaryStartsClosedAndKeepsItsStateAcrossRedraws) {
  Harness harness(DashboardResult::system(storageReport()), DiagnosticSection::storage);
  // isVisible() is false for anything in a hidden window. Without show() the first check would
  // pass for the wrong reason and the later ones would fail.
  harness.view.show();
  QCoreApplication::processEvents();
  // Looks the label up anew each time, because a redraw may have replaced it and an older pointer
  // could dangle.
  auto glossary = [&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return harness.view.findChild<QLabel*>(QStringLiteral("glossary"));
  };
  EXPECT_FALSE(glossary()->isVisible());
  harness.view.findChild<QToolButton*>(QStringLiteral("glossaryDisclosure"))->click();
  EXPECT_TRUE(glossary()->isVisible());
  harness.redraw();
  EXPECT_TRUE(glossary()->isVisible());
}

}  // namespace
}  // namespace quarvel
