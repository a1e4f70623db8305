#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "QuarvelCacheCleanup/CacheCleanupBatchPlan.h"
#include "QuarvelCacheCleanup/CacheCleanupBatchResult.h"
#include "QuarvelCacheCleanup/CacheCleanupPlan.h"
#include "QuarvelCacheCleanup/MavenMarkerPlan.h"
#include "QuarvelCacheCleanup/ReviewedCacheSelection.h"
#include "QuarvelStorageAreas/StorageAreaReport.h"
#include "QuarvelSystem/ProcessHolder.h"
#include "QuarvelTrash/CacheCleanupError.h"

// What the clean-up screen decides from its model and its own run, without
// widgets: which identifiers are ready, whether the read is incomplete, which
// findings to show, the outcome counts and which controls each state offers.
namespace quarvel::cleanup_screen {

// The one selection line that stands for every prepared Maven marker.
inline constexpr std::string_view markersID = ReviewedCacheSelection::mavenMarkersID;

// Every plan's row id, and the marker line when markers were prepared, in
// plain string order.
std::vector<std::string> readyIDs(const CacheCleanupBatchPlan* review, bool hasMarkers);

// The plans whose row id is selected, in review order.
std::vector<CacheCleanupPlan> chosen(const CacheCleanupBatchPlan* review,
                                     const std::set<std::string>& selected);
// All markers when the marker line is selected, otherwise none.
std::vector<MavenMarkerPlan> chosenMarkers(const std::vector<MavenMarkerPlan>& markers,
                                           const std::set<std::string>& selected);

// Whether part of the read or of its check is missing.
bool incomplete(const std::optional<StorageAreaReport>& report, const CacheCleanupBatchPlan* review,
                bool mavenIncomplete, bool interrupted);

// The findings of a read: what can be moved, or the one reason why nothing can.
enum class FindingsCase { offer, incomplete, blocked, unverified, nothing };
struct Findings {
  FindingsCase kind = FindingsCase::nothing;
  // For `blocked`: the first block that explains something.
  std::optional<CacheCleanupError> reason;
  std::string recoveryFolder;          // the staging folder a `recoveryFolder` reason names
  std::vector<ProcessHolder> holders;  // the processes an `inUse` reason names

  bool operator==(const Findings&) const = default;
};
// `mavenHolders`: the processes that kept the markers from being checked.
Findings findings(const CacheCleanupBatchPlan* review, std::size_t markerCount, bool incomplete,
                  int mavenUnverified, const std::vector<ProcessHolder>& mavenHolders = {});

// The sums the outcome panel shows, over every unit of a move.
struct OutcomeCounts {
  int moved = 0;      // confirmed moves
  int total = 0;      // items of every unit, skipped ones included
  int attempted = 0;  // items of the units that were started
  // The first item failure, units and items in order.
  std::optional<CacheCleanupError> firstFailure;

  bool operator==(const OutcomeCounts&) const = default;
};
OutcomeCounts outcomeCounts(const std::vector<CacheCleanupBatchResult>& results);

// For each unit in order: the original paths of its items that reached the
// Trash, then the staging folders that still hold one of its items. An item
// that was never moved has nothing to recover and is not listed.
std::vector<std::string> recoveryPaths(const std::vector<CacheCleanupBatchResult>& results);

// The states of the screen; the first that applies holds.
enum class ScreenState {
  stopping,
  moving,
  reading,
  waitingForSystem,
  readBeforeMove,
  done,
  notRead
};

struct ScreenFacts {
  bool moving = false;
  bool stopRequested = false;  // the run's token is cancelled
  bool reading = false;        // the model is busy
  bool waitingForSystem = false;
  bool hasReport = false;
  bool hasOutcomes = false;
};

// What the status area shows.
enum class StatusArea { moveProgress, readProgress, waiting, report, nothing };

// The controls of one state.
struct ScreenControls {
  ScreenState state = ScreenState::notRead;
  StatusArea status = StatusArea::nothing;
  bool cancelShown = false;  // "Cancel" in place of "Analyze"
  bool headerEnabled = true;
  bool sourceEnabled = true;
  bool stopEnabled = false;
  bool findingsShown = false;
  bool outcomesShown = false;
  bool choicesEnabled = true;  // the checkboxes and the move button's own rule

  bool operator==(const ScreenControls&) const = default;
};

ScreenState state(const ScreenFacts& facts);
ScreenControls controls(const ScreenFacts& facts);

}  // namespace quarvel::cleanup_screen
