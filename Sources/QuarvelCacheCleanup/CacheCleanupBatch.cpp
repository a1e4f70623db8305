/*
 * Builds a reviewed batch from measured cache rows and later moves its plans one by one.
 * Preparation admits distinct allowed rows, checks each owner for activity, looks for leftovers of
 * interrupted moves, builds plans within shared limits, and checks the owners again. A refusal
 * becomes a block in the batch, so one bad row need not stop the others, though a leftover that
 * blocks stops them all. Execution takes the finished batch as it stands and reports a result for
 * each plan, cancelled ones included.
 */
#include "QuarvelCacheCleanup/CacheCleanupBatch.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string_view>

namespace quarvel {
namespace {

using Error = CacheCleanupError;

// Both in-use passes walk this list, so a provider added to the enum must be added here as well or
// its rows get no check from the batch.
constexpr std::array<CacheProvider, 4> ownerOrder{CacheProvider::pip, CacheProvider::chrome,
                                                  CacheProvider::brave, CacheProvider::java};
constexpr auto preparationTime = std::chrono::seconds(25);
constexpr std::size_t maxPlans = 250;
constexpr std::int64_t batchEntryLimit = 200'000;
constexpr std::int64_t maxPathBytes = 52'428'800;
// Charged per entry on top of the key's length. At 200,000 entries this comes to 25,600,000 bytes,
// which leaves 26,828,800 of the path limit for the keys, about 134 bytes each.
constexpr std::int64_t bytesPerKey = 128;

// "/a/b/" and "/a/b" are one folder.
std::string_view withoutTrailingSlash(std::string_view path) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  return path;
}

struct Cost {
  std::int64_t entries = 0;
  std::int64_t pathBytes = 0;
};

// Two entries with keys of 40 and 60 bytes cost 2 entries and 40 + 60 + 2 × 128 = 356 path bytes.
Cost costOf(const CacheCleanupPlan& plan) {
  Cost cost;
  for (const auto& item : plan.items) {
    cost.entries += static_cast<std::int64_t>(item.tree.size());
    for (const auto& [key, stamp] : item.tree) {
      cost.pathBytes += static_cast<std::int64_t>(key.size()) + bytesPerKey;
    }
  }
  return cost;
}

// One check of an owner's paths: the coverage it reports, or its refusal
// with the processes it names.
std::expected<int, CacheActivityRefusal> checkOwner(CacheProvider owner,
                                                    const std::vector<std::string>& paths,
                                                    const CacheCleanupPolicy& policy,
                                                    const CacheActivityCheck& activity,
                                                    const CacheCleanupEnvironment& environment) {
  // A supplied check takes precedence even under the demo policy. It reports no coverage, hence 0,
  // and its bare error becomes a refusal without holders.
  if (activity) {
    if (auto checked = activity(owner, paths); !checked) return std::unexpected(checked.error());
    return 0;
  }
  if (policy.isDemo) return 0;
  const auto coverage = environment.inspect(owner, paths);
  if (!coverage) return std::unexpected(coverage.error());
  return coverage->protectedForeignReferences;
}

// A row an in-use check refused, naming what it found.
CacheCleanupBlock blockOf(const StorageAreaRow& row, const CacheActivityRefusal& refusal) {
  CacheCleanupBlock block(row, refusal.reason);
  block.holders = refusal.holders;
  return block;
}

// Looks in every folder that holds a row's items for what interrupted moves
// left there. A staging folder that may hold one of the user's items blocks
// every row of the area, each naming one such folder (its own first): the
// area is acted on again only once it is dealt with. A folder whose listing
// failed blocks every row too, as not fully measured: what it did not list
// may be such a folder. True when it did.
bool blockBesideStranded(const std::vector<const StorageAreaRow*>& admitted, StorageAreaKind kind,
                         const CacheCleanupPolicy& policy, CacheCleanupBatchPlan& batch) {
  // Keyed by folder, so rows that share a listed folder cause one search and its leftovers are
  // added to the batch once.
  std::map<std::string, StrandedMoves, std::less<>> byFolder;
  bool unlisted = false;
  for (const StorageAreaRow* row : admitted) {
    const auto owner = policy.provider(*row, kind);
    if (!owner) continue;
    const std::string folder = CacheCleanup::itemsFolder(*row, *owner, policy);
    if (byFolder.contains(folder)) continue;
    auto stranded = StrandedMoves::find(folder);
    if (!stranded) {
      unlisted = true;
      continue;
    }
    // Added before the move below empties `stranded`.
    batch.stranded.add(*stranded);
    byFolder.emplace(folder, std::move(*stranded));
  }
  // A recovery folder already found wins over a failed listing, because it gives the user
  // something definite to deal with.
  if (unlisted && !batch.stranded.blocks()) {
    for (const StorageAreaRow* row : admitted) batch.blocked.emplace_back(*row, Error::incomplete);
    return true;
  }
  if (!batch.stranded.blocks()) return false;
  for (const StorageAreaRow* row : admitted) {
    std::string named = batch.stranded.recoveryFolders.front();
    if (const auto owner = policy.provider(*row, kind)) {
      // A folder whose listing failed has no entry yet; the lookup makes an empty one, and the row
      // then names the area's first recovery folder.
      const auto& own = byFolder[CacheCleanup::itemsFolder(*row, *owner, policy)];
      if (own.blocks()) named = own.recoveryFolders.front();
    }
    batch.blocked.emplace_back(*row, Error::recoveryFolder, std::move(named));
  }
  return true;
}

}  // namespace

