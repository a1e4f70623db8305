/*
 * Judges a volume's free space from a single reading. The figures are checked first, then the free
 * share decides between a warning and ok, and both of those reports carry the byte counts as
 * metrics.
 */
#include "QuarvelCore/StorageDiagnostic.h"

#include <stdexcept>
#include <utility>

namespace quarvel {

StorageDiagnostic::StorageDiagnostic(std::shared_ptr<StorageReading> reader)
    : reader_(std::move(reader)) {
  // Rejecting null here lets run() use reader_ without a check.
  if (!reader_) throw std::invalid_argument("StorageDiagnostic needs a reader");
}

DiagnosticReport StorageDiagnostic::run() {
  const auto snapshot = reader_->read();
  // A total of at least 1 also keeps the division below from dividing by zero.
  if (!snapshot || snapshot->totalBytes < 1 || snapshot->freeBytes < 0 ||
      snapshot->freeBytes > snapshot->totalBytes) {
    return DiagnosticReport(identifier, DiagnosticStatus::unavailable, {},
                            "No fue posible consultar la capacidad del volumen.");
  }
  const double freeFraction =
      static_cast<double>(snapshot->freeBytes) / static_cast<double>(snapshot->totalBytes);
  std::map<std::string, std::int64_t> metrics{{"totalBytes", snapshot->totalBytes},
                                              {"freeBytes", snapshot->freeBytes}};
  // The comparison is strict: 149 free of 1000 warns, 150 of 1000 is ok.
  if (freeFraction < warningFreeFraction) {
    return DiagnosticReport(identifier, DiagnosticStatus::warning, std::move(metrics),
                            "Espacio libre inferior al 15 %. Revisa el almacenamiento.");
  }
  return DiagnosticReport(identifier, DiagnosticStatus::ok, std::move(metrics),
                          "Espacio libre dentro del umbral inicial.");
}

}  // namespace quarvel
