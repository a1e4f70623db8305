/*
 * Moves reviewed folders of one project to the Trash, checking each again against the plan. move()
 * wraps the project checks, the tree walk and the final discard in three callbacks and hands them
 * to ScopedTrashCapture::execute, while batch() calls move() for the selected items in plan order.
 * The callbacks capture arguments and locals by reference, so they must not outlive the call to
 * move().
 */
#include <algorithm>

#include "QuarvelCodex/CodexProjectCleanup.h"
#include "QuarvelCodex/CodexProjectDecisionPolicy.h"

namespace quarvel {
namespace {

// What every move hands to the capture: into the Trash, no backup, nothing
// beyond the reviewed folder allowed.
constexpr std::string_view operation = "move-to-trash";

}  // namespace

TrashMoveOutcome CodexProjectCleanup::move(const CodexCleanupPlan& plan,
                                           const TrashReviewItem& item,
                                           const CodexCommandRunner& runner,
                                           const CodexCleanupContext& context,
                                           const ScopedTrashCapture::Check& beforeCapture,
                                           const TrashItemMover& mover,
                                           const std::string& movesFolder) {
  // Name and tree must both match the plan. An item of the same name from another review, with a
  // different tree, comes back as not moved before any check or capture starts.
  const bool reviewed = std::ranges::any_of(plan.items, [&](const TrashReviewItem& candidate) {
    return candidate.name == item.name && candidate.tree == item.tree;
  });
  if (!reviewed) return {item.name, false, std::nullopt, std::nullopt};

  const ScopedTrashCapture::RootCheck validate =
      [&]() -> std::expected<FileIdentity, TrashCaptureError> {
    // Looked up again because the decision may have changed since the plan was made.
    if (CodexProjectDecisionPolicy::isProtected(plan.root, *context.decisions)) {
      return std::unexpected(CodexCleanupFailure::kept);
    }
    const auto identity = structuralRootIdentity(plan.root, context.protectedRoots());
    if (!identity) return std::unexpected(identity.error());
    const auto evidence = CodexProjectCleanup::evidence(plan.root, runner);
    if (!evidence) return std::unexpected(evidence.error());
    // Any difference in the set of files or in a digest refuses, even where authorize() would
    // still pass.
    if (*evidence != plan.evidence) return std::unexpected(CodexCleanupFailure::changed);
    if (auto allowed = authorize(item.name, plan.root, runner); !allowed) {
      return std::unexpected(allowed.error());
    }
    if (auto active = checkActivity(plan.root, context.processes); !active) {
      return std::unexpected(active.error());
    }
    // This callback does not compare the identity itself; execute receives it along with
    // plan.identity.
    return *identity;
  };
  const ScopedTrashCapture::Snapshot walk =
      [&](const std::string& folder, const std::string& name,
          bool isDirectory) -> std::expected<TrashReviewItem, TrashCaptureError> {
    // Uses the same entry and depth limits as review(), so a tree that fitted then is not cut
    // short by a smaller budget now.
    auto fresh =
        snapshot(folder, name, isDirectory, standardEntries, standardDepth, context.snapshot);
    if (!fresh) return std::unexpected(fresh.error());
    return std::move(*fresh);
  };
  // The Trash records where the user left the folder, not the staging place.
  const std::string original = plan.root + "/" + item.name;
  const ScopedTrashCapture::Mover discard =
      [&](const std::string& path,
          const TrashTreeStamp& reviewed) -> std::expected<void, TrashCaptureError> {
    return mover(path, original, reviewed);
  };
  return ScopedTrashCapture::execute(plan.root, plan.identity, item, validate, walk,
                                     TrashAdvancedOptions{}, beforeCapture, operation, std::nullopt,
                                     discard, MoveJournal(movesFolder, MoveArea::codex),
                                     context.steps);
}

std::vector<TrashMoveOutcome> CodexProjectCleanup::batch(
    const CodexCleanupPlan& plan, const std::set<std::string, std::less<>>& selected,
    const CodexInventoryCancellation& cancellation, const CodexCommandRunner& runner,
    const CodexCleanupContext& context, const TrashItemMover& mover,
    const std::string& movesFolder) {
  std::vector<TrashMoveOutcome> outcomes;
  for (const auto& item : plan.items) {
    if (!selected.contains(item.name)) continue;
    // The cancellation is not passed on to move(), so it takes effect between items and not in the
    // middle of one.
    if (cancellation.isCancelled()) break;
    outcomes.push_back(move(plan, item, runner, context, {}, mover, movesFolder));
    // The first failure ends the batch and stays as its last outcome. With three items selected
    // and the second failing, two outcomes come back and the third item is not tried.
    if (!outcomes.back().moved) break;
  }
  return outcomes;
}

}  // namespace quarvel