void CacheCleanupBatch::blockBeside(CacheCleanupBatchPlan& batch, const StrandedMoves& stranded) {
  // Recorded even when nothing blocks, so the batch still carries the leftovers that were found.
  batch.stranded.add(stranded);
  if (!stranded.blocks()) return;
  for (CacheCleanupPlan& plan : batch.plans) {
    // The row is moved out of its plan, which is sound only because all plans are cleared right
    // after the loop.
    batch.blocked.emplace_back(std::move(plan.row), Error::recoveryFolder,
                               stranded.recoveryFolders.front());
  }
  batch.plans.clear();
}

std::vector<StorageAreaRow> CacheCleanupBatch::selectable(const std::vector<StorageAreaRow>& rows,
                                                          StorageAreaKind kind,
                                                          const CacheCleanupPolicy& policy) {
  std::vector<StorageAreaRow> kept;
  for (const auto& row : rows) {
    // Rows that fail a test are left out silently, unlike in `prepare`, where a row that is not
    // allowed becomes a block.
    if (!policy.provider(row, kind)) continue;
    if (row.state != StorageReadState::complete && row.state != StorageReadState::partial) continue;
    if (!row.observedIdentity) continue;
    kept.push_back(row);
  }
  return kept;
}

CacheCleanupBatchPlan CacheCleanupBatch::prepare(const std::vector<StorageAreaRow>& rows,
                                                 StorageAreaKind kind,
                                                 const CacheCleanupPolicy& policy,
                                                 const CacheActivityCheck& activity,
                                                 const CacheCleanupEnvironment& environment) {
  CacheCleanupBatchPlan batch;
  batch.id = Uuid::unique();

  // Admission: one row per folder, allow-listed.
  std::vector<const StorageAreaRow*> admitted;
  // Holds views into the paths of `rows`, as `admitted` holds pointers to its elements; both rely
  // on `rows` staying unchanged during the call.
  std::set<std::string_view> seen;
  for (const auto& row : rows) {
    // The first row of a folder wins: after "/c/x", a row for "/c/x/" is skipped without a block.
    if (!seen.insert(withoutTrailingSlash(row.path)).second) continue;
    if (!policy.provider(row, kind)) {
      batch.blocked.push_back({row, Error::protected_});
      continue;
    }
    admitted.push_back(&row);
  }

  // The in-use check per owner, before anything is walked.
  std::map<CacheProvider, CacheActivityRefusal> failures;
  std::map<CacheProvider, int> coverage;
  for (const CacheProvider owner : ownerOrder) {
    std::vector<std::string> paths;
    for (const StorageAreaRow* row : admitted) {
      if (policy.provider(*row, kind) == owner) paths.push_back(row->path);
    }
    if (paths.empty()) continue;
    const auto checked = checkOwner(owner, paths, policy, activity, environment);
    if (checked) {
      coverage[owner] = *checked;
    } else {
      // Kept for later rather than blocked here, so that the rows are refused in row order in the
      // planning loop.
      failures.insert_or_assign(owner, checked.error());
    }
  }

  // The plans, within the batch's time, count, entry and path-byte limits.
  const CacheActivityCheck unchecked =
      [](CacheProvider, const std::vector<std::string>&) -> std::expected<void, Error> {
    return {};
  };
  // Runs before any plan is built. When it blocks, every admitted row already has its block, so
  // the owners' refusals are not added as well.
  if (blockBesideStranded(admitted, kind, policy, batch)) return batch;
  // Starts after the first in-use checks and the search for leftovers, so their time does not
  // count against the plans.
  const auto deadline = environment.clock() + preparationTime;
  Cost total;
  for (const StorageAreaRow* row : admitted) {
    const auto owner = policy.provider(*row, kind);
    if (!owner) {
      batch.blocked.push_back({*row, owner.error()});
      continue;
    }
    if (const auto failed = failures.find(*owner); failed != failures.end()) {
      batch.blocked.push_back(blockOf(*row, failed->second));
      continue;
    }
    // Looked at between rows only: a plan begun just before the deadline is still finished and may
    // be kept.
    if (!(deadline > environment.clock()) || batch.plans.size() >= maxPlans) {
      batch.blocked.push_back({*row, Error::budget});
      continue;
    }
    // Gets a check that passes at once, because an empty one would run the default in-use check
    // again for every row.
    auto plan = CacheCleanup::prepare(*row, kind, policy, unchecked, environment);
    if (!plan) {
      batch.blocked.push_back({*row, plan.error()});
      continue;
    }
    const Cost cost = costOf(*plan);
    // A refused plan adds nothing to the totals, so a smaller one may still fit. With 150,000
    // entries used, a plan of 60,000 is refused, but a following one of 50,000 is accepted, as
    // exactly 200,000 is within the limit.
    if (total.entries + cost.entries > batchEntryLimit ||
        total.pathBytes + cost.pathBytes > maxPathBytes) {
      batch.blocked.push_back({*row, Error::budget});
      continue;
    }
    total.entries += cost.entries;
    total.pathBytes += cost.pathBytes;
    const auto covered = coverage.find(*owner);
    plan->protectedForeignReferences = covered == coverage.end() ? 0 : covered->second;
    batch.plans.push_back(std::move(*plan));
  }

  // The check again, once per owner over its plans: an owner that became
  // busy meanwhile withdraws all its plans.
  for (const CacheProvider owner : ownerOrder) {
    std::vector<std::string> paths;
    for (const auto& plan : batch.plans) {
      if (plan.provider == owner) paths.push_back(plan.row.path);
    }
    if (paths.empty()) continue;
    const auto checked = checkOwner(owner, paths, policy, activity, environment);
    if (checked) {
      for (auto& plan : batch.plans) {
        if (plan.provider == owner) {
          // Both checks may count the same processes, so the larger count is kept: 2 before and 3
          // after give 3, not 5.
          plan.protectedForeignReferences = std::max(plan.protectedForeignReferences, *checked);
        }
      }
      continue;
    }
    // The blocks copy the rows before the plans are erased below. They land after the earlier
    // blocks, so `blocked` as a whole need not follow row order.
    for (const auto& plan : batch.plans) {
      if (plan.provider == owner) batch.blocked.push_back(blockOf(plan.row, checked.error()));
    }
    std::erase_if(batch.plans,
                  [&](const CacheCleanupPlan& plan) { return plan.provider == owner; });
  }
  return batch;
}

