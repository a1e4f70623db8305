#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "CleanupProbe.h"
#include "ProbeCommand.h"
#include "QuarvelFileSafety/TrashMover.h"
#include "QuarvelSystem/PlatformLocations.h"

// quarvel-probe cleanup-move: the review of cleanup-review on one line, then
// the batch moved to the Trash of the probe's own user, its outcome on a
// second line.

namespace {

using nlohmann::ordered_json;

constexpr const char* usage =
    "<kind> --home DIR [--rows FILE] [--select ROWID]... [--wait] [--stop-after N] "
    "[--sandbox-policy]";

// The home Trash of the user the probe runs for: $XDG_DATA_HOME/Trash.
std::string homeTrash() {
  const quarvel::Environment environment = quarvel::processEnvironment();
  const std::string home = quarvel::processHomeFolder(environment).value_or("");
  const std::string trash =
      quarvel::PlatformLocations::current(home, environment, ::geteuid()).trash;
  return trash.substr(0, trash.rfind('/'));  // the folder that holds files/ and info/
}

ordered_json resultsJSON(const std::vector<quarvel::CacheCleanupBatchResult>& results) {
  ordered_json listed = ordered_json::array();
  for (const auto& result : results) {
    ordered_json outcomes = ordered_json::array();
    for (std::size_t index = 0; index < result.outcomes.size(); ++index) {
      const auto& outcome = result.outcomes[index];
      outcomes.push_back(
          {{"name", outcome.name},
           {"originalPath",
            index < result.originalPaths.size() ? result.originalPaths[index] : std::string()},
           {"moved", outcome.moved},
           {"recoveryPath", outcome.recoveryURL ? ordered_json(*outcome.recoveryURL) : nullptr},
           {"failure", outcome.cacheFailure ? ordered_json(quarvel::toString(*outcome.cacheFailure))
                                            : nullptr}});
    }
    listed.push_back({{"id", result.id},
                      {"name", result.name},
                      {"attempted", result.attempted},
                      {"moved", result.moved()},
                      {"outcomes", std::move(outcomes)}});
  }
  return {{"results", std::move(listed)}};
}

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
  for (std::size_t index = 1; index < arguments.size(); ++index) {
    const std::string& option = arguments[index];
    const auto taken = quarvel::probe::takeReviewOption(arguments, index, options);
    if (!taken) return wrong(taken.error());
    if (*taken) continue;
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
  auto batch = quarvel::probe::prepareCleanupReview(options, policy);
  if (!batch) return quarvel::probe::printErrorLine("rows", batch.error());
  quarvel::probe::printLine(quarvel::probe::reviewJSON(options, *batch));
  if (wait) {
    std::string line;
    std::getline(std::cin, line);
  }
  if (!selected.empty()) {
    std::erase_if(batch->plans, [&](const quarvel::CacheCleanupPlan& plan) {
      return !selected.contains(plan.row.id);
    });
  }

  quarvel::DiagnosticCancellation cancellation;
  if (stopAfter == 0) cancellation.cancel();
  const quarvel::TrashMover mover(homeTrash());
  const auto results = quarvel::CacheCleanupBatch::execute(*batch, cancellation, {},
                                                           mover.itemMover(), [&](int done, int) {
                                                             if (stopAfter && done >= *stopAfter)
                                                               cancellation.cancel();
                                                           });
  return quarvel::probe::printLine(resultsJSON(results));
}

const bool registered = quarvel::probe::registerCommand("cleanup-move", {usage, cleanupMove});

}  // namespace
