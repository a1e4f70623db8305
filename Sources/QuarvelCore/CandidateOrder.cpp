/*
 * Gives an order its raw text and title key; parsing searches those same texts.
 */
#include "QuarvelCore/CandidateOrder.h"

namespace quarvel {

std::string_view toString(CandidateOrder order) {
  switch (order) {
    case CandidateOrder::size: return "size";
    case CandidateOrder::age: return "age";
  }
  // A value outside the enumerators falls back to the size order's text.
  return "size";
}

std::optional<CandidateOrder> candidateOrderFromString(std::string_view text) {
  for (const auto order : allCandidateOrders) {
    if (toString(order) == text) return order;
  }
  return std::nullopt;
}

std::string titleKey(CandidateOrder order) {
  return "candidates.order." + std::string(toString(order));
}

}  // namespace quarvel
