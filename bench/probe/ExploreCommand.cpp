/*
 * Explores one folder with the large-folder scanner and prints two JSON documents, the report and
 * then the counters of the run. The progress callback shares a control object with the scanner and
 * uses it to resume at each pause, so the scan needs nobody to continue it. Environment variables
 * can replace the read-ahead settings and send read-ahead figures to standard error, which leaves
 * standard output to the documents.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ProbeCommand.h"
#include "ProbeOutput.h"
#include "QuarvelEngine/LargeFolderScanner.h"
#include "QuarvelSystem/PlatformLocations.h"

namespace quarvel::probe::explore {

// QUARVEL_READ_AHEAD chooses the read-ahead of the benchmarks: "off", or
// fields such as "helpers=8,ring=32,quiet=48,probe=64" over the defaults.
// Unset: the scanner's own choice.
std::optional<std::optional<quarvel::FolderReadAhead::Settings>> readAheadChoice() {
  const char* text = std::getenv("QUARVEL_READ_AHEAD");
  // The outer optional tells whether the variable made a choice at all, and the inner one is empty
  // when that choice is "off". Empty text counts as unset.
  if (text == nullptr || *text == '\0') return std::nullopt;
  const std::string choice(text);
  // The inner type has to be spelled out: returning std::nullopt here would empty the outer
  // optional and mean "no choice" instead of "off".
  if (choice == "off") return std::optional<quarvel::FolderReadAhead::Settings>();
  quarvel::FolderReadAhead::Settings settings;
  std::size_t start = 0;
  while (start <= choice.size()) {
    // find gives npos, the largest size_t, when no comma is left, so min turns it into the end of
    // the text. "helpers=8,ring=32" is cut into 0 to 9 and 10 to 17; start then becomes 18, past
    // the size of 17, and the loop ends.
    const std::size_t end = std::min(choice.find(',', start), choice.size());
    const std::string field = choice.substr(start, end - start);
    const std::size_t equals = field.find('=');
    if (equals != std::string::npos) {
      const std::string name = field.substr(0, equals);
      // atoi gives 0 for text that does not begin with a number. A name matched by none of the
      // tests below is ignored, and so is a field without "=".
      const int value = std::atoi(field.c_str() + equals + 1);
      if (name == "helpers") settings.helpers = value;
      if (name == "ring") settings.ringDepth = value;
      if (name == "quiet") settings.quietFolders = value;
      if (name == "probe") settings.probeEvery = value;
      if (name == "queue") settings.queueFolders = value;
    }
    start = end + 1;
  }
  return std::optional<quarvel::FolderReadAhead::Settings>(settings);
}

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
  // The callback captures both counters by reference, so they must outlive the scan; they are
  // printed after it returns. A pause is counted in both, as it is a publication too.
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
  // The scanner's environment is replaced only when a choice was made, so the figures variable has
  // no effect unless QUARVEL_READ_AHEAD is set as well. This has to happen before the scan starts.
  if (const auto choice = readAheadChoice()) {
    quarvel::LargeFolderScanner::Environment environment;
    environment.readAhead = *choice;
    if (std::getenv("QUARVEL_READ_AHEAD_FIGURES") != nullptr) {
      environment.readAheadFigures = [](const quarvel::FolderReadAhead::Figures& figures) {
        std::cerr << "read-ahead: " << figures.folders << " folders, " << figures.entries
                  << " entries, " << figures.blocked << " waited on the disk, dormant "
                  << figures.dormant << " times\n";
      };
    }
    scanner.withEnvironment(std::move(environment));
  }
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
  // The JSON library takes the stream width as its indentation, so setw(2) asks for indented
  // output and does not pad.
  std::cout << '\n' << std::setw(2) << counts << '\n';
  return 0;
}

const bool registered = registerCommand("explore", {"<folder>", explore});

}  // namespace quarvel::probe::explore
