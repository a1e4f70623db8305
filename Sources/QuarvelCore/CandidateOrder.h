#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quarvel {

// How the candidates the user looks at are sorted: largest or oldest first.
enum class CandidateOrder { size, age };

inline constexpr std::array<CandidateOrder, 2> allCandidateOrders{CandidateOrder::size,
                                                                  CandidateOrder::age};

std::string_view toString(CandidateOrder order);  // raw value, also the identifier
std::optional<CandidateOrder> candidateOrderFromString(std::string_view text);
std::string titleKey(CandidateOrder order);  // "candidates.order." + raw value

}  // namespace quarvel
