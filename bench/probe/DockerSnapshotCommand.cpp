#include <chrono>
#include <string>
#include <vector>

#include "DockerProbeSetting.h"
#include "ProbeCommand.h"
#include "ProbeMoment.h"
#include "QuarvelCacheCleanup/DockerCategoryReading.h"

namespace quarvel::probe::docker_snapshot {

constexpr const char* usage = "docker-snapshot [--demo] [--tool PATH] [--socket PATH]";

// The snapshot the Docker page's model would hold after Analyze: the summary,
// then the inventory with its own budget; a part that could not be read is null.
int snapshot(const std::vector<std::string>& arguments) {
  std::vector<std::string> rest;
  bool demo = false;
  for (const auto& argument : arguments) {
    if (argument == "--demo") {
      demo = true;
    } else {
      rest.push_back(argument);
    }
  }
  auto setting = quarvel::probe::dockerSetting(rest, false);
  if (!setting || !setting->positional.empty()) return quarvel::probe::dockerUsage(usage);
  const auto reading =
      quarvel::DockerCategoryReading::system(setting->locations, setting->places).read(demo);
  nlohmann::ordered_json document = {{"observedAt", secondsText(reading.observedAt)}};
  document["summary"] =
      reading.summary ? quarvel::probe::rowsDocument(*reading.summary) : nlohmann::ordered_json();
  document["inventory"] = reading.inventory ? quarvel::probe::inventoryFields(*reading.inventory)
                                            : nlohmann::ordered_json();
  return quarvel::probe::printDocument(document);
}

const bool registered =
    registerCommand("docker-snapshot", {"[--demo] [--tool PATH] [--socket PATH]", snapshot});

}  // namespace quarvel::probe::docker_snapshot
