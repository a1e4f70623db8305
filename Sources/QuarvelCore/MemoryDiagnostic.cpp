/*
 * Turns one memory reading into a report. run() asks the reader once, rejects an unusable reading,
 * then adds each available figure to the metrics before it decides whether the reading is
 * complete. Only a reading with both the pressure level and the swap figure reaches the switch,
 * where the level alone picks status and message.
 */
#include "QuarvelCore/MemoryDiagnostic.h"

#include <stdexcept>
#include <utility>

namespace quarvel {
namespace {

constexpr const char* incompleteMessage =
    "Evaluación incompleta: alguna métrica de memoria no está disponible. No se puede concluir "
    "que la memoria esté saludable.";

}  // namespace

MemoryDiagnostic::MemoryDiagnostic(std::shared_ptr<MemoryReading> reader)
    : reader_(std::move(reader)) {
  // Refused here so that run() can use the reader without a null check.
  if (!reader_) throw std::invalid_argument("MemoryDiagnostic needs a reader");
}

DiagnosticReport MemoryDiagnostic::run() {
  const auto snapshot = reader_->read();
  // A missing swap figure passes this test and is handled below as incomplete; a negative one
  // makes the whole reading unusable, and no metrics are reported.
  if (!snapshot || snapshot->physicalBytes <= 0 ||
      (snapshot->swapUsedBytes && *snapshot->swapUsedBytes < 0)) {
    return DiagnosticReport(identifier, DiagnosticStatus::unavailable, {},
                            "No fue posible evaluar la memoria.");
  }
  std::map<std::string, std::int64_t> metrics{{"physicalBytes", snapshot->physicalBytes}};
  if (snapshot->swapUsedBytes) metrics["swapUsedBytes"] = *snapshot->swapUsedBytes;
  // The figures already gathered go out with the incomplete report, so physical memory and any
  // swap figure are still shown.
  if (!snapshot->pressure) {
    return DiagnosticReport(identifier, DiagnosticStatus::unavailable, std::move(metrics),
                            incompleteMessage);
  }
  // Stored before the swap check so that a report lacking only swap still carries the level.
  metrics["pressureLevel"] = static_cast<std::int64_t>(*snapshot->pressure);
  if (!snapshot->swapUsedBytes) {
    return DiagnosticReport(identifier, DiagnosticStatus::unavailable, std::move(metrics),
                            incompleteMessage);
  }
  switch (*snapshot->pressure) {
    case MemoryPressure::normal:
      return DiagnosticReport(identifier, DiagnosticStatus::ok, std::move(metrics),
                              "Estado de la memoria: normal en esta lectura. El sistema está "
                              "manejando la demanda de RAM. "
                              "El uso de swap por sí solo no indica un problema.");
    case MemoryPressure::elevated:
      return DiagnosticReport(
          identifier, DiagnosticStatus::warning, std::move(metrics),
          "Estado de la memoria: elevado en esta lectura. Hay mayor dificultad para atender la "
          "demanda de RAM. Revisa la carga de aplicaciones y vuelve a medir.");
    // Critical shares the warning status with elevated; the message and the pressureLevel metric
    // tell them apart.
    case MemoryPressure::critical:
      return DiagnosticReport(
          identifier, DiagnosticStatus::warning, std::move(metrics),
          "Estado de la memoria: crítico en esta lectura. Hay mucha dificultad para atender la "
          "demanda de RAM. Considera reducir la carga y vuelve a medir.");
  }
  // Unreachable for a level built through memoryPressureFromRaw.
  return DiagnosticReport(identifier, DiagnosticStatus::unavailable, std::move(metrics),
                          incompleteMessage);
}

}  // namespace quarvel
