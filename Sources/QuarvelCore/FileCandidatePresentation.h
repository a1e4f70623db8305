#pragma once

#include <vector>

#include "QuarvelCore/CandidateFilter.h"
#include "QuarvelCore/CandidateOrder.h"
#include "QuarvelCore/FileCandidatesReport.h"

namespace quarvel {

// The user's choice of filter and order over a report's candidates.
struct FileCandidatePresentation {
  CandidateFilter filter = CandidateFilter::all;
  CandidateOrder order = CandidateOrder::size;

  bool operator==(const FileCandidatePresentation&) const = default;

  // The report's candidates that pass the filter, sorted by the order's key
  // from highest to lowest, then by path; never cut.
  std::vector<FileCandidate> candidates(const FileCandidatesReport& report) const;
  // The same, pointing into the report: a page of a long list copies no
  // candidate it does not show.
  std::vector<const FileCandidate*> ordered(const FileCandidatesReport& report) const;
};

}  // namespace quarvel
