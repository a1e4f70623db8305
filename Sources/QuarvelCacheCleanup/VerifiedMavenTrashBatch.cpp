/*
 * Works through prepared Maven plans in consecutive slices, one short-lived batch object per
 * slice. A batch asks whether its markers are in use, stages them one by one, repeats the checks,
 * hands what is staged to the recycler in a single call and lets each capture judge the receipt.
 * Staged captures wait in one list and finished outcomes in a map keyed by marker path, from which
 * the results are read in plan order. The cancellation token is shared by the slices: once it is
 * cancelled, later slices still run but stage nothing and report their plans as not attempted.
 */
#include "QuarvelCacheCleanup/VerifiedMavenTrashBatch.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <utility>

#include "QuarvelCacheCleanup/VerifiedMavenCapture.h"

namespace quarvel {
namespace {

using Error = CacheCleanupError;

CacheCleanupBatchResult resultOf(const MavenMarkerPlan& plan, TrashMoveOutcome outcome,
                                 bool attempted) {
  return {plan.marker.url, plan.item.name, {plan.marker.url}, {std::move(outcome)}, attempted};
}

// The capture sits behind a pointer because its class can be neither copied nor moved, while the
// list must relocate entries as it grows. The plan pointer refers to the caller's plans, which
// outlive the batch.
struct LiveCapture {
  const MavenMarkerPlan* plan;
  std::unique_ptr<VerifiedMavenCapture> capture;
};

// One batch from its checks to its results.
class Batch {
 public:
  Batch(const CacheCleanupPolicy& policy, DiagnosticCancellation& cancellation,
        const CacheActivityCheck& activity, const VerifiedTrashRecycler& recycler,
        const std::string& movesFolder, const CacheCleanupEnvironment& environment,
        const TrashMoveStepHook& hook)
      : policy_(policy),
        cancellation_(cancellation),
        activity_(activity),
        recycler_(recycler),
        environment_(environment),
        hook_(hook),
        journal_(movesFolder, MoveArea::maven) {}

  // The plans' results in order; a plan never tried is not attempted.
  std::vector<CacheCleanupBatchResult> run(std::span<const MavenMarkerPlan> plans) {
    move(plans);
    // Ends the captures before the results go out, so their release has run by the time the caller
    // sees them.
    live_.clear();
    std::vector<CacheCleanupBatchResult> results;
    results.reserve(plans.size());
    for (const MavenMarkerPlan& plan : plans) {
      // Moving the entry out is sound because paths repeated within a batch are refused before
      // anything is recorded; no entry is looked up twice.
      auto found = recorded_.find(plan.marker.url);
      if (found != recorded_.end()) {
        results.push_back(std::move(found->second));
      } else {
        results.push_back(
            resultOf(plan, {plan.item.name, false, std::nullopt, std::nullopt}, false));
      }
    }
    return results;
  }

 private:
  void move(std::span<const MavenMarkerPlan> plans) {
    // Nothing is live yet, so this records no outcome and each plan of the batch comes out as not
    // attempted.
    if (cancellation_.isCancelled()) return fail(Error::budget);
    std::vector<std::string> paths;
    std::set<std::string> distinct;
    for (const MavenMarkerPlan& plan : plans) {
      paths.push_back(plan.marker.url);
      // Outcomes are keyed by path, so a repeated one would overwrite another. With paths A, B, A
      // the third insertion fails, nothing is staged and all three plans stay unattempted.
      if (!distinct.insert(plan.marker.url).second) return fail(Error::protected_);
    }
    if (auto checked = check(paths); !checked) return fail(checked.error());

    for (const MavenMarkerPlan& plan : plans) {
      if (cancellation_.isCancelled()) return fail(Error::budget);
      auto capture = std::make_unique<VerifiedMavenCapture>(plan, policy_, journal_, hook_);
      auto captured = capture->capture();
      if (captured) {
        live_.push_back({&plan, std::move(capture)});
        continue;
      }
      // Rollback runs even though the capture failed, since the failure may come after the rename
      // into the staging folder. A failed capture that went back does not end the batch: if the
      // second of three fails this way, the third is still staged.
      TrashMoveOutcome outcome = capture->rollback(captured.error());
      // Read before the outcome is moved away. A recovery path means the marker is still in its
      // staging folder, and then the captures made so far are rolled back too.
      const bool stuck = outcome.recoveryURL.has_value();
      record(plan, std::move(outcome));
      capture.reset();
      if (stuck) return fail(Error::changed);
    }
    if (cancellation_.isCancelled()) return fail(Error::budget);
    // Reached with nothing live when each capture failed and went back; the recycler is not called
    // and the token stays as it is.
    if (live_.empty()) return;

    // Every check again right before the hand-over: a process may have
    // opened a marker in its staging folder meanwhile.
    std::vector<std::string> targets;
    for (const LiveCapture& live : live_) {
      // Both names are asked about: two live captures give four paths, the original followed by
      // the staged one for each.
      targets.push_back(live.plan->marker.url);
      targets.push_back(live.capture->stagedPath());
    }
    if (auto checked = check(targets); !checked) return fail(checked.error());
    for (const LiveCapture& live : live_) {
      // Comes after the activity check, so a marker altered while that check ran is noticed before
      // the hand-over.
      if (auto verified = live.capture->verify(); !verified) return fail(verified.error());
    }
    if (cancellation_.isCancelled()) return fail(Error::budget);

    // Filled in the order of the live captures; the loop after the recycler relies on the same
    // index meaning the same marker in both lists.
    std::vector<VerifiedTrashHandOver> items;
    for (const LiveCapture& live : live_) {
      const auto& captured = live.capture->capturedStamp();
      if (!captured) return fail(Error::changed);
      items.push_back({live.capture->stagedPath(), live.plan->marker.url, *captured});
    }
    reachStep(hook_, TrashMoveStep::beforeMover);
    const VerifiedTrashReceipt receipt = recycler_(items);
    reachStep(hook_, TrashMoveStep::afterMover);
    // From the hand-over on, a marker may already be in the Trash, so outcomes come from finish
    // and no longer from a blanket rollback. If the second of three hand-overs failed, the first
    // has a destination and the other two get none, which puts them back if still staged.
    for (std::size_t index = 0; index < live_.size(); ++index) {
      const auto destination = receipt.destinations.find(items[index].path);
      TrashMoveOutcome outcome = live_[index].capture->finish(
          destination == receipt.destinations.end() ? std::nullopt
                                                    : std::optional(destination->second));
      // Cancels without leaving the loop: the remaining captures still need their outcome.
      if (!outcome.moved) cancellation_.cancel();
      record(*live_[index].plan, std::move(outcome));
    }
    if (receipt.failed) cancellation_.cancel();
  }

