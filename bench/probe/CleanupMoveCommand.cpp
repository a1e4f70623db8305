#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "CleanupProbe.h"
#include "MavenProbe.h"
#include "ProbeCommand.h"
#include "ProbeLocations.h"
#include "ProbeSteps.h"
#include "QuarvelCacheCleanup/CleanupRefreshSummary.h"
#include "QuarvelCacheCleanup/ReviewedCacheSelection.h"
#include "QuarvelSystem/PlatformLocations.h"
#include "QuarvelTrash/TrashMover.h"

// quarvel-probe cleanup-move: the review of cleanup-review on one line, then
// the selection moved to the Trash of the probe's own user as the clean-up
// screen moves it (for java the plans, then the Maven markers), its outcome,
// the confirmed paths and the comparison with a follow-up read on a second
// line.

namespace quarvel::probe::cleanup_move {

using nlohmann::ordered_json;

constexpr const char* usage =
    "<kind> --home DIR [--rows FILE] [--select ROWID|maven-markers]... [--wait] "
    "[--stop-after N] [--sandbox-policy] [--kill-at STEP[@N]] [--wait-at STEP[@N] FILE]";

int cleanupMove(const std::vector<std::string>& arguments) {
  const auto wrong = [](const std::string& why) {
    return quarvel::probe::printUsageLine(why + "; usage: quarvel-probe cleanup-move " + usage);
  };
  if (arguments.empty()) return wrong("a kind is needed");
  quarvel::probe::CleanupReviewOptions options;
  const auto kind = quarvel::storageAreaKindFromString(arguments[0]);
  if (!kind) return wrong("unknown kind " + arguments[0]);
  options.kind = *kind;
  std::set<std::string> selected;
  bool wait = false;
  std::optional<int> stopAfter;
  quarvel::probe::ProbeSteps steps;
  for (std::size_t index = 1; index < arguments.size(); ++index) {
    const std::string& option = arguments[index];
    const auto taken = quarvel::probe::takeReviewOption(arguments, index, options);
    if (!taken) return wrong(taken.error());
    if (*taken) continue;
    const auto step = steps.take(arguments, index);
    if (!step) return wrong(step.error());
    if (*step) continue;
    if (option == "--wait") {
      wait = true;
    } else if (option == "--select" && index + 1 < arguments.size()) {
      selected.insert(arguments[++index]);
    } else if (option == "--stop-after" && index + 1 < arguments.size()) {
      const std::string& count = arguments[++index];
      if (count.empty() || count.size() > 6 ||
          count.find_first_not_of("0123456789") != std::string::npos) {
        return wrong("--stop-after needs a count");
      }
      stopAfter = std::stoi(count);
    } else {
      return wrong("unknown or incomplete option " + option);
    }
  }
  if (options.home.empty()) return wrong("--home is needed");

  const auto policy = quarvel::probe::cleanupPolicy(options);
  // The review, and for java the markers, as the window prepares them.
  const auto prepare =
      [&]() -> std::expected<
                std::pair<quarvel::CacheCleanupBatchPlan, std::vector<quarvel::MavenMarkerPlan>>,
                std::string> {
    auto batch = quarvel::probe::prepareCleanupReview(options, policy);
    if (!batch) return std::unexpected(batch.error());
    std::vector<quarvel::MavenMarkerPlan> markers;
    if (options.kind == quarvel::StorageAreaKind::java) {
      markers = quarvel::probe::reviewMaven(options.home, options.sandbox).preparation.plans;
    }
    return std::pair{std::move(*batch), std::move(markers)};
  };
  auto review = prepare();
  if (!review) return quarvel::probe::printErrorLine("rows", review.error());
  const auto& [batch, markers] = *review;
  quarvel::probe::printLine(quarvel::probe::reviewJSON(options, batch));
  if (wait) {
    std::string line;
    std::getline(std::cin, line);
  }
  // Nothing selected: everything the review offers.
  if (selected.empty()) {
    for (const auto& plan : batch.plans) selected.insert(plan.row.id);
    selected.insert(std::string(quarvel::ReviewedCacheSelection::mavenMarkersID));
  }
  const quarvel::ReviewedCacheSelection selection(batch, markers, selected);

  quarvel::DiagnosticCancellation cancellation;
  if (stopAfter == 0) cancellation.cancel();
  // A clock that moves on at every reading: --stop-after sees every report,
  // where the screen's would be thinned out.
  quarvel::ReviewedCacheSelection::Services services;
  auto now = std::chrono::steady_clock::time_point{};
  services.clock = [&now] { return now += std::chrono::seconds(1); };
  services.environment.steps = steps.moveHook();
  // Into the Trash of the user the probe runs for, recorded in that user's
  // move journal, as the window moves them.
  const auto locations = quarvel::probe::userLocations();
  const auto results = selection.execute(
      policy, cancellation, quarvel::VerifiedMavenTrashBatch::largestBatch, true,
      quarvel::ReviewedCacheSelection::Mover::trash(std::make_shared<const quarvel::TrashMover>(
          locations.trashFolder(), services.environment.steps)),
      locations.moveJournal(),
      [&](int done, int) {
        if (stopAfter && done >= *stopAfter) cancellation.cancel();
      },
      services);
  const auto confirmed = selection.confirmedPaths(results);

  ordered_json outcome = batchResultsJSON(results);
  outcome["confirmedPaths"] = confirmed;
  // The same home read again, as the window does after a move.
  ordered_json refresh = nullptr;
  if (auto again = prepare()) {
    std::set<std::string> current;
    for (const auto& plan : again->first.plans) {
      for (auto& path : plan.originalPaths()) current.insert(std::move(path));
    }
    for (const auto& marker : again->second) current.insert(marker.marker.url);
    if (const auto summary = quarvel::CleanupRefreshSummary::compare(confirmed, current)) {
      refresh = {{"different", summary->different}, {"returnedPaths", summary->returnedPaths}};
    }
  }
  outcome["refresh"] = std::move(refresh);
  return quarvel::probe::printLine(outcome);
}

const bool registered = registerCommand("cleanup-move", {usage, cleanupMove});

}  // namespace quarvel::probe::cleanup_move
