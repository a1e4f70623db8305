#pragma once

#include <memory>
#include <string>

#include "QuarvelCore/ReaderInterfaces.h"

namespace quarvel {

// Capacity and free space of the volume its reader measures. Flags less than
// 15 % free, and refuses to conclude anything from impossible figures.
class StorageDiagnostic final : public ReadOnlyDiagnostic {
 public:
  static constexpr const char* identifier = "storage.capacity";
  static constexpr double warningFreeFraction = 0.15;

  explicit StorageDiagnostic(std::shared_ptr<StorageReading> reader);

  std::string id() const override { return identifier; }

  // Reads once. A failed read and invalid figures give the same unavailable
  // report without metrics, so a caller never sees impossible numbers.
  DiagnosticReport run() override;

 private:
  std::shared_ptr<StorageReading> reader_;
};

}  // namespace quarvel
