#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "QuarvelSystem/MonotonicClock.h"

namespace quarvel {

// Whether an item is kept in sync with a cloud service, which a review never
// moves. Linux offers no such question to ask, so by default nothing is.
using CloudSyncCheck = std::function<bool(std::string_view path)>;

inline bool notSynchronised(std::string_view) {
  return false;
}

// What a review reads of the machine besides the folders themselves;
// replaced in tests.
struct TrashReviewEnvironment {
  MonotonicClock clock = systemMonotonicClock();  // the time limit of a snapshot
  CloudSyncCheck synchronised = notSynchronised;
};

}  // namespace quarvel
