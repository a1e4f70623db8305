/*
 * Judges the notices of one finished observation window. evaluate() first rejects a snapshot whose
 * figures contradict each other, then separates a window without notices from one with them, and
 * only the latter can give ok or warning. The function keeps no state, so its result depends on
 * the snapshot alone.
 */
#include "QuarvelCore/MemoryPressureEventsDiagnostic.h"

#include <string>
#include <utility>

namespace quarvel {
namespace {

const char* levelWord(MemoryPressure pressure) {
  switch (pressure) {
    case MemoryPressure::normal: return "normal";
    case MemoryPressure::elevated: return "elevado";
    case MemoryPressure::critical: return "crítico";
  }
  // Reached only by a value outside the three enumerators.
  return "normal";
}

}  // namespace

DiagnosticReport MemoryPressureEventsDiagnostic::evaluate(
    const MemoryPressureEventSnapshot& snapshot) {
  // The last test demands that a count of zero and an absent severity go together: 0 notices with
  // no level is valid, while 3 notices with no level, or 0 with one, is rejected.
  const bool invalid = snapshot.physicalBytes <= 0 || snapshot.observationMilliseconds <= 0 ||
                       snapshot.eventCount < 0 ||
                       (snapshot.eventCount == 0) != !snapshot.mostSevereEvent.has_value();
  if (invalid) {
    return DiagnosticReport(id, DiagnosticStatus::unavailable, {},
                            "No fue posible completar la observación de eventos de memoria.");
  }
  std::map<std::string, std::int64_t> metrics{
      {"physicalBytes", snapshot.physicalBytes},
      {"observationMilliseconds", snapshot.observationMilliseconds},
      {"observedEventCount", snapshot.eventCount}};
  // The metrics stay in the report, so a silent window (unavailable, with a count of 0) differs
  // from an invalid one, which has none.
  if (!snapshot.mostSevereEvent) {
    return DiagnosticReport(
        id, DiagnosticStatus::unavailable, std::move(metrics),
        "No se recibieron avisos sobre el estado de la memoria durante esta ventana. El estado "
        "actual es desconocido; la ausencia de avisos no significa un estado normal. Puedes "
        "consultar la memoria en el monitor del sistema.");
  }
  // A level is present here because the case without one has already returned.
  const MemoryPressure level = *snapshot.mostSevereEvent;
  metrics["mostSevereObservedPressureLevel"] = static_cast<std::int64_t>(level);
  return DiagnosticReport(
      id, level == MemoryPressure::normal ? DiagnosticStatus::ok : DiagnosticStatus::warning,
      std::move(metrics),
      std::string("Se recibieron avisos sobre el estado de la memoria; el nivel más alto "
                  "observado fue ") +
          levelWord(level) +
          ". Describe solo esta ventana, no una lectura instantánea ni una tendencia. Revisa "
          "la memoria en el monitor del sistema si notas lentitud.");
}

}  // namespace quarvel
