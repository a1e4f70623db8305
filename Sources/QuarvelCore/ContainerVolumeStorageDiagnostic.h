#pragma once

#include <memory>
#include <string>

#include "QuarvelCore/ReaderInterfaces.h"

namespace quarvel {

// The storage reading framed as the volume that holds the app's container:
// same status and metrics, with a message that says the figures are shared
// with other data and are not the app's size or quota.
class ContainerVolumeStorageDiagnostic final : public ReadOnlyDiagnostic {
 public:
  static constexpr const char* identifier = "storage.container-volume";

  explicit ContainerVolumeStorageDiagnostic(std::shared_ptr<StorageReading> reader);

  std::string id() const override { return identifier; }
  DiagnosticReport run() override;

 private:
  std::shared_ptr<StorageReading> reader_;
};

}  // namespace quarvel
