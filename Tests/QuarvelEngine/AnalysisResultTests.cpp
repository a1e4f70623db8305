/*
 * Checks how the outcome of a folder scan becomes what a caller reads: a coverage statement with
 * its reasons, numbered pages of candidates, and their JSON. The first tests build the report and
 * progress by hand, so the expected numbers follow from the literals. The last group runs the
 * engine over a small temporary tree with a shared cancellation token and a callback that records
 * the progress it is given, then compares the result, the token and those records.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "QuarvelEngine/LocalDiagnosticEngine.h"
#include "QuarvelEngine/ReadOnlyAnalysisResult.h"
#include "Support/TemporaryFolder.h"

namespace quarvel {
namespace {

using testing::TemporaryFolder;
using Reasons = std::vector<std::string>;

// Sizes fall by one byte per index, from 1,000,000 for file-0, so the list is already largest
// first and the number in a name is its position. The paging tests use this to tell which slice
// they were given.
FileCandidatesReport reportWith(std::size_t count) {
  FileCandidatesReport report;
  report.status = DiagnosticStatus::ok;
  for (std::size_t i = 0; i < count; ++i) {
    report.candidates.push_back(
        {"file-" + std::to_string(i), static_cast<std::int64_t>(1'000'000 - i), 1, {"large"}});
  }
  report.matchingCount = static_cast<std::int64_t>(count);
  return report;
}

TEST(AnalysisCoverage, ListsReasonsInTheirFixedOrder) {
  FolderScanProgress everything(100, 40, 1.5);
  // The four counts all differ, so two of them swapped on the way to the JSON would show.
  everything.excluded = 1;
  everything.safetySkipped = 2;
  everything.errors = 3;
  everything.depthSkipped = 4;
  everything.candidateLimit = true;
  everything.directoryLimit = true;
  const Reasons allOmissions = {"user-exclusions",           "safety-exclusions",
                                "read-errors-or-changes",    "depth-limit",
                                "candidate-retention-limit", "directory-tracking-limit"};

  FileCandidatesReport cancelled;
  cancelled.cancelled = true;
  FileCandidatesReport finished;
  FolderScanProgress complete(7, 0, 0.1);
  complete.traversalFinished = true;

  // The references point at the locals above, which must outlive the table.
  struct Case {
    const char* name;
    const FileCandidatesReport& report;
    const FolderScanProgress& progress;
    bool stoppedAtBudget;
    Reasons reasons;
  };
  // Whatever ended the run goes in front of the omissions. A budget stop comes with the cancelled
  // flag set too, yet only "tranche-budget" is expected for it, which keeps it apart from a
  // cancellation the caller asked for.
  Reasons cancelledAndAll = allOmissions;
  cancelledAndAll.insert(cancelledAndAll.begin(), "cancelled");
  Reasons budgetAndAll = allOmissions;
  budgetAndAll.insert(budgetAndAll.begin(), "tranche-budget");
  const Case cases[] = {
      {"whole scope covered", finished, complete, false, {}},
      {"every omission", finished, everything, false, allOmissions},
      {"cancelled by the caller", cancelled, everything, false, cancelledAndAll},
      {"a budget stop is not also listed as cancelled", cancelled, everything, true, budgetAndAll},
      {"budget stop alone", cancelled, complete, true, {"tranche-budget"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AnalysisCoverage::of(c.report, c.progress, c.stoppedAtBudget).reasons, c.reasons);
  }

  // Comparing the dumped text fixes the key order as well as the values. "matched" is 40, from the
  // progress, while "retained" is 3, from the report. The unfinished traversal shows in its own
  // field and adds no reason.
  const auto coverage = AnalysisCoverage::of(reportWith(3), everything, false);
  EXPECT_EQ(coverage.toJSON().dump(),
            R"({"traversalFinished":false,"visited":100,"matched":40,"retained":3,"excluded":1,)"
            R"("safetySkipped":2,"readErrors":3,"depthSkipped":4,"candidateRetentionLimited":true,)"
            R"("directoryTrackingLimited":true,"cancelled":false,"stoppedAtBudget":false,)"
            R"("reasons":["user-exclusions","safety-exclusions","read-errors-or-changes",)"
            R"("depth-limit","candidate-retention-limit","directory-tracking-limit"]})");
}

TEST(AnalysisPage, ServesCandidatesInNumberedPages) {
  // 401 candidates at 200 a page split into 200, 200 and 1, so the third page holds only file-400.
  const ReadOnlyAnalysisResult result(reportWith(401), FolderScanProgress(401, 401, 0), false);
  struct Case {
    std::int64_t number;
    std::int64_t size;
    std::optional<std::size_t> count;  // absent: invalidPage
    std::string first;
    bool hasNext;
    std::int64_t totalPages;
  };
  // Pages count from 1 and sizes run from 1 to 200. A size of 0 or 201 is refused, not clamped,
  // and so is page 4, one past the end.
  const Case cases[] = {
      {1, 200, 200, "file-0", true, 3},
      {2, 200, 200, "file-200", true, 3},
      {3, 200, 1, "file-400", false, 3},
      {4, 200, {}, "", false, 0},
      {0, 200, {}, "", false, 0},
      {-1, 200, {}, "", false, 0},
      {1, 0, {}, "", false, 0},
      {1, 201, {}, "", false, 0},
      {401, 1, 1, "file-400", false, 401},
      {1, 1, 1, "file-0", true, 401},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "page " << c.number << " of size " << c.size);
    const auto page = result.page(c.number, c.size);
    if (!c.count) {
      EXPECT_EQ(page.error(), AnalysisPageError::invalidPage);
      continue;
    }
    // Both checks end the test on failure: the lines below dereference the page and call front(),
    // which needs a non-empty list.
    ASSERT_TRUE(page.has_value());
    ASSERT_EQ(page->candidates.size(), *c.count);
    EXPECT_EQ(page->candidates.front().relativePath, c.first);
    EXPECT_EQ(page->page, c.number);
    EXPECT_EQ(page->pageSize, c.size);
    EXPECT_EQ(page->totalPages, c.totalPages);
    EXPECT_EQ(page->hasNext, c.hasNext);
    EXPECT_EQ(page->analysisID, result.id);
    EXPECT_EQ(page->coverage, result.coverage);
    EXPECT_EQ(page->status, DiagnosticStatus::ok);
  }
}

TEST(AnalysisPage, AnEmptyResultHasOneEmptyPage) {
  // Nothing to divide would give 0 pages by plain rounding up, but page 1 is still served, empty,
  // with a total of 1. Page 2 is refused.
  const ReadOnlyAnalysisResult result(reportWith(0), FolderScanProgress(0, 0, 0), false);
  for (std::int64_t size : {1, 77, 200}) {
    const auto page = result.page(1, size);
    ASSERT_TRUE(page.has_value());
    EXPECT_TRUE(page->candidates.empty());
    EXPECT_EQ(page->totalPages, 1);
    EXPECT_FALSE(page->hasNext);
    EXPECT_EQ(result.page(2, size).error(), AnalysisPageError::invalidPage);
  }
  const auto json = result.page(1, 10)->toJSON();
  std::vector<std::string> keys;
  // Keys are gathered in iteration order and compared as a vector, so a moved key fails just as a
  // missing one does.
  for (const auto& item : json.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"schemaVersion", "analysisID", "status", "page",
                                            "pageSize", "totalPages", "hasNext", "coverage",
                                            "candidates", "automaticDeletionAllowed"}));
  EXPECT_EQ(json["automaticDeletionAllowed"], false);
}

TEST(ReadOnlyAnalysisResult, EveryResultHasItsOwnUpperCaseIdentifier) {
  std::set<std::string> ids;
  for (int i = 0; i < 50; ++i) {
    const ReadOnlyAnalysisResult result(reportWith(1), FolderScanProgress(1, 1, 0), false);
    // Asserted first because the checks below index up to position 23.
    ASSERT_EQ(result.id.size(), 36u);
    for (std::size_t at : {8, 13, 18, 23}) EXPECT_EQ(result.id[at], '-');
    EXPECT_EQ(result.id[14], '4');  // version 4
    EXPECT_EQ(result.id.find_first_not_of("0123456789ABCDEF-"), std::string::npos) << result.id;
    ids.insert(result.id);
  }
  // The set drops repeats, so 50 entries mean that no two identifiers were equal.
  EXPECT_EQ(ids.size(), 50u);
}

// Runs the engine on a tree of 12 entries: ten one-byte files, the folder "sub" and the large file
// in it. The engine is given a home folder apart from the explored root, so nothing it might keep
// there can alter the counts.
class EngineAnalysisTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 10; ++i) root.file('f' + std::to_string(i), "x");
    // Resizing gives the file its 100 MiB length without writing that much content.
    std::filesystem::resize_file(root.file("sub/big.iso"), 100 * 1024 * 1024);
  }
  std::expected<ReadOnlyAnalysisResult, ReaderError> analyze(const std::string& path,
                                                             const LargeFolderOptions& options) {
    return LocalDiagnosticEngine({home.path(), {}})
        .analyze(path, options, token, [this](const FolderScanProgress& p) { seen.push_back(p); });
  }
  TemporaryFolder home;
  TemporaryFolder root;
  // Kept by the fixture so that a test can cancel before the run and read the state after it.
  std::shared_ptr<DiagnosticCancellation> token = std::make_shared<DiagnosticCancellation>();
  std::vector<FolderScanProgress> seen;
};

TEST_F(EngineAnalysisTest, StopsAtTheFirstTrancheBudget) {
  LargeFolderOptions options(false);
  // Three of the 12 entries, so the budget is reached well before the walk could finish.
  options.trancheEntries = 3;
  const auto result = analyze(root.path(), options);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->coverage.visited, 3);
  EXPECT_TRUE(result->coverage.stoppedAtBudget);
  EXPECT_TRUE(result->coverage.cancelled);
  EXPECT_FALSE(result->coverage.traversalFinished);
  // Although the cancelled flag is set, the budget is the only reason given. A run cut short this
  // way also reports its status as unavailable, not ok.
  EXPECT_EQ(result->coverage.reasons, Reasons{"tranche-budget"});
  EXPECT_EQ(result->report.status, DiagnosticStatus::unavailable);
  // The caller saw the budget pause, and its token now reads as cancelled.
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](auto& p) { return p.budgetPause; }));
  EXPECT_TRUE(token->isCancelled());
}

TEST_F(EngineAnalysisTest, ACompleteWalkCoversItsWholeScope) {
  const auto result = analyze(root.path(), LargeFolderOptions(false));
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->coverage.traversalFinished);
  // Ten files, "sub" and big.iso make 12; the root itself is not counted.
  EXPECT_EQ(result->coverage.visited, 12);
  EXPECT_EQ(result->coverage.reasons, Reasons{});
  EXPECT_FALSE(token->isCancelled());
  ASSERT_EQ(result->report.candidates.size(), 1u);
  EXPECT_EQ(result->report.candidates[0].relativePath, "sub/big.iso");
  EXPECT_FALSE(seen.empty());
}

TEST_F(EngineAnalysisTest, ACallersCancellationIsReportedAsSuch) {
  // Cancelled before the run starts, and still the outcome is a result with a reason, not an
  // error.
  token->cancel();
  const auto result = analyze(root.path(), LargeFolderOptions(false));
  ASSERT_TRUE(result.has_value());
  EXPECT_FALSE(result->coverage.stoppedAtBudget);
  EXPECT_EQ(result->coverage.reasons, Reasons{"cancelled"});
}

TEST_F(EngineAnalysisTest, PassesOnTheExplorationsRefusal) {
  // A folder that may not be explored and one that does not exist give the same error.
  EXPECT_EQ(analyze("/proc", LargeFolderOptions(false)).error(), ReaderError::fileReadNoPermission);
  EXPECT_EQ(analyze(root / "missing", LargeFolderOptions(false)).error(),
            ReaderError::fileReadNoPermission);
  // Covers both calls above: a refusal comes before any progress is published.
  EXPECT_TRUE(seen.empty());
}

}  // namespace
}  // namespace quarvel
