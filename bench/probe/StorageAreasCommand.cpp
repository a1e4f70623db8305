/*
 * Runs one storage-area scan from the command line and prints the result as indented JSON. The run
 * function turns the arguments into a kind, folders and optional limits, lets PlatformLocations
 * fill in a temporary folder when none was given, and hands everything to StorageAreaInventory.
 * The report then goes through reportJSON, which calls rowJSON for each row. Bad arguments end in
 * the usage line before a scan starts; a report marked limited or cancelled is still printed with
 * status 0, so callers must read those fields.
 */
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ProbeCommand.h"
#include "ProbeMoment.h"
#include "ProbeOutput.h"
#include "QuarvelCore/DiagnosticCancellation.h"
#include "QuarvelStorageAreas/StorageAreaInventory.h"
#include "QuarvelSystem/PlatformLocations.h"

namespace quarvel::probe::storage_areas {

using nlohmann::ordered_json;

ordered_json rowJSON(const quarvel::StorageAreaRow& row) {
  ordered_json json = {
      {"id", row.id}, {"name", row.name}, {"owner", row.owner}, {"path", row.path}};
  // An absent figure leaves its key out, so a reader can tell an unknown size from a measured 0.
  if (row.bytes) json["bytes"] = *row.bytes;
  if (row.contributionBytes) json["contributionBytes"] = *row.contributionBytes;
  if (row.observedIdentity) json["observedIdentity"] = *row.observedIdentity;
  json["state"] = quarvel::toString(row.state);
  json["entries"] = row.entries;
  json["running"] = row.running;
  return json;
}

ordered_json reportJSON(const quarvel::StorageAreaReport& report) {
  ordered_json json = {{"kind", quarvel::toString(report.kind)},
                       {"observedAt", secondsText(report.observedAt)}};
  // Set before the loop so that a report without rows still prints an empty array.
  json["rows"] = ordered_json::array();
  for (const auto& row : report.rows) json["rows"].push_back(rowJSON(row));
  json["locations"] = ordered_json::array();
  for (const auto& location : report.locations) {
    json["locations"].push_back({{"id", location.id},
                                 {"label", location.label},
                                 {"state", quarvel::toString(location.state)}});
  }
  json["entries"] = report.entries;
  json["omissions"] = report.omissions;
  json["exclusions"] = report.exclusions;
  json["limited"] = report.limited;
  json["cancelled"] = report.cancelled;
  json["elapsed"] = report.elapsed;
  if (auto total = report.observedBytes()) json["observedBytes"] = *total;
  return json;
}

int usage() {
  return quarvel::probe::printUsageLine(
      "usage: quarvel-probe storage-areas <temporary|browsers|trash|python|java> "
      "[--home DIR] [--temporary DIR] [--max-entries N] [--max-rows N] [--seconds S] "
      "[--cleanup-only]");
}

int run(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return usage();
  auto kind = quarvel::storageAreaKindFromString(arguments[0]);
  if (!kind) return usage();
  const auto variables = quarvel::processEnvironment();
  std::string home = quarvel::processHomeFolder(variables).value_or("");
  std::string temporary;
  std::optional<std::int64_t> maxEntries, maxRows;
  std::optional<double> seconds;
  bool cleanupOnly = false;
  // std::stoll and std::stod throw when the text holds no number or one out of range; the catch
  // below turns both cases into the usage line.
  try {
    for (std::size_t i = 1; i < arguments.size(); ++i) {
      const auto& flag = arguments[i];
      if (flag == "--cleanup-only") {
        cleanupOnly = true;
        continue;
      }
      // From here on a flag needs a value, so --home as the last argument gives the usage line
      // instead of reading beyond the vector.
      if (i + 1 >= arguments.size()) return usage();
      const auto& value = arguments[++i];
      if (flag == "--home") {
        home = value;
      } else if (flag == "--temporary") {
        temporary = value;
      } else if (flag == "--max-entries") {
        maxEntries = std::stoll(value);
      } else if (flag == "--max-rows") {
        maxRows = std::stoll(value);
      } else if (flag == "--seconds") {
        seconds = std::stod(value);
      } else {
        return usage();
      }
    }
  } catch (const std::exception&) {
    return usage();
  }
  const uid_t user = ::geteuid();
  // Resolved only after the loop, since --home may follow other flags and the lookup depends on
  // the final home.
  if (temporary.empty()) {
    // Without a private temporary folder the read records that location as
    // unavailable (an empty path is refused).
    temporary = quarvel::PlatformLocations::current(home, variables, user).temporary.value_or("");
  }
  quarvel::StorageAreaOptions options(home, temporary);
  // Limits that were not given keep the defaults of StorageAreaOptions.
  if (maxEntries) options.maxEntries = *maxEntries;
  if (maxRows) options.maxRows = *maxRows;
  if (seconds) options.seconds = *seconds;
  options.temporaryCleanupOnly = options.cleanupCandidatesOnly = cleanupOnly;
  quarvel::DiagnosticCancellation cancellation;
  quarvel::StorageAreaEnvironment environment;
  environment.locations = [&](const std::string& homeFolder) {
    return quarvel::PlatformLocations::current(homeFolder, variables, user);
  };
  auto report = quarvel::StorageAreaInventory(environment).scan(*kind, options, cancellation);
  std::printf("%s\n", reportJSON(report).dump(2).c_str());
  return 0;
}

// Initialising this constant registers the command before main looks it up; the table in
// commands() is a function-local static, so the order in which files initialise does not matter.
const bool registered = registerCommand(
    "storage-areas",
    {"<kind> [--home DIR] [--temporary DIR] [--max-entries N] [--max-rows N] [--seconds S] "
     "[--cleanup-only]",
     run});

}  // namespace quarvel::probe::storage_areas
