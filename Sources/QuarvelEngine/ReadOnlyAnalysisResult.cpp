/*
 * Freezes an exploration's report with its identifier and coverage, then cuts pages out of the
 * candidate list on request, each page repeating the identifier, status and coverage.
 */
#include "QuarvelEngine/ReadOnlyAnalysisResult.h"

#include <algorithm>
#include <utility>

#include "QuarvelCore/Uuid.h"

namespace quarvel {

ReadOnlyAnalysisResult::ReadOnlyAnalysisResult(FileCandidatesReport report,
                                               const FolderScanProgress& progress,
                                               bool stoppedAtBudget)
    : id(Uuid::unique().toString()),
      report(std::move(report)),
      coverage(AnalysisCoverage::of(this->report, progress, stoppedAtBudget)) {}

std::expected<AnalysisPage, AnalysisPageError> ReadOnlyAnalysisResult::page(
    std::int64_t number, std::int64_t size) const {
  if (size < 1 || size > AnalysisPage::largestSize || number < 1) {
    return std::unexpected(AnalysisPageError::invalidPage);
  }
  const auto count = static_cast<std::int64_t>(report.candidates.size());
  // Rounds up, with at least one page so that an empty report still has a valid, empty page 1. 401
  // candidates at size 200 give 3 pages.
  const std::int64_t totalPages = std::max<std::int64_t>((count + size - 1) / size, 1);
  if (number > totalPages) return std::unexpected(AnalysisPageError::invalidPage);

  AnalysisPage page;
  page.analysisID = id;
  page.status = report.status;
  page.page = number;
  page.pageSize = size;
  page.totalPages = totalPages;
  page.hasNext = number < totalPages;
  page.coverage = coverage;
  // Page 3 of those 401 runs from 400 to min(600, 401), one candidate.
  const std::int64_t first = size * (number - 1);
  const std::int64_t last = std::min(first + size, count);
  page.candidates.assign(report.candidates.begin() + first, report.candidates.begin() + last);
  return page;
}

}  // namespace quarvel
