#pragma once

#include <array>
#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "QuarvelCore/DiagnosticReport.h"
#include "QuarvelEngine/LocationContext.h"
#include "QuarvelMetadataIndex/IndexDate.h"

namespace quarvel {

// Where a question's current readings come from: memory, then the volume
// that holds the home folder, then the time they were assembled.
struct AssistantReadings {
  // The only metrics that leave the machine; every other name is dropped.
  static constexpr std::array<std::string_view, 9> memoryMetrics = {"physicalBytes",
                                                                    "availableEstimateBytes",
                                                                    "usedEstimateBytes",
                                                                    "freeBytes",
                                                                    "inactiveBytes",
                                                                    "wiredBytes",
                                                                    "compressedPhysicalBytes",
                                                                    "swapUsedBytes",
                                                                    "pressureLevel"};
  static constexpr std::array<std::string_view, 2> volumeMetrics = {"totalBytes", "freeBytes"};

  std::function<DiagnosticReport()> memory;
  std::function<DiagnosticReport()> storage;
  std::function<IndexTime()> clock;

  // The engine's memory reading over `context`, the home volume's capacity
  // reading and the system clock.
  static AssistantReadings system(LocationContext context);

  // Takes the readings, one after the other, and returns the context
  // document's "current_aggregates" object: statuses, allowed metrics, the
  // time in whole seconds and the two constant flags. Never fails.
  nlohmann::json aggregate() const;
};

}  // namespace quarvel
