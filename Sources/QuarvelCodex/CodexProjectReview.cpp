/*
 * Builds the clean-up plan for one project without moving anything. It checks the user's decision,
 * the root's identity, the evidence and the activity, then sorts each eligible folder that exists
 * into items or blocked, and finally repeats the first three checks. A problem with the project as
 * a whole ends the review with an error, while a problem with one folder only blocks that folder.
 */
#include <sys/stat.h>

#include "QuarvelCodex/CodexProjectCleanup.h"
#include "QuarvelCodex/CodexProjectDecisionPolicy.h"

namespace quarvel {

CodexCleanupResult<CodexCleanupPlan> CodexProjectCleanup::review(
    const std::string& root, const CodexCommandRunner& runner, const CodexCleanupContext& context) {
  // A lambda, so that the decision is looked up anew before and after the walks.
  const auto kept = [&] {
    return CodexProjectDecisionPolicy::isProtected(root, *context.decisions);
  };
  if (kept()) return refuse(CodexCleanupFailure::kept);
  const auto identity = structuralRootIdentity(root, context.protectedRoots());
  if (!identity) return std::unexpected(identity.error());
  const auto evidence = CodexProjectCleanup::evidence(root, runner);
  if (!evidence) return std::unexpected(evidence.error());
  if (auto active = checkActivity(root, context.processes); !active) {
    return std::unexpected(active.error());
  }

  CodexCleanupPlan plan{root, *identity, *evidence, {}, {}, {}};
  auto stranded = StrandedMoves::find(root);
  if (!stranded) return refuse(CodexCleanupFailure::verification);
  plan.stranded = std::move(*stranded);
  for (const std::string_view name : eligibleFolders) {
    // Links are followed here on purpose: a linked folder is shown as blocked
    // rather than hidden.
    struct stat status;
    if (::stat((root + "/" + std::string(name)).c_str(), &status) != 0) continue;
    // Stranded moves block each folder found here, before any Git command or walk is spent on it.
    if (plan.stranded.blocks()) {
      plan.blocked.emplace_back(std::string(name), CodexCleanupFailure::recoveryFolder);
      continue;
    }
    auto item = [&]() -> CodexCleanupResult<TrashReviewItem> {
      if (auto allowed = authorize(name, root, runner); !allowed) {
        return std::unexpected(allowed.error());
      }
      return snapshot(root, name, true, standardEntries, standardDepth, context.snapshot);
    }();
    if (item) {
      plan.items.push_back(std::move(*item));
    } else {
      plan.blocked.emplace_back(std::string(name), item.error().failure);
    }
  }

  // The walks take time: the project must still be the one first checked.
  if (kept()) return refuse(CodexCleanupFailure::kept);
  const auto again = structuralRootIdentity(root, context.protectedRoots());
  if (!again) return std::unexpected(again.error());
  if (*again != *identity) return refuse(CodexCleanupFailure::changed);
  const auto evidenceAgain = CodexProjectCleanup::evidence(root, runner);
  if (!evidenceAgain) return std::unexpected(evidenceAgain.error());
  if (*evidenceAgain != *evidence) return refuse(CodexCleanupFailure::changed);
  // The plan carries the first identity and evidence, now known to equal the second; move()
  // compares against them later.
  return plan;
}

}  // namespace quarvel
