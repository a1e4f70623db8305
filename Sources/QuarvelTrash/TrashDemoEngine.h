#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "QuarvelEngine/FileIdentity.h"
#include "QuarvelEngine/FolderScanProgress.h"
#include "QuarvelEngine/LocationContext.h"
#include "QuarvelTrash/TrashAdvancedOptions.h"
#include "QuarvelTrash/TrashDemoScope.h"
#include "QuarvelTrash/TrashMoveOutcome.h"
#include "QuarvelTrash/TrashMoveStep.h"
#include "QuarvelTrash/TrashMover.h"
#include "QuarvelTrash/TrashReviewEnvironment.h"
#include "QuarvelTrash/TrashReviewFailure.h"
#include "QuarvelTrash/TrashReviewItem.h"
#include "QuarvelTrash/TrashReviewPlan.h"
#include "QuarvelTrash/TrashSafetyError.h"

namespace quarvel {

// The Trash review's engine, without state: snapshots of picked entries, the
// review plan and its execution. Every call is synchronous; the snapshots and
// the review read only status records, never file contents, and change
// nothing on disk.
struct TrashDemoEngine {
  // Limits of one folder snapshot.
  static constexpr std::size_t mostEntries = 2000;  // the picked folder included
  static constexpr int deepestLevel = 12;           // the picked folder is level 0
  static constexpr std::chrono::milliseconds timeLimit{2000};
  static constexpr std::int64_t metadataBudget = 2097152;
  static constexpr std::size_t longestLinkTarget = 16383;
  // Entries picked for one review, folders and files together.
  static constexpr std::size_t mostPickedEntries = 220;

  // Refused anywhere in a folder item; a file item refuses the first seven.
  static constexpr std::array<std::string_view, 9> packageExtensions = {
      "app",          "bundle", "framework", "photoslibrary", "photolibrary",
      "musiclibrary", "pkg",    "xcodeproj", "xcworkspace"};
  static constexpr std::size_t filePackageExtensions = 7;

  // The folder `name` directly inside `root`, walked once through open
  // folder descriptors without following a link, under the limits above.
  // The first rule an entry breaks, in the order the folder lists them,
  // refuses the whole item; nothing partial is returned. `context` is the
  // user the path gate judges for.
  static std::expected<TrashReviewItem, TrashReviewFailure> snapshot(
      std::string_view root, std::string_view name, const TrashAdvancedOptions& options,
      const LocationContext& context, const TrashReviewEnvironment& environment = {});

  // The regular file `name` directly inside `root`. A refusal carries no
  // relative path.
  static std::expected<TrashReviewItem, TrashReviewFailure> snapshotFile(
      std::string_view root, std::string_view name, const TrashAdvancedOptions& options,
      const LocationContext& context, const TrashReviewEnvironment& environment = {});

  // A fresh snapshot of a reviewed entry of `plan`, folder or file as it was
  // reviewed, for comparing with what the review saw before acting on it.
  static std::expected<TrashReviewItem, TrashReviewFailure> snapshotAgain(
      const TrashReviewPlan& plan, const TrashReviewItem& item, const LocationContext& context,
      const TrashReviewEnvironment& environment = {});

  // The plan for the picked rows of an exploration of the scope root: the
  // scope proven again, the root still the explored folder, every entry
  // snapshotted. Only a malformed selection (none, more than 220, a name
  // twice, or a name that is not one plain valid UTF-8 name) or a scope that
  // no longer holds fails, with `scope`; each refused entry becomes a
  // blocked one and the others are still reviewed.
  static std::expected<TrashReviewPlan, TrashSafetyError> reviewSelection(
      const TrashDemoScope& scope, const FileIdentity& rootIdentity,
      const std::vector<FolderSize>& folders, const std::vector<ImmediateFile>& files,
      const TrashAdvancedOptions& options, const TrashReviewEnvironment& environment = {});

  // Moves the plan's ready entries with `mover` (the app passes a TrashMover
  // for the user's Trash), one at a time in plan order, each attempted once:
  // one outcome per entry, in the same order. A personal folder's entries go
  // through the careful capture ("move-to-trash", no backup), whose failures
  // carry a cause and perhaps a recovery folder; the local sandbox's are
  // proven again and handed straight to the mover. Blocked entries are never
  // touched. Each careful move is recorded in the move journal at
  // `movesFolder` ($XDG_DATA_HOME/Quarvel/Moves) before it starts.
  static std::vector<TrashMoveOutcome> execute(const TrashReviewPlan& plan,
                                               const TrashItemMover& mover,
                                               const std::string& movesFolder,
                                               const TrashMoveStepHook& hook = {},
                                               const TrashReviewEnvironment& environment = {});
};

}  // namespace quarvel
