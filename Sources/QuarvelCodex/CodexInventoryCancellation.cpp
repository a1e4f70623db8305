#include "QuarvelCodex/CodexInventoryCancellation.h"

namespace quarvel {

void CodexInventoryCancellation::cancel() {
  const std::lock_guard guard(lock_);
  stopped_ = true;
}

bool CodexInventoryCancellation::isCancelled() const {
  const std::lock_guard guard(lock_);
  return stopped_;
}

}  // namespace quarvel
