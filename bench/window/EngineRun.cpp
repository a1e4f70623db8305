/*
 * Times one exploration by the scanner alone, without a window, and returns its figures as JSON.
 * The progress callback counts publications, notes the first pause and resumes at once;
 * differences from the start moment then give wall and CPU seconds.
 */
#include <chrono>
#include <memory>
#include <optional>

#include "BenchClock.h"
#include "BenchRuns.h"
#include "QuarvelEngine/LargeFolderScanner.h"
#include "QuarvelSystem/PlatformLocations.h"

namespace quarvel::bench {

nlohmann::json engineRun(const std::string& folder) {
  LocationContext context;
  context.environment = processEnvironment();
  context.home = processHomeFolder(context.environment).value_or("");
  auto control = std::make_shared<FolderScanControl>();
  std::int64_t publications = 0;
  std::optional<Moment> paused;
  LargeFolderScanner scanner(
      folder, LargeFolderOptions(false), std::make_shared<DiagnosticCancellation>(), control,
      [&](const FolderScanProgress& progress) {
        ++publications;
        if (progress.paused) {
          // Later pauses must not overwrite this moment, since pause and cpuToPause describe the
          // first one.
          if (!paused) paused = Moment::now();
          control->resume();
        }
      },
      context);
  const Moment start = Moment::now();
  const auto result = scanner.scan(std::chrono::system_clock::now());
  const Moment end = Moment::now();
  if (!result) return {{"error", "the folder cannot be explored"}};
  nlohmann::json figures = {
      {"end", end.since(start)},
      {"cpu", end.processCpu - start.processCpu},
      {"visited", result->progress.visited},
      {"publications", publications},
  };
  // A folder explored without a pause gets neither key.
  if (paused) {
    figures["pause"] = paused->since(start);
    figures["cpuToPause"] = paused->processCpu - start.processCpu;
  }
  return figures;
}

}  // namespace quarvel::bench
