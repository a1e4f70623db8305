/*
 * Answers without measuring anything: run() builds one fixed report from constants, so each call
 * gives the same result and the two zero metrics mark an absent capability, not a reading.
 */
#include "QuarvelCore/GlobalProcessAvailabilityDiagnostic.h"

namespace quarvel {

DiagnosticReport GlobalProcessAvailabilityDiagnostic::run() {
  return DiagnosticReport(
      id(), DiagnosticStatus::unavailable, {{"globalRankingAvailable", 0}, {"samplingEnabled", 0}},
      "El análisis global de procesos no está disponible en este canal. No se consultan otras apps "
      "ni se muestran rankings vacíos como si el equipo estuviera sin carga. Para revisar CPU y "
      "memoria del equipo, abre el monitor del sistema por tu cuenta. Quarvel no cierra procesos "
      "ni "
      "modifica ajustes.");
}

}  // namespace quarvel
