#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "QuarvelCore/FileCandidatesReport.h"
#include "QuarvelEngine/AnalysisCoverage.h"
#include "QuarvelEngine/AnalysisPage.h"
#include "QuarvelEngine/FolderScanProgress.h"

namespace quarvel {

// A finished exploration under an identifier of its own, with what it
// covered, served in pages. Immutable once made, so it may be paged from any
// thread.
struct ReadOnlyAnalysisResult {
  // A new random identifier every time, so two results of one folder differ.
  ReadOnlyAnalysisResult(FileCandidatesReport report, const FolderScanProgress& progress,
                         bool stoppedAtBudget);

  std::string id;  // upper-case UUID text
  FileCandidatesReport report;
  AnalysisCoverage coverage;

  bool operator==(const ReadOnlyAnalysisResult&) const = default;

  // Page `number` (from 1) of `size` candidates (1...200) in the report's own
  // order; invalidPage for a size out of range or a page that does not exist.
  std::expected<AnalysisPage, AnalysisPageError> page(std::int64_t number, std::int64_t size) const;
};

}  // namespace quarvel
