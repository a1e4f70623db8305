#include <cstdio>
#include <iomanip>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ProbeCommand.h"
#include "ProbeOutput.h"
#include "QuarvelEngine/LargeFolderScanner.h"
#include "QuarvelSystem/PlatformLocations.h"

namespace {

// One exploration with the dashboard's default limits (blocks of 250 entries,
// tranches of 250,000 entries or 120 s, depth 32, 10,000 candidates, 16 MiB
// of paths). It continues at once at every tranche pause.
int explore(const std::vector<std::string>& arguments) {
  if (arguments.size() != 1)
    return quarvel::probe::printUsageLine("usage: quarvel-probe explore <folder>");
  quarvel::LocationContext context;
  context.environment = quarvel::processEnvironment();
  context.home = quarvel::processHomeFolder(context.environment).value_or("");
  auto control = std::make_shared<quarvel::FolderScanControl>();
  std::int64_t publications = 0;
  std::int64_t pauses = 0;
  quarvel::LargeFolderScanner scanner(
      arguments[0], quarvel::LargeFolderOptions(false),
      std::make_shared<quarvel::DiagnosticCancellation>(), control,
      [&](const quarvel::FolderScanProgress& progress) {
        ++publications;
        if (progress.paused) {
          ++pauses;
          control->resume();
        }
      },
      context);
  const auto result = scanner.scan(std::chrono::system_clock::now());
  if (!result) {
    return quarvel::probe::printReaderFailure(
        result.error(), result.error() == quarvel::ReaderError::fileReadInvalidFileName
                            ? "the folder is not a plain absolute path"
                            : "the folder cannot be opened");
  }
  const auto& progress = result->progress;
  nlohmann::ordered_json counts = {
      {"visited", progress.visited},
      {"matches", progress.matches},
      {"retained", progress.retained},
      {"filesObserved", progress.filesObserved},
      {"logicalBytesObserved", progress.logicalBytesObserved},
      {"logicalBytesOverflow", progress.logicalBytesOverflow},
      {"directFileCount", progress.directFileCount},
      {"excluded", progress.excluded},
      {"safetySkipped", progress.safetySkipped},
      {"errors", progress.errors},
      {"depthSkipped", progress.depthSkipped},
      {"recoveryDirectories", progress.recoveryDirectories.size()},
      {"recoveryLeftovers", progress.recoveryLeftovers.size()},
      {"candidateLimit", progress.candidateLimit},
      {"directoryLimit", progress.directoryLimit},
      {"traversalFinished", progress.traversalFinished},
      {"elapsed", progress.elapsed},
      {"publications", publications},
      {"pauses", pauses},
  };
  // Written candidate by candidate: the report of a large folder runs to
  // megabytes.
  result->report.writeJSON(std::cout, 2);
  std::cout << '\n' << std::setw(2) << counts << '\n';
  return 0;
}

const bool registered = quarvel::probe::registerCommand("explore", {"<folder>", explore});

}  // namespace
