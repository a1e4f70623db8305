#pragma once

#include <expected>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "CleanupProbe.h"
#include "QuarvelCacheCleanup/CacheCleanupPolicy.h"
#include "QuarvelCacheCleanup/MavenMarkerInventory.h"
#include "QuarvelCacheCleanup/MavenMarkerPlan.h"

// What the Maven marker subcommands share: the review of one home, as the
// Java category prepares it; their documents are printed one per line as the
// clean-up subcommands print theirs (printLine).
namespace quarvel::probe {

struct MavenReview {
  CacheCleanupPolicy policy;
  MavenMarkerInventory inventory;
  MavenMarkerPreparation preparation;
};

// The policy of `home` alone (no XDG variable moves its folders), the sandbox
// policy with `sandbox`; the scan with the window's limits, then the
// preparation with the in-use check in force.
MavenReview reviewMaven(const std::string& home, bool sandbox);

nlohmann::ordered_json mavenReviewJSON(const MavenReview& review);

// "--home DIR" (absolute) and "--sandbox-policy" at arguments[index], moving
// index to the option's last value: true when taken, false when another
// option, an error text when malformed.
std::expected<bool, std::string> takeMavenOption(const std::vector<std::string>& arguments,
                                                 std::size_t& index, std::string& home,
                                                 bool& sandbox);

}  // namespace quarvel::probe
