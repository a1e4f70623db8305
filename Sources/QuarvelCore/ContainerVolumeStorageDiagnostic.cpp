/*
 * Runs the plain storage diagnostic on the shared reader and rewraps its result under this
 * diagnostic's own identifier, with text placed before and after the message.
 */
#include "QuarvelCore/ContainerVolumeStorageDiagnostic.h"

#include <stdexcept>
#include <utility>

#include "QuarvelCore/StorageDiagnostic.h"

namespace quarvel {

ContainerVolumeStorageDiagnostic::ContainerVolumeStorageDiagnostic(
    std::shared_ptr<StorageReading> reader)
    : reader_(std::move(reader)) {
  // Checked once here, so run can pass the reader on without testing it.
  if (!reader_) throw std::invalid_argument("ContainerVolumeStorageDiagnostic needs a reader");
}

DiagnosticReport ContainerVolumeStorageDiagnostic::run() {
  auto inner = StorageDiagnostic(reader_).run();
  return DiagnosticReport(
      identifier, inner.status, std::move(inner.metrics),
      "Volumen donde está el contenedor de Quarvel. " + inner.message +
          " La capacidad y el espacio libre pueden compartirse con otros datos; no indican el "
          "tamaño de la app ni una cuota exclusiva. Esta lectura no analiza tus carpetas ni "
          "otros volúmenes.");
}

}  // namespace quarvel
