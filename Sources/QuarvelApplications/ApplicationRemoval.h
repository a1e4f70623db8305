#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>

#include "QuarvelApplications/ApplicationRemovalError.h"
#include "QuarvelApplications/ApplicationRemovalPlan.h"
#include "QuarvelApplications/ApplicationRemovalPolicy.h"
#include "QuarvelApplications/InstalledApplication.h"
#include "QuarvelSystem/MonotonicClock.h"
#include "QuarvelSystem/ProcessHolder.h"
#include "QuarvelTrash/StrandedMoves.h"
#include "QuarvelTrash/TrashMoveOutcome.h"
#include "QuarvelTrash/TrashMoveStep.h"
#include "QuarvelTrash/TrashMover.h"
#include "QuarvelTrash/TrashReviewItem.h"

namespace quarvel {

// The limits of one snapshot of an installation.
struct ApplicationSnapshotLimits {
  int depth = 64;                       // folder depth below the bundle
  std::int64_t entries = 100'000;       // entries recorded
  std::int64_t pathBytes = 20'971'521;  // path budget; this total or more fails
  std::chrono::steady_clock::duration time = std::chrono::seconds(10);
  MonotonicClock clock = systemMonotonicClock();
};

// The pre-flight, the snapshot and the careful move to the Trash of one of
// the user's own installations: an app bundle (a ".app" folder), a desktop
// entry or an AppImage. Stateless; every call may run on any thread.
struct ApplicationRemoval {
  // Whether an installation counts as running now.
  using RunningCheck = std::function<bool(const InstalledApplication&)>;

  // True when a process of this user runs from the installation (its
  // executable or a mapped file is the item or lies inside it), runs the
  // program a desktop entry launches, or belongs by its executable to the
  // same application identifier. A process table that cannot be read to
  // the end counts as running: a move is never made on a guess.
  static bool isRunning(const InstalledApplication& application,
                        const std::string& procRoot = "/proc");
  // The processes that make it count as running by the same rule, at most
  // five, so that a refusal can name them.
  static std::vector<ProcessHolder> runningProcesses(const InstalledApplication& application,
                                                     const std::string& procRoot = "/proc");

  // The pre-flight: the policy's parent rule, no recovery folder in the
  // area (the failure names one, in the item's own folder first), the
  // inventory's Homebrew check, the running checks, the folder check, a snapshot, and proof that
  // the item is still what the inventory read (its identity; for a bundle
  // its Info.plist, for a desktop entry its identifier and version, for an
  // AppImage its stamp). Changes nothing on disk.
  static std::expected<ApplicationRemovalPlan, ApplicationRemovalFailure> prepare(
      const InstalledApplication& application, const ApplicationRemovalPolicy& policy,
      const RunningCheck& running = [](const InstalledApplication& a) { return isRunning(a); },
      const ApplicationSnapshotLimits& limits = {});

  // What interrupted moves left in the folders of the area: the policy's
  // roots, then `parent` (the folder directly holding an item) when given.
  // A folder that does not exist adds nothing; the errno of the first
  // folder that could not be listed to its end: the caller then cannot know
  // what it missed, and moves nothing.
  static SystemResult<StrandedMoves> stranded(const ApplicationRemovalPolicy& policy,
                                              const std::string& parent = {});

  // The snapshot of the item `name` directly inside `parent`, taken without
  // following a link: a bundle walked whole, a desktop entry or AppImage as
  // one file. `context` is the user a file snapshot judges for.
  static std::expected<TrashReviewItem, ApplicationRemovalFailure> snapshot(
      const std::string& parent, const std::string& name, const LocationContext& context,
      const ApplicationSnapshotLimits& limits = {});

  // The move of a reviewed plan through the careful capture, the running
  // check made before anything starts, just before the item leaves its
  // folder and just before the hand-over to `mover` (there also at the
  // staged place). The mover learns the item's original path. The move is
  // recorded in the move journal at `movesFolder` first. Never fails
  // outright: the outcome says what happened.
  static TrashMoveOutcome execute(const ApplicationRemovalPlan& plan, const RunningCheck& running,
                                  const TrashItemMover& mover, const std::string& movesFolder,
                                  const TrashMoveStepHook& hook = {},
                                  const ApplicationSnapshotLimits& limits = {});

  // The same installation lying at another path.
  static InstalledApplication relocated(const InstalledApplication& application,
                                        const std::string& path);
};

}  // namespace quarvel
