/*
 * Pure functions that turn a read's report, its review and a move's results into the values the
 * clean-up page draws; no state is kept between calls. The review comes as a pointer that is null
 * when there is none, and the functions that take it accept null. readyIDs() feeds the selection,
 * which chosen() and chosenMarkers() turn back into plans and markers. The verdict of incomplete()
 * is an input to findings(), and controls() starts from the state that state() picks.
 */
#include "UI/CacheCleanup/CleanupScreenRules.h"

#include <algorithm>

namespace quarvel::cleanup_screen {

std::vector<std::string> readyIDs(const CacheCleanupBatchPlan* review, bool hasMarkers) {
  std::vector<std::string> ids;
  if (review != nullptr) {
    for (const CacheCleanupPlan& plan : review->plans) ids.push_back(plan.row.id);
  }
  if (hasMarkers) ids.emplace_back(markersID);
  // Sorted so that two reads compare equal with == when they hold the same ids: the page selects
  // everything again when this list changes, and a different review order alone must not cause
  // that.
  std::ranges::sort(ids);
  return ids;
}

std::vector<CacheCleanupPlan> chosen(const CacheCleanupBatchPlan* review,
                                     const std::set<std::string>& selected) {
  std::vector<CacheCleanupPlan> plans;
  if (review == nullptr) return plans;
  // Looping over the review, not the selection, keeps review order and drops selected ids that
  // match no plan.
  for (const CacheCleanupPlan& plan : review->plans) {
    if (selected.contains(plan.row.id)) plans.push_back(plan);
  }
  return plans;
}

std::vector<MavenMarkerPlan> chosenMarkers(const std::vector<MavenMarkerPlan>& markers,
                                           const std::set<std::string>& selected) {
  if (!selected.contains(std::string(markersID))) return {};
  return markers;
}

bool incomplete(const std::optional<StorageAreaReport>& report, const CacheCleanupBatchPlan* review,
                bool mavenIncomplete, bool interrupted) {
  // Without a report the answer is false even if mavenIncomplete is set: there is no read yet that
  // could lack a part.
  if (!report) return false;
  if (mavenIncomplete) return true;
  // Rows were found but no review of them exists, so their check is the missing part.
  if (review == nullptr && !report->rows.empty()) return true;
  if (interrupted || report->cancelled || report->limited || report->omissions > 0) return true;
  return std::ranges::any_of(report->locations, [](const StorageAreaLocation& location) {
    return location.state == StorageReadState::unavailable ||
           location.state == StorageReadState::partial ||
           location.state == StorageReadState::notRead;
  });
}

// The order of the tests decides which finding wins. A recovery folder beats an offer, and an
// offer beats an incomplete read, so 4 markers from a partial read are still offered. An
// incomplete read in turn beats a block such as inUse.
Findings findings(const CacheCleanupBatchPlan* review, std::size_t markerCount, bool incomplete,
                  int mavenUnverified, const std::vector<ProcessHolder>& mavenHolders) {
  // What an interrupted move left blocks the whole area, markers included.
  if (review != nullptr) {
    for (const CacheCleanupBlock& block : review->blocked) {
      if (block.reason == CacheCleanupError::recoveryFolder) {
        return {FindingsCase::blocked, block.reason, block.recoveryFolder, {}};
      }
    }
    // Also when no row was left to block (the Maven markers' own folders).
    if (review->stranded.blocks()) {
      return {FindingsCase::blocked,
              CacheCleanupError::recoveryFolder,
              review->stranded.recoveryFolders.front(),
              {}};
    }
  }
  if ((review != nullptr && !review->plans.empty()) || markerCount > 0) {
    return {FindingsCase::offer, std::nullopt, {}, {}};
  }
  if (incomplete) return {FindingsCase::incomplete, std::nullopt, {}, {}};
  if (review != nullptr) {
    // An empty folder never explains why nothing can be moved.
    for (const CacheCleanupBlock& block : review->blocked) {
      if (block.reason != CacheCleanupError::nothingToClean) {
        return {FindingsCase::blocked, block.reason, {}, block.holders};
      }
    }
  }
  if (mavenUnverified > 0) return {FindingsCase::unverified, std::nullopt, {}, mavenHolders};
  return {FindingsCase::nothing, std::nullopt, {}, {}};
}

// Units that were not started count in total but not in attempted: for units of 3 and 2 items
// where just the first was attempted, total is 5 and attempted is 3.
OutcomeCounts outcomeCounts(const std::vector<CacheCleanupBatchResult>& results) {
  OutcomeCounts counts;
  for (const CacheCleanupBatchResult& result : results) {
    const int items = static_cast<int>(result.outcomes.size());
    counts.moved += result.moved();
    counts.total += items;
    if (result.attempted) counts.attempted += items;
    for (const TrashMoveOutcome& outcome : result.outcomes) {
      if (!counts.firstFailure && outcome.cacheFailure) counts.firstFailure = outcome.cacheFailure;
    }
  }
  return counts;
}

std::vector<std::string> recoveryPaths(const std::vector<CacheCleanupBatchResult>& results) {
  std::vector<std::string> paths;
  for (const CacheCleanupBatchResult& result : results) {
    const std::vector<std::string> moved = result.movedPaths();
    paths.insert(paths.end(), moved.begin(), moved.end());
    for (const TrashMoveOutcome& outcome : result.outcomes) {
      if (outcome.recoveryURL) paths.push_back(*outcome.recoveryURL);
    }
  }
  return paths;
}

ScreenState state(const ScreenFacts& facts) {
  // A move is tested first, so it hides a read that runs at the same time, and stopRequested has
  // no effect unless moving is set.
  if (facts.moving) return facts.stopRequested ? ScreenState::stopping : ScreenState::moving;
  if (facts.reading) return ScreenState::reading;
  if (facts.waitingForSystem) return ScreenState::waitingForSystem;
  if (facts.hasReport) return facts.hasOutcomes ? ScreenState::done : ScreenState::readBeforeMove;
  return ScreenState::notRead;
}

ScreenControls controls(const ScreenFacts& facts) {
  ScreenControls made;
  made.state = state(facts);
  made.outcomesShown = facts.hasOutcomes;
  // Depends on the move alone, so the choices stay enabled during a read or while waiting for the
  // system.
  made.choicesEnabled = !facts.moving;
  switch (made.state) {
    case ScreenState::stopping:
    case ScreenState::moving:
      made.status = StatusArea::moveProgress;
      made.headerEnabled = false;
      made.sourceEnabled = false;
      made.stopEnabled = made.state == ScreenState::moving;
      break;
    case ScreenState::reading:
      made.status = StatusArea::readProgress;
      made.cancelShown = true;
      made.sourceEnabled = false;
      break;
    case ScreenState::waitingForSystem:
      made.status = StatusArea::waiting;
      made.headerEnabled = false;
      made.sourceEnabled = false;
      break;
    case ScreenState::readBeforeMove:
      made.status = StatusArea::report;
      made.findingsShown = true;
      break;
    case ScreenState::done: made.status = StatusArea::report; break;
    case ScreenState::notRead: break;
  }
  return made;
}

}  // namespace quarvel::cleanup_screen