std::vector<CacheCleanupBatchResult> CacheCleanupBatch::execute(
    const CacheCleanupBatchPlan& batch, const DiagnosticCancellation& cancellation,
    const CacheActivityCheck& activity, const TrashItemMover& mover, const Progress& progress,
    const CacheCleanupEnvironment& environment) {
  std::vector<CacheCleanupBatchResult> results;
  results.reserve(batch.plans.size());
  const int total = static_cast<int>(batch.plans.size());
  for (const auto& plan : batch.plans) {
    CacheCleanupBatchResult result{plan.row.id, plan.row.name, plan.originalPaths(), {}, false};
    if (cancellation.isCancelled()) {
      // A cancelled plan still gets one outcome per item, with no values set, and `attempted`
      // stays false to tell it from a plan that ran and failed.
      for (const auto& item : plan.items) {
        result.outcomes.push_back({item.name, false, std::nullopt, std::nullopt});
      }
    } else {
      // A plan that has started runs to its end.
      result.outcomes = CacheCleanup::execute(plan, activity, mover, environment);
      result.attempted = true;
    }
    results.push_back(std::move(result));
    // Called for cancelled plans too, so the count still reaches `total` after a cancel.
    if (progress) progress(static_cast<int>(results.size()), total);
  }
  return results;
}

}  // namespace quarvel
