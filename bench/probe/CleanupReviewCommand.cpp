/*
 * Checks the kind and the shared options, then builds the policy, prepares the batch with it and
 * prints the review as one line. It stops at the prepared plans and executes none of them. A bad
 * argument ends in a usage line, an unusable rows file in an error line.
 */
#include <string>
#include <vector>

#include "CleanupProbe.h"
#include "ProbeCommand.h"

// quarvel-probe cleanup-review: the clean-up review of one kind under a home,
// as the window's model prepares it after a read.

namespace quarvel::probe::cleanup_review {

constexpr const char* usage = "<kind> --home DIR [--rows FILE] [--sandbox-policy]";

int cleanupReview(const std::vector<std::string>& arguments) {
  const auto wrong = [](const std::string& why) {
    return quarvel::probe::printUsageLine(why + "; usage: quarvel-probe cleanup-review " + usage);
  };
  if (arguments.empty()) return wrong("a kind is needed");
  quarvel::probe::CleanupReviewOptions options;
  const auto kind = quarvel::storageAreaKindFromString(arguments[0]);
  if (!kind) return wrong("unknown kind " + arguments[0]);
  options.kind = *kind;
  for (std::size_t index = 1; index < arguments.size(); ++index) {
    const auto taken = quarvel::probe::takeReviewOption(arguments, index, options);
    if (!taken) return wrong(taken.error());
    // False means the option is not a shared one. No other parser follows here, so options that
    // only cleanup-move knows, such as --select, are rejected.
    if (!*taken) return wrong("unknown option " + arguments[index]);
  }
  if (options.home.empty()) return wrong("--home is needed");

  const auto policy = quarvel::probe::cleanupPolicy(options);
  const auto batch = quarvel::probe::prepareCleanupReview(options, policy);
  if (!batch) return quarvel::probe::printErrorLine("rows", batch.error());
  return quarvel::probe::printLine(quarvel::probe::reviewJSON(options, *batch));
}

const bool registered = registerCommand("cleanup-review", {usage, cleanupReview});

}  // namespace quarvel::probe::cleanup_review
