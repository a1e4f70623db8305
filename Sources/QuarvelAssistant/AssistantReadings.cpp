/*
 * Collects memory and volume readings and packs them into one JSON object. The system factory
 * binds the three functions to the machine's own sources; aggregate calls them and filters each
 * report's metrics by a list of names before they enter the result.
 */
#include "QuarvelAssistant/AssistantReadings.h"

#include <algorithm>
#include <memory>

#include "QuarvelCore/StorageDiagnostic.h"
#include "QuarvelEngine/LocalDiagnosticEngine.h"
#include "QuarvelSystem/VolumeStorageReader.h"

namespace quarvel {
namespace {

// A listed metric that the report lacks is simply absent from the result, not null or zero.
template <std::size_t N>
nlohmann::json allowed(const DiagnosticReport& report,
                       const std::array<std::string_view, N>& names) {
  nlohmann::json metrics = nlohmann::json::object();
  for (const auto& [name, value] : report.metrics) {
    if (std::ranges::find(names, name) != names.end()) metrics[name] = value;
  }
  return metrics;
}

}  // namespace

AssistantReadings AssistantReadings::system(LocationContext context) {
  // The engine is built once and kept in its closure, while the storage diagnostic is built anew
  // on each call.
  return {
      [engine = LocalDiagnosticEngine(std::move(context))] { return engine.memory(); },
      [] { return StorageDiagnostic(std::make_shared<VolumeStorageReader>()).run(); },
      [] { return std::chrono::system_clock::now(); },
  };
}

nlohmann::json AssistantReadings::aggregate() const {
  // An empty std::function throws when called, so all three must be set before this runs.
  const DiagnosticReport memoryReport = memory();
  const DiagnosticReport storageReport = storage();
  const IndexTime now = clock();
  return {
      {"memory_metrics", allowed(memoryReport, memoryMetrics)},
      {"memory_status", toString(memoryReport.status)},
      {"memory_values_are_estimates", true},
      {"observed_at", formatIndexDate(indexDate(now))},
      {"volume_is_container_host_not_all_disks", true},
      {"volume_metrics", allowed(storageReport, volumeMetrics)},
      {"volume_status", toString(storageReport.status)},
  };
}

}  // namespace quarvel
