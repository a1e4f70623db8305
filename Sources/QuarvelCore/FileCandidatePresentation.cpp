#include "QuarvelCore/FileCandidatePresentation.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "QuarvelCore/CanonicalTextOrder.h"

namespace quarvel {

std::vector<const FileCandidate*> FileCandidatePresentation::ordered(
    const FileCandidatesReport& report) const {
  struct Keyed {
    std::int64_t sortValue;
    std::string orderKey;
    const FileCandidate* candidate;
  };
  std::vector<Keyed> kept;
  for (const auto& candidate : report.candidates) {
    if (filter != CandidateFilter::all &&
        std::find(candidate.reasons.begin(), candidate.reasons.end(), toString(filter)) ==
            candidate.reasons.end())
      continue;
    const std::int64_t value =
        order == CandidateOrder::size ? candidate.logicalBytes : candidate.ageDays;
    kept.push_back({value, CanonicalTextOrder::key(candidate.relativePath), &candidate});
  }
  std::stable_sort(kept.begin(), kept.end(), [](const Keyed& a, const Keyed& b) {
    if (a.sortValue != b.sortValue) return a.sortValue > b.sortValue;
    return a.orderKey < b.orderKey;
  });
  std::vector<const FileCandidate*> result;
  result.reserve(kept.size());
  for (const auto& entry : kept) result.push_back(entry.candidate);
  return result;
}

std::vector<FileCandidate> FileCandidatePresentation::candidates(
    const FileCandidatesReport& report) const {
  std::vector<FileCandidate> result;
  for (const FileCandidate* candidate : ordered(report)) result.push_back(*candidate);
  return result;
}

}  // namespace quarvel
