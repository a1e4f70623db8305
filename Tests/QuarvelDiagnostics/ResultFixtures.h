/*
 * Builds sample storage, memory, process and file reports, along with two localizers and a fixed
 * completion time, for use by the tests. The functions return a new value on each call, so a test
 * can overwrite fields such as status or truncation without affecting another. Everything is
 * inline, so several test sources of one program can include the header.
 */
#pragma once

// Finished readings of each kind, shaped as the readings produce them, with
// names, paths and process ids that must never reach a report.

#include <chrono>
#include <optional>

#include "QuarvelCore/DiagnosticReport.h"
#include "QuarvelCore/FileCandidatesReport.h"
#include "QuarvelCore/ProcessReport.h"
#include "QuarvelDiagnostics/DashboardResult.h"
#include "QuarvelLocalization/Localizer.h"

namespace quarvel::testing {

// A localizer of each language with its usual region.
inline const Localizer spanish(AppLanguage::spanish, {}, "ES");
inline const Localizer english(AppLanguage::english, {}, "US");

// The 64-bit type carries over into the products: 500 * gibibyte is 536,870,912,000, far beyond a
// 32-bit int.
inline constexpr std::int64_t gibibyte = std::int64_t{1} << 30;

// 2 January 2024, 15:04:05 UTC.
inline std::chrono::system_clock::time_point completion() {
  using namespace std::chrono;
  return sys_days(year{2024} / January / 2) + hours(15) + minutes(4) + seconds(5);
}

// 50 of 500 GiB is 10 %, which fits the 15 % in the message. The figures and the message stay the
// same whatever status is passed.
inline DiagnosticReport storageReport(DiagnosticStatus status = DiagnosticStatus::warning) {
  return DiagnosticReport("storage.capacity", status,
                          {{"totalBytes", 500 * gibibyte}, {"freeBytes", 50 * gibibyte}},
                          "Espacio libre inferior al 15 %. Revisa el almacenamiento.");
}

inline DiagnosticReport memoryReport(DiagnosticStatus status = DiagnosticStatus::warning,
                                     std::optional<std::int64_t> level = 2) {
  DiagnosticReport report("memory.pressure", status,
                          {{"physicalBytes", 16 * gibibyte}, {"swapUsedBytes", 0}},
                          "Presión de memoria elevada.");
  // Without a level the key is absent from the metrics, which is different from a level of 0.
  if (level) report.metrics["pressureLevel"] = *level;
  return report;
}

inline ProcessReport processReport() {
  ProcessReport report;
  report.status = DiagnosticStatus::ok;
  report.message = "Lectura de procesos completada.";
  report.sampleCount = 3;
  report.observedCount = 12345;
  report.omittedReadCount = 0;
  report.truncated = false;
  // The average agrees with the intervals: (180 + 195) / 2 = 187.5, and three samples leave two
  // intervals between them.
  report.topCPU = {{.pid = 4242,
                    .residentBytes = gibibyte,
                    .cpuPercent = 187.5,
                    .intervalCPUPercent = {180.0, 195.0},
                    .sustainedHighCPU = true,
                    .shortName = "SecretTool"}};
  // This entry has no CPU figure and no intervals. Its memory is multiplied before it is halved,
  // giving 1.5 GiB; 3 / 2 on its own would be 1 in integers.
  report.topMemory = {{.pid = 31337,
                       .residentBytes = 3 * gibibyte / 2,
                       .cpuPercent = std::nullopt,
                       .intervalCPUPercent = {},
                       .sustainedHighCPU = false,
                       .shortName = "HiddenHelper"}};
  return report;
}

inline FileCandidatesReport filesReport(std::int64_t schemaVersion = 1) {
  FileCandidatesReport report;
  report.schemaVersion = schemaVersion;
  report.status = DiagnosticStatus::ok;
  report.message = "Análisis de archivos completado.";
  report.visitedEntries = 10000;
  report.omittedEntries = 3;
  report.truncated = true;
  // The count of matches is larger than the two candidates listed, so the two numbers must not be
  // taken for each other.
  report.matchingCount = 45;
  report.candidates = {{"Private/holiday-video.mov", 300 * (std::int64_t{1} << 20), 12, {"large"}},
                       {"Private/tax-2019.pdf", 4096, 1500, {"oldModification"}}};
  return report;
}

}  // namespace quarvel::testing
