/*
 * Prints Docker's disk usage rows as one JSON document, with state "read" when the reader succeeds
 * and "absent" with its error otherwise.
 */
#include <string>
#include <vector>

#include "DockerProbeSetting.h"
#include "ProbeCommand.h"
#include "QuarvelCacheCleanup/DockerReadOnlyProbe.h"

namespace quarvel::probe::docker_summary {

constexpr const char* usage = "docker-summary [--tool PATH] [--socket PATH]";

// Docker's disk-usage report as the Docker page reads it.
int summary(const std::vector<std::string>& arguments) {
  auto setting = quarvel::probe::dockerSetting(arguments, false);
  if (!setting || !setting->positional.empty()) return quarvel::probe::dockerUsage(usage);
  auto rows = quarvel::DockerReadOnlyProbe::read(setting->locations, setting->places);
  // A failed reading goes out through the same printDocument call as a good one, so a script tells
  // them apart by the state field.
  if (!rows)
    return quarvel::probe::printDocument(quarvel::probe::absentDocument(toString(rows.error())));
  return quarvel::probe::printDocument(
      {{"state", "read"}, {"rows", quarvel::probe::rowsDocument(*rows)}});
}

const bool registered =
    registerCommand("docker-summary", {"[--tool PATH] [--socket PATH]", summary});

}  // namespace quarvel::probe::docker_summary