  // The in-use check in force, asked once more when it could not tell.
  std::expected<void, Error> check(const std::vector<std::string>& paths) const {
    // A supplied check takes precedence, even under the demo policy; without one, the demo policy
    // passes and any other policy inspects the Java tools.
    const auto once = [&]() -> std::expected<void, Error> {
      if (activity_) return activity_(CacheProvider::java, paths);
      if (policy_.isDemo) return {};
      if (auto coverage = environment_.inspect(CacheProvider::java, paths); !coverage) {
        return std::unexpected(coverage.error().reason);
      }
      return {};
    };
    auto first = once();
    // The second answer stands, even when it is unknown again. Other refusals are not retried.
    if (!first && first.error() == Error::activityUnknown) return once();
    return first;
  }

  // Every live capture goes back with the reason, and nothing more is tried.
  void fail(Error reason) {
    // With no live captures this merely cancels the token. Markers whose own capture failed are
    // not in the list, so their recorded outcome keeps its own reason.
    for (LiveCapture& live : live_) record(*live.plan, live.capture->rollback(reason));
    live_.clear();
    cancellation_.cancel();
  }

  void record(const MavenMarkerPlan& plan, TrashMoveOutcome outcome) {
    recorded_.insert_or_assign(plan.marker.url, resultOf(plan, std::move(outcome), true));
  }

  const CacheCleanupPolicy& policy_;
  DiagnosticCancellation& cancellation_;
  const CacheActivityCheck& activity_;
  const VerifiedTrashRecycler& recycler_;
  const CacheCleanupEnvironment& environment_;
  const TrashMoveStepHook& hook_;
  // Declared before the live captures and so destroyed after them, because each capture keeps a
  // reference to this journal.
  const MoveJournal journal_;
  std::vector<LiveCapture> live_;
  std::map<std::string, CacheCleanupBatchResult> recorded_;
};

}  // namespace

std::vector<CacheCleanupBatchResult> VerifiedMavenTrashBatch::execute(
    const std::vector<MavenMarkerPlan>& plans, const CacheCleanupPolicy& policy,
    DiagnosticCancellation& cancellation, int batchSize, const CacheActivityCheck& activity,
    const VerifiedTrashRecycler& recycler, const std::string& movesFolder,
    const Progress& progress, const CacheCleanupEnvironment& environment,
    const TrashMoveStepHook& hook) {
  std::vector<CacheCleanupBatchResult> results;
  if (plans.empty()) return results;
  // A size of 0 becomes 1, which also keeps the loop advancing, and 40 becomes 16.
  const std::size_t size = static_cast<std::size_t>(std::clamp(batchSize, 1, largestBatch));
  results.reserve(plans.size());
  for (std::size_t start = 0; start < plans.size(); start += size) {
    // Twenty plans at size 16 make slices of 16 and 4, and progress reports (16, 20), then (20,
    // 20).
    const std::size_t count = std::min(size, plans.size() - start);
    auto batch = Batch(policy, cancellation, activity, recycler, movesFolder, environment, hook)
                     .run(std::span(plans).subspan(start, count));
    std::ranges::move(batch, std::back_inserter(results));
    if (progress) progress(static_cast<int>(results.size()), static_cast<int>(plans.size()));
  }
  return results;
}

VerifiedTrashReceipt VerifiedMavenTrashBatch::recycle(
    const std::vector<VerifiedTrashHandOver>& items, const TrashMover& mover) {
  VerifiedTrashReceipt receipt;
  for (const VerifiedTrashHandOver& item : items) {
    auto trashed = mover.move(item.path, item.originalPath, item.captured);
    if (!trashed) {
      // The rest stay staged, and go back to their folders.
      receipt.failed = true;
      break;
    }
    // Keyed by the staged path, the same string the batch looks up afterwards. Items moved before
    // a failure keep their entry.
    receipt.destinations.emplace(item.path, trashed->path());
  }
  return receipt;
}

VerifiedTrashRecycler VerifiedMavenTrashBatch::recycler(const TrashMover& mover) {
  return
      [&mover](const std::vector<VerifiedTrashHandOver>& items) { return recycle(items, mover); };
}

}  // namespace quarvel
