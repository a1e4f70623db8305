/*
 * Checks the wording that a folder scan's progress is turned into: result title and summary, live
 * counts, coverage line, status title and the note on direct files. The tests fill in a
 * FolderScanProgress by hand, so no folder is scanned, and compare the text with a literal in the
 * language of the localizer passed first. Fields left alone keep their defaults, which the
 * expected texts show as zero counts and an unfinished traversal.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Support/TestLocalizers.h"
#include "UI/Diagnostics/ExplorationTexts.h"

namespace quarvel {
namespace {

using test_localizers::english;
using test_localizers::spanish;

FolderScanProgress finished() {
  FolderScanProgress progress;
  progress.traversalFinished = true;
  return progress;
}

struct ResultCase {
  const char* name;
  FolderScanProgress progress;
  std::string title;
  std::string summary;
};

// Several conditions can hold at once, and the title names the first. With depthSkipped 1 and
// excluded 4 the title speaks of unassessed areas and the exclusions appear just in the summary;
// with excluded 4 alone they reach the title.
TEST(ExplorationTextsTest, ResultTitleAndSummaryFollowTheFirstRuleThatHolds) {
  const std::string exhausted =
      "The defined traversal was exhausted. This does not certify computer health.";
  std::vector<ResultCase> cases;
  cases.push_back({"clean", finished(), "Traversal finished within scope", exhausted});
  {
    FolderScanProgress progress;  // ended by the user
    cases.push_back(
        {"ended", progress, "Partial traversal", "You ended the scan before traversal completed."});
  }
  {
    FolderScanProgress progress;
    // Also unfinished, but the limit replaces the sentence about the user ending the scan, and the
    // two errors are appended to it.
    progress.directoryLimit = true;
    progress.errors = 2;
    cases.push_back(
        {"directory limit", progress, "Partial traversal",
         "Stopped at the 50,000-directory limit. Read errors or directory changes: 2."});
  }
  {
    FolderScanProgress progress = finished();
    // Both counts are above zero, so each gets its sentence; the depth and exclusion counts are
    // zero and leave no trace in the summary.
    progress.errors = 3;
    progress.safetySkipped = 12;
    cases.push_back({"errors and skips", progress, "Traversal finished with unassessed areas",
                     "Read errors or directory changes: 3. Safety skips (hidden items, Library, "
                     "packages, links or special types): 12."});
  }
  {
    FolderScanProgress progress = finished();
    progress.depthSkipped = 1;
    progress.excluded = 4;
    cases.push_back({"depth and exclusions", progress, "Traversal finished with unassessed areas",
                     "Directories not traversed at maximum depth 32: 1. Directories excluded by "
                     "your choice: 4."});
  }
  {
    FolderScanProgress progress = finished();
    progress.excluded = 4;
    cases.push_back({"exclusions", progress, "Traversal finished with exclusions",
                     "Directories excluded by your choice: 4."});
  }
  {
    FolderScanProgress progress = finished();
    progress.candidateLimit = true;
    progress.retained = 10000;
    progress.matches = 12345;
    cases.push_back({"limited", progress, "Traversal finished \u00B7 limited list",
                     "List limited by count or path memory: retained 10000 / 12345. Larger files "
                     "are prioritized. This limit does not stop traversal; filters and sorting "
                     "cover retained entries only."});
  }
  for (const auto& testCase : cases) {
    EXPECT_EQ(folderResultTitle(english, testCase.progress), testCase.title) << testCase.name;
    EXPECT_EQ(folderResultSummary(english, testCase.progress), testCase.summary) << testCase.name;
  }
  EXPECT_EQ(folderResultTitle(spanish, finished()), "Recorrido terminado dentro del alcance");
}

TEST(ExplorationTextsTest, LiveLinesGroupOnlyTheTwoCountsAndKeepZeros) {
  // The elapsed time is cut to whole seconds, not rounded: 8.9 gives 8, and 0.2 below gives 0.
  FolderScanProgress progress(1234567, 67, 8.9);
  EXPECT_EQ(progressSummary(english, progress),
            "Visited: 1,234,567 \u00B7 Candidates: 67 \u00B7 Elapsed seconds: 8");
  EXPECT_EQ(progressSummary(spanish, FolderScanProgress(812, 0, 0.2)),
            "Revisadas: 812 \u00B7 Candidatos: 0 \u00B7 Segundos transcurridos: 0");
  EXPECT_EQ(coverageSummary(english, finished()),
            "Folders excluded by choice: 0 \u00B7 Safety skips: 0 \u00B7 Read errors: 0 \u00B7 "
            "Depth: 0");
  // The coverage line prints 12000 without a separator, unlike the visited count, which becomes
  // 1,234,567.
  progress.excluded = 12000;
  EXPECT_EQ(coverageSummary(english, progress),
            "Folders excluded by choice: 12000 \u00B7 Safety skips: 0 \u00B7 Read errors: 0 "
            "\u00B7 Depth: 0");
}

TEST(ExplorationTextsTest, StatusTitleDependsOnPauseAndBusy) {
  FolderScanProgress paused;
  paused.paused = true;
  EXPECT_EQ(explorationStatusTitle(english, paused, true), "Paused \u00B7 continue or finish");
  // The pause counts only while busy: the same paused progress with busy false gets the coverage
  // title.
  EXPECT_EQ(explorationStatusTitle(english, paused, false), "Traversal coverage");
  EXPECT_EQ(explorationStatusTitle(english, FolderScanProgress(), true),
            "Reviewing files \u00B7 total not yet known");
}

TEST(ExplorationTextsTest, DirectFilesNoteCountsObservedAndListed) {
  FolderScanProgress progress;
  progress.directFileCount = 5000;
  // The list size is independent of directFileCount: 200 default entries give "In list: 200"
  // beside 5000 observed.
  progress.directFiles.resize(200);
  EXPECT_EQ(directFilesNote(english, progress),
            "No size or age filter. Observed: 5000 \u00B7 In list: 200. Up to 200 files, "
            "prioritizing larger sizes. Subfolders are reviewed separately.");
}

}  // namespace
}  // namespace quarvel
