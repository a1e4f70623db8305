#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quarvel {

// Which candidates of a file-candidate report the user looks at. The raw
// value of a reason filter is the reason it keeps.
enum class CandidateFilter { all, large, oldModification };

inline constexpr std::array<CandidateFilter, 3> allCandidateFilters{
    CandidateFilter::all, CandidateFilter::large, CandidateFilter::oldModification};

std::string_view toString(CandidateFilter filter);  // raw value, also the identifier
std::optional<CandidateFilter> candidateFilterFromString(std::string_view text);
std::string titleKey(CandidateFilter filter);  // "candidates.filter." + raw value

}  // namespace quarvel
