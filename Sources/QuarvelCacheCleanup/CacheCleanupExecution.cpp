#include "QuarvelCacheCleanup/CacheCleanup.h"
#include "QuarvelCacheCleanup/GradleCacheSafety.h"
#include "QuarvelTrash/ScopedTrashCapture.h"

// The verified move of one plan: each item through the careful capture.

namespace quarvel {
namespace {

constexpr std::string_view operation = "move-to-trash";

TrashMoveOutcome notMoved(const TrashReviewItem& item) {
  return {item.name, false, std::nullopt, std::nullopt};
}

}  // namespace

std::vector<TrashMoveOutcome> CacheCleanup::execute(const CacheCleanupPlan& plan,
                                                    const CacheActivityCheck& activity,
                                                    const TrashItemMover& mover,
                                                    const std::string& movesFolder,
                                                    const CacheCleanupEnvironment& environment) {
  // The supplied check, else the default one, whose coverage plays no part
  // here; the sandbox inspects no process.
  const auto check =
      [&](const std::vector<std::string>& paths) -> std::expected<void, CacheCleanupError> {
    if (activity) return activity(plan.provider, paths);
    if (plan.policy.isDemo) return {};
    const auto coverage = environment.inspect(plan.provider, paths);
    if (!coverage) return std::unexpected(coverage.error().reason);
    return {};
  };
  CacheCleanupEnvironment walkEnvironment = environment;
  if (!walkEnvironment.localVolume) walkEnvironment.localVolume = plan.policy.localVolume;

  const std::vector<std::string> rowPaths{plan.row.path};
  const ScopedTrashCapture::RootCheck validateRoot =
      [&]() -> std::expected<FileIdentity, TrashCaptureError> {
    auto identity = plan.policy.validate(plan.root);
    if (!identity) return std::unexpected(identity.error());
    return *identity;
  };
  const ScopedTrashCapture::Snapshot snapshot =
      [&](const std::string& folder, const std::string& name,
          bool) -> std::expected<TrashReviewItem, TrashCaptureError> {
    auto item = CacheCleanup::snapshot(folder, name, walkEnvironment);
    if (!item) return std::unexpected(item.error());
    // The rule runs before the trees are compared, so a foreign file
    // reports what it is rather than a mere change.
    if (plan.provider == CacheProvider::java) {
      if (auto admitted = GradleCacheSafety::validate(*item, plan.row.path); !admitted) {
        return std::unexpected(admitted.error());
      }
    }
    return std::move(*item);
  };
  const ScopedTrashCapture::Check beforeCapture = [&]() -> std::expected<void, TrashCaptureError> {
    if (auto checked = check(rowPaths); !checked) return std::unexpected(checked.error());
    return {};
  };

  const MoveJournal journal(movesFolder, MoveArea::cacheCleanup);
  std::vector<TrashMoveOutcome> outcomes;
  outcomes.reserve(plan.items.size());
  bool stopped = false;
  for (const TrashReviewItem& item : plan.items) {
    if (stopped || !check(rowPaths)) {
      // Not touched; the refusal is no reason of this item's.
      stopped = true;
      outcomes.push_back(notMoved(item));
      continue;
    }
    const std::string originalPath = plan.root + "/" + item.name;
    const ScopedTrashCapture::Mover staged =
        [&](const std::string& path,
            const TrashTreeStamp& reviewed) -> std::expected<void, TrashCaptureError> {
      // The staged place is a target too: a process that opened it since
      // the capture holds the item as much as one inside the cache.
      if (auto checked = check({plan.row.path, path}); !checked) {
        return std::unexpected(checked.error());
      }
      return mover(path, originalPath, reviewed);
    };
    auto outcome = ScopedTrashCapture::execute(
        plan.root, plan.rootIdentity, item, validateRoot, snapshot, TrashAdvancedOptions{},
        beforeCapture, operation, std::nullopt, staged, journal, environment.steps);
    stopped = !outcome.moved;
    outcomes.push_back(std::move(outcome));
  }
  return outcomes;
}

}  // namespace quarvel
