/*
 * Guards one boolean with a mutex, so that a stop set on one thread is seen by the next poll on
 * another.
 */
#include "QuarvelBackup/BackupCancellation.h"

namespace quarvel {

void BackupCancellation::requestStop() {
  std::lock_guard guard(lock_);
  stopped_ = true;
}

bool BackupCancellation::stopped() const {
  std::lock_guard guard(lock_);
  return stopped_;
}

// Must not hold the lock itself: stopped() takes it, and std::mutex is not recursive.
std::expected<void, BackupError> BackupCancellation::check() const {
  if (stopped()) return std::unexpected(BackupError::cancelled);
  return {};
}

}  // namespace quarvel
