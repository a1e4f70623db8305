#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "MavenProbe.h"
#include "ProbeCommand.h"
#include "ProbeLocations.h"
#include "ProbeSteps.h"
#include "QuarvelCacheCleanup/VerifiedMavenTrashBatch.h"
#include "QuarvelSystem/PlatformLocations.h"

namespace quarvel::probe::maven_move {

constexpr const char* usage =
    "--home DIR [--batch-size N] [--wait] [--stop-after-batches N] [--sandbox-policy] "
    "[--kill-at STEP[@N]] [--wait-at STEP[@N] FILE]";

std::optional<int> count(const std::string& text) {
  if (text.empty() || text.size() > 6 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  return std::stoi(text);
}

// Reviews the Maven markers of a home, then moves the verified ones to the
// Trash of the probe's own environment in batches; a script may change files
// while it waits for a line, or stop it after some batches.
int mavenMove(const std::vector<std::string>& arguments) {
  const auto wrong = [](const std::string& why) {
    return quarvel::probe::printLine(
        {{"error", "usage"}, {"message", why + "; usage: quarvel-probe maven-move " + usage}}, 2);
  };
  std::string home;
  bool sandbox = false;
  bool wait = false;
  int batchSize = quarvel::VerifiedMavenTrashBatch::largestBatch;
  std::optional<int> stopAfter;
  quarvel::probe::ProbeSteps steps;
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    auto taken = quarvel::probe::takeMavenOption(arguments, index, home, sandbox);
    if (!taken) return wrong(taken.error());
    if (*taken) continue;
    const auto step = steps.take(arguments, index);
    if (!step) return wrong(step.error());
    if (*step) continue;
    const std::string& option = arguments[index];
    if (option == "--wait") {
      wait = true;
    } else if ((option == "--batch-size" || option == "--stop-after-batches") &&
               index + 1 < arguments.size()) {
      const auto value = count(arguments[++index]);
      if (!value) return wrong(option + " needs a count");
      (option == "--batch-size" ? batchSize : stopAfter.emplace()) = *value;
    } else {
      return wrong("unknown or incomplete option " + option);
    }
  }
  if (home.empty()) return wrong("--home is needed");

  const quarvel::probe::MavenReview review = quarvel::probe::reviewMaven(home, sandbox);
  quarvel::probe::printLine(quarvel::probe::mavenReviewJSON(review));
  if (wait) {
    std::string line;
    std::getline(std::cin, line);
  }

  quarvel::DiagnosticCancellation cancellation;
  int batches = 0;
  // Into the Trash of the user the probe runs for, recorded in that user's
  // move journal, as the window moves them.
  const auto locations = quarvel::probe::userLocations();
  const quarvel::TrashMoveStepHook hook = steps.moveHook();
  const quarvel::TrashMover mover(locations.trashFolder(), hook);
  const auto results = quarvel::VerifiedMavenTrashBatch::execute(
      review.preparation.plans, review.policy, cancellation, batchSize, {},
      quarvel::VerifiedMavenTrashBatch::recycler(mover), locations.moveJournal(),
      [&](int, int) {
        if (stopAfter && ++batches >= *stopAfter) cancellation.cancel();
      },
      quarvel::CacheCleanupEnvironment(), hook);
  return quarvel::probe::printLine(batchResultsJSON(results));
}

const bool registered = registerCommand("maven-move", {usage, mavenMove});

}  // namespace quarvel::probe::maven_move
