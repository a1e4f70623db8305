#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "DockerProbeSetting.h"
#include "ProbeCommand.h"
#include "QuarvelCacheCleanup/DockerCategoryProbe.h"
#include "QuarvelCacheCleanup/DockerSelectionReview.h"

namespace quarvel::probe::docker_review {

constexpr const char* usage = "docker-review ID... [--wait] [--tool PATH] [--socket PATH]";

// Reads the inventory, selects the named images found in it, reads the
// inventory again and reviews the selection against it. With --wait it prints
// the first reading and waits for a line on standard input in between, so
// that a script can change Docker meanwhile.
int review(const std::vector<std::string>& arguments) {
  auto setting = quarvel::probe::dockerSetting(arguments, true);
  if (!setting || setting->positional.empty()) return quarvel::probe::dockerUsage(usage);
  using quarvel::probe::absentDocument;
  using quarvel::probe::printDocument;
  const auto first =
      quarvel::DockerCategoryProbe::readInventory(setting->locations, setting->places);
  if (!first) return printDocument(absentDocument(toString(first.error())));
  const std::set<std::string> wanted(setting->positional.begin(), setting->positional.end());
  std::vector<quarvel::DockerImage> selected;
  for (const auto& image : first->images) {
    if (wanted.contains(image.id)) selected.push_back(image);
  }
  if (setting->wait) {
    printDocument(quarvel::probe::inventoryDocument(*first));
    std::string line;
    std::getline(std::cin, line);
  }
  const auto fresh =
      quarvel::DockerCategoryProbe::readInventory(setting->locations, setting->places);
  if (!fresh) return printDocument(absentDocument(toString(fresh.error())));
  const auto result = quarvel::DockerSelectionReview::prepare(selected, *fresh);
  nlohmann::ordered_json ready = nlohmann::ordered_json::array();
  for (const auto& image : result.ready) ready.push_back(image.id);
  nlohmann::ordered_json blocked = nlohmann::ordered_json::array();
  for (const auto& [image, reason] : result.blocked) {
    blocked.push_back({{"id", image.id}, {"reason", reason}});
  }
  return printDocument({{"ready", std::move(ready)}, {"blocked", std::move(blocked)}});
}

const bool registered =
    registerCommand("docker-review", {"ID... [--wait] [--tool PATH] [--socket PATH]", review});

}  // namespace quarvel::probe::docker_review
