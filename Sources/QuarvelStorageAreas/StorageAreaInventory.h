#pragma once

#include "QuarvelCore/DiagnosticCancellation.h"
#include "QuarvelStorageAreas/StorageAreaEnvironment.h"
#include "QuarvelStorageAreas/StorageAreaKind.h"
#include "QuarvelStorageAreas/StorageAreaOptions.h"
#include "QuarvelStorageAreas/StorageAreaReport.h"

namespace quarvel {

// Measures the storage areas of one kind under the home folder of the
// options. Read-only, never follows a link, never leaves the device of what it
// measures, skips what the user does not own, and stays within the budgets.
// It does not fail: problems become states, omissions or the limited flag.
class StorageAreaInventory {
 public:
  StorageAreaInventory() = default;
  explicit StorageAreaInventory(StorageAreaEnvironment environment)
      : environment_(std::move(environment)) {}

  // Synchronous; polls the token throughout and stops soon after it is cancelled.
  StorageAreaReport scan(StorageAreaKind kind, const StorageAreaOptions& options,
                         const DiagnosticCancellation& cancellation) const;

 private:
  StorageAreaEnvironment environment_;
};

}  // namespace quarvel
