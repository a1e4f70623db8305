/*
 * Prints one reading of Docker's images as a JSON document, or a document with state "absent" and
 * the error when the reading fails.
 */
#include <string>
#include <vector>

#include "DockerProbeSetting.h"
#include "ProbeCommand.h"
#include "QuarvelCacheCleanup/DockerCategoryProbe.h"

namespace quarvel::probe::docker_inventory {

constexpr const char* usage = "docker-inventory [--tool PATH] [--socket PATH]";

// The image inventory as the Docker page reads it, within its 30 s budget.
int inventory(const std::vector<std::string>& arguments) {
  auto setting = quarvel::probe::dockerSetting(arguments, false);
  // dockerSetting collects positional words without judging them, so a command that takes none has
  // to refuse them itself.
  if (!setting || !setting->positional.empty()) return quarvel::probe::dockerUsage(usage);
  auto read = quarvel::DockerCategoryProbe::readInventory(setting->locations, setting->places);
  if (!read)
    return quarvel::probe::printDocument(quarvel::probe::absentDocument(toString(read.error())));
  return quarvel::probe::printDocument(quarvel::probe::inventoryDocument(*read));
}

const bool registered =
    registerCommand("docker-inventory", {"[--tool PATH] [--socket PATH]", inventory});

}  // namespace quarvel::probe::docker_inventory
