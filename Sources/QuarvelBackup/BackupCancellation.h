#pragma once

#include <expected>
#include <mutex>

#include "QuarvelBackup/BackupError.h"

namespace quarvel {

// The stop flag of one backup, restore or removal run, shared between the
// sheet that started it (which only ever sets it) and the engine working on a
// background thread (which polls it between entries and 1 MiB chunks). The
// lock is held only for the single read or write, never across file work.
class BackupCancellation {
 public:
  BackupCancellation() = default;
  BackupCancellation(const BackupCancellation&) = delete;
  BackupCancellation& operator=(const BackupCancellation&) = delete;

  // Sets the flag; it never goes back to false.
  void requestStop();

  bool stopped() const;

  // The engine's poll: `cancelled` once a stop was requested.
  std::expected<void, BackupError> check() const;

 private:
  mutable std::mutex lock_;
  bool stopped_ = false;
};

}  // namespace quarvel
