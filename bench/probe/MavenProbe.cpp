/*
 * Holds what the Maven subcommands have in common: reading their shared options, reviewing a home
 * and turning the review into JSON. A review builds the policy first, then scans for markers, then
 * prepares plans from the markers found. The policy stays in the review so that a later move can
 * run under the same one the plans were prepared with.
 */
#include "MavenProbe.h"

#include <unistd.h>

#include <cstdio>

#include "QuarvelCacheCleanup/MavenCacheMarkers.h"
#include "QuarvelSystem/PlatformLocations.h"

namespace quarvel::probe {

MavenReview reviewMaven(const std::string& home, bool sandbox) {
  MavenReview review;
  const auto locations = PlatformLocations::forLinux(home, {}, ::geteuid());
  review.policy = CacheCleanupPolicy::forLocations(locations, sandbox);
  CacheCleanupEnvironment environment;
  review.inventory =
      MavenCacheMarkers::scan(home, MavenCacheMarkers::mostMarkers, MavenCacheMarkers::mostEntries,
                              MavenCacheMarkers::longestSeconds, environment);
  review.preparation = MavenCacheMarkers::prepare(review.inventory.markers, review.policy);
  return review;
}

nlohmann::ordered_json mavenReviewJSON(const MavenReview& review) {
  // Starting from array() makes a review with no markers print [] rather than null.
  nlohmann::ordered_json markers = nlohmann::ordered_json::array();
  for (const auto& marker : review.inventory.markers) markers.push_back(marker.url);
  nlohmann::ordered_json plans = nlohmann::ordered_json::array();
  for (const auto& plan : review.preparation.plans) {
    plans.push_back({{"path", plan.marker.url},
                     {"parent", plan.parent},
                     {"identity", identityText(plan.identity)},
                     {"repositoryIdentity", identityText(plan.repositoryIdentity)},
                     {"bytes", plan.item.logicalBytes}});
  }
  const auto& inventory = review.inventory;
  // Each inner pair that starts with a string becomes a key with its value, so these lists build
  // objects; ordered_json prints the keys in the order written here.
  return {{"inventory",
           {{"markers", std::move(markers)},
            {"bytes", inventory.bytes},
            {"visited", inventory.visited},
            {"omissions", inventory.omissions},
            {"limited", inventory.limited},
            {"missing", inventory.missing}}},
          {"plans", std::move(plans)},
          {"recoveryFolders", inventory.stranded.recoveryFolders},
          {"leftovers", inventory.stranded.leftovers},
          {"unverified", review.preparation.unverified},
          {"protectedForeignReferences", review.preparation.protectedForeignReferences}};
}

// The caller must pass an index inside arguments. With {"--home", "/h"} and index 0, home becomes
// "/h" and index 1, so the caller's own ++index goes on to the next option. A repeated --home
// replaces the earlier one.
std::expected<bool, std::string> takeMavenOption(const std::vector<std::string>& arguments,
                                                 std::size_t& index, std::string& home,
                                                 bool& sandbox) {
  const std::string& option = arguments[index];
  if (option == "--sandbox-policy") {
    sandbox = true;
    return true;
  }
  if (option != "--home") return false;
  if (index + 1 >= arguments.size()) return std::unexpected("--home needs a folder");
  home = arguments[++index];
  // The home has already been overwritten when this error is returned, so a caller must stop on it
  // rather than go on with the value.
  if (!home.starts_with('/')) return std::unexpected("--home needs an absolute path");
  return true;
}

}  // namespace quarvel::probe
