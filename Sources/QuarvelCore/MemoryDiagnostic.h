#pragma once

#include <memory>
#include <string>

#include "QuarvelCore/ReaderInterfaces.h"

namespace quarvel {

// Reports the kernel's memory-pressure level as the memory state. Swap use
// alone never raises the status, and a reading without the level or the swap
// figure is incomplete, never healthy.
class MemoryDiagnostic final : public ReadOnlyDiagnostic {
 public:
  static constexpr const char* identifier = "memory.pressure";

  explicit MemoryDiagnostic(std::shared_ptr<MemoryReading> reader);

  std::string id() const override { return identifier; }
  DiagnosticReport run() override;

 private:
  std::shared_ptr<MemoryReading> reader_;
};

}  // namespace quarvel
