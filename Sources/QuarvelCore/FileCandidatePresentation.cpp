/*
 * Filters a report's candidates and sorts them in two passes: first by the numeric value alone,
 * then by path within each group of equal values. The work is done on pointers into the report,
 * which must therefore outlive the result of ordered and keep its candidate list unchanged;
 * candidates copies the entries at the end.
 */
#include "QuarvelCore/FileCandidatePresentation.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "QuarvelCore/CanonicalTextOrder.h"

namespace quarvel {

std::vector<const FileCandidate*> FileCandidatePresentation::ordered(
    const FileCandidatesReport& report) const {
  struct Keyed {
    std::int64_t sortValue;
    const FileCandidate* candidate;
  };
  std::vector<Keyed> kept;
  kept.reserve(report.candidates.size());
  for (const auto& candidate : report.candidates) {
    // A filter's raw text is the same word as the reason it keeps, so the two compare directly.
    if (filter != CandidateFilter::all &&
        std::find(candidate.reasons.begin(), candidate.reasons.end(), toString(filter)) ==
            candidate.reasons.end())
      continue;
    const std::int64_t value =
        order == CandidateOrder::size ? candidate.logicalBytes : candidate.ageDays;
    kept.push_back({value, &candidate});
  }
  std::stable_sort(kept.begin(), kept.end(),
                   [](const Keyed& a, const Keyed& b) { return a.sortValue > b.sortValue; });
  // Only equal values need the text order, and its keys cost a normalization
  // each: an exploration keeps up to 10,000 candidates, mostly of distinct sizes.
  std::vector<const FileCandidate*> result;
  result.reserve(kept.size());
  std::vector<std::pair<std::string, const FileCandidate*>> tied;
  for (auto run = kept.begin(); run != kept.end();) {
    // The sort has put equal values side by side, so each run ends at the first different one.
    // Values 9, 5, 5, 2 give runs of one, two and one, and only the two fives are compared by
    // path.
    auto end = std::find_if(run, kept.end(),
                            [&](const Keyed& entry) { return entry.sortValue != run->sortValue; });
    if (end - run == 1) {
      result.push_back(run->candidate);
    } else {
      tied.clear();
      for (auto entry = run; entry != end; ++entry) {
        tied.emplace_back(CanonicalTextOrder::key(entry->candidate->relativePath),
                          entry->candidate);
      }
      // Paths with the same normalized key keep the order they have in the report.
      std::stable_sort(tied.begin(), tied.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      for (const auto& entry : tied) result.push_back(entry.second);
    }
    run = end;
  }
  return result;
}

std::vector<FileCandidate> FileCandidatePresentation::candidates(
    const FileCandidatesReport& report) const {
  std::vector<FileCandidate> result;
  for (const FileCandidate* candidate : ordered(report)) result.push_back(*candidate);
  return result;
}

}  // namespace quarvel
