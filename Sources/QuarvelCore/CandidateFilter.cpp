/*
 * Converts a filter to its raw text and title key, and finds it again by comparing toString
 * results, so the spellings live in one switch.
 */
#include "QuarvelCore/CandidateFilter.h"

namespace quarvel {

std::string_view toString(CandidateFilter filter) {
  switch (filter) {
    case CandidateFilter::all: return "all";
    case CandidateFilter::large: return "large";
    case CandidateFilter::oldModification: return "oldModification";
  }
  // Only a value outside the enumerators gets here.
  return "all";
}

std::optional<CandidateFilter> candidateFilterFromString(std::string_view text) {
  for (const auto filter : allCandidateFilters) {
    if (toString(filter) == text) return filter;
  }
  return std::nullopt;
}

std::string titleKey(CandidateFilter filter) {
  return "candidates.filter." + std::string(toString(filter));
}

}  // namespace quarvel
