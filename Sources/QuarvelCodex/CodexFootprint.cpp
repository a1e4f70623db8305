#include "QuarvelCodex/CodexFootprint.h"

#include <limits>

namespace quarvel {
namespace {

// Sizes are never negative, so only the upper end can be reached.
std::int64_t saturatingSum(std::int64_t sum, std::int64_t part, bool& saturated) {
  constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
  if (part > largest - sum) {
    saturated = true;
    return largest;
  }
  return sum + part;
}

}  // namespace

CodexFootprint& CodexFootprint::operator+=(const CodexFootprint& part) {
  bool saturated = false;
  logicalBytes = saturatingSum(logicalBytes, part.logicalBytes, saturated);
  allocatedBytes = saturatingSum(allocatedBytes, part.allocatedBytes, saturated);
  files += part.files;
  skipped += part.skipped;
  repeatedLinks += part.repeatedLinks;
  changed += part.changed;
  limited = limited || part.limited || saturated;
  return *this;
}

}  // namespace quarvel
