/*
 * Scans folders for projects within entry, depth, project and time limits, and prints what was
 * found as one JSON object. Plain arguments and --codex-managed folders form the list of
 * locations; without either, the list is derived from the home folder. The protected roots are put
 * into the settings before the scan, which returns the projects along with counters and flags on
 * how complete the run was. Exit status 0 also covers partial results, so callers have to read
 * "partial" and "skipped".
 */
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ProbeArguments.h"
#include "ProbeCommand.h"
#include "ProbeOutput.h"
#include "QuarvelCodex/CodexProjectCleanup.h"
#include "QuarvelCodex/CodexProjectDiscovery.h"
#include "QuarvelSystem/PlatformLocations.h"

namespace quarvel::probe::project_discover {

using nlohmann::ordered_json;
using quarvel::CodexProjectDiscovery;

constexpr const char* usageText =
    "quarvel-probe project-discover [<folder>...] [--codex-managed <folder>]... "
    "[--max-entries N] [--max-depth N] [--max-projects N] [--seconds S]";

// Paths are the file system's bytes; a name that is not UTF-8 is written
// with replacement characters rather than failing the whole report.
using quarvel::probe::printLine;

// An unknown date leaves its key out of the object, so readers must test for the key instead of
// expecting null.
void putDate(ordered_json& json, const char* key, const std::optional<std::int64_t>& seconds) {
  if (seconds) json[key] = *seconds;
}

int run(const std::vector<std::string>& arguments) {
  std::vector<quarvel::CodexProjectLocation> locations;
  std::int64_t maximumEntries = CodexProjectDiscovery::standardEntries;
  std::int64_t maximumDepth = CodexProjectDiscovery::standardDepth;
  std::int64_t maximumProjects = CodexProjectDiscovery::standardProjects;
  double budget = CodexProjectDiscovery::standardSeconds;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (!argument.starts_with("--")) {
      // The flag records whether the folder came from --codex-managed: plain arguments get false,
      // and the option below adds its value with true. Both kinds share one list and keep the
      // order of the command line.
      locations.push_back({argument, false});
      continue;
    }
    // This test comes before the option's name is looked up, so an unknown option in last place is
    // reported as lacking a value.
    if (i + 1 >= arguments.size())
      return quarvel::probe::printUsageLine(argument + " needs a value");
    const std::string& value = arguments[++i];
    if (argument == "--codex-managed") {
      locations.push_back({value, true});
    } else if (argument == "--seconds") {
      const auto parsed = quarvel::probe::decimalNumber(value);
      if (!parsed) return quarvel::probe::printUsageLine("--seconds takes a number of seconds");
      budget = *parsed;
    } else {
      // The three whole-number limits share one parser, and the pointer selects which of them is
      // written. With "--max-depth 4", field points to maximumDepth, so 4 lands there and the
      // other limits keep their standard values. A null pointer means that the name matched none
      // of them.
      std::int64_t* field = argument == "--max-entries"    ? &maximumEntries
                            : argument == "--max-depth"    ? &maximumDepth
                            : argument == "--max-projects" ? &maximumProjects
                                                           : nullptr;
      if (field == nullptr) {
        return quarvel::probe::printUsageLine("unknown option " + argument +
                                              "; usage: " + usageText);
      }
      const auto parsed = quarvel::probe::wholeNumber(value);
      if (!parsed) return quarvel::probe::printUsageLine(argument + " takes a whole number");
      *field = *parsed;
    }
  }

  const auto environment = quarvel::processEnvironment();
  const std::string home = quarvel::processHomeFolder(environment).value_or("");
  // The home folder is required just for the default locations. With folders on the command line
  // an unknown home is no error, and the scan then runs without protectedRoots being set here.
  if (locations.empty()) {
    if (home.empty()) return quarvel::probe::printErrorLine("home", "the home folder is not known");
    locations = CodexProjectDiscovery::locations(home, environment);
  }
  quarvel::CodexDiscoverySettings settings;
  settings.systemHome = quarvel::passwordHomeFolder();
  if (!home.empty()) {
    settings.protectedRoots = quarvel::CodexProjectCleanup::protectedRoots(home, environment);
  }
  // The scan takes a cancellation object, but this command has no trigger for it; the limits and
  // the time budget are the bounds it passes.
  const quarvel::CodexInventoryCancellation cancellation;
  const auto report = CodexProjectDiscovery::scan(locations, cancellation, maximumEntries,
                                                  maximumDepth, maximumProjects, budget, settings);

  ordered_json projects = ordered_json::array();
  for (const auto& project : report.projects) {
    ordered_json json = {{"root", project.root}};
    putDate(json, "created", project.created);
    putDate(json, "accessed", project.accessed);
    putDate(json, "latestObservedModification", project.latestObservedModification);
    json["generatedFolders"] = project.generatedFolders;
    json["protected"] = project.isProtected;
    json["gitDetected"] = project.gitDetected;
    projects.push_back(std::move(json));
  }
  printLine({{"projects", projects},
             {"visited", report.visited},
             {"skipped", report.skipped},
             {"missingLocations", report.missingLocations},
             {"partial", report.partial},
             {"cancelled", report.cancelled},
             {"locations", report.locations}});
  return 0;
}

const bool registered = registerCommand(
    "project-discover",
    {"[<folder>...] [--codex-managed <folder>]... [--max-entries N] [--max-depth N] "
     "[--max-projects N] [--seconds S]",
     run});

}  // namespace quarvel::probe::project_discover
