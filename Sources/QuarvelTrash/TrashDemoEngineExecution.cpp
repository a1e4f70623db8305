#include "QuarvelTrash/PersonalTrashTransaction.h"
#include "QuarvelTrash/TrashDemoEngine.h"

// Plan execution: each ready entry of a reviewed plan, one after another.

namespace quarvel {
namespace {

std::string originalPath(const TrashReviewPlan& plan, const TrashReviewItem& item) {
  std::string path = plan.scope.root;
  if (!path.ends_with('/')) path += '/';
  return path + item.name;
}

// The local test sandbox's entries are proven again and handed straight to
// the mover: no staging folder, no receipt, and no cause kept on failure.
TrashMoveOutcome moveDirectly(const TrashReviewPlan& plan, const TrashReviewItem& item,
                              const TrashItemMover& mover,
                              const TrashReviewEnvironment& environment) {
  const TrashMoveOutcome notMoved{item.name, false, std::nullopt, std::nullopt};
  const auto identity = plan.scope.validate(plan.scope.root, environment.synchronised);
  if (!identity || *identity != plan.rootIdentity) return notMoved;
  const LocationContext context = plan.scope.locationContext();
  const auto fresh = TrashDemoEngine::snapshotAgain(plan, item, context, environment);
  if (!fresh || fresh->tree != item.tree) return notMoved;
  const auto reviewed = item.tree.find("");
  if (reviewed == item.tree.end()) return notMoved;
  const std::string path = originalPath(plan, item);
  if (!mover(path, path, reviewed->second)) return notMoved;
  return {item.name, true, std::nullopt, std::nullopt};
}

}  // namespace

std::vector<TrashMoveOutcome> TrashDemoEngine::execute(const TrashReviewPlan& plan,
                                                       const TrashItemMover& mover,
                                                       const std::string& movesFolder,
                                                       const TrashMoveStepHook& hook,
                                                       const TrashReviewEnvironment& environment) {
  std::vector<TrashMoveOutcome> outcomes;
  outcomes.reserve(plan.items.size());
  // Every entry is attempted once, whatever became of the ones before it.
  for (const TrashReviewItem& item : plan.items) {
    if (!plan.scope.personal) {
      outcomes.push_back(moveDirectly(plan, item, mover, environment));
      continue;
    }
    const std::string original = originalPath(plan, item);
    const ScopedTrashCapture::Mover staged = [&](const std::string& path,
                                                 const TrashTreeStamp& reviewed) {
      return mover(path, original, reviewed);
    };
    outcomes.push_back(PersonalTrashTransaction::execute(plan, item, {}, "move-to-trash",
                                                         std::nullopt, staged, movesFolder, hook,
                                                         environment));
  }
  return outcomes;
}

}  // namespace quarvel
