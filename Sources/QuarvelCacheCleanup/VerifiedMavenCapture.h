#pragma once

#include <expected>
#include <optional>
#include <string>

#include "QuarvelCacheCleanup/CacheCleanupPolicy.h"
#include "QuarvelCacheCleanup/MavenMarkerPlan.h"
#include "QuarvelEngine/FileIdentity.h"
#include "QuarvelSystem/FileDescriptor.h"
#include "QuarvelTrash/CacheCleanupError.h"
#include "QuarvelTrash/MoveJournal.h"
#include "QuarvelTrash/TrashMoveOutcome.h"
#include "QuarvelTrash/TrashMoveStep.h"
#include "QuarvelTrash/TrashTreeStamp.h"

namespace quarvel {

// One marker of a verified Maven batch, from its capture into a private
// staging folder beside it to its release. Only VerifiedMavenTrashBatch uses
// it.
//
// States as (captured, cleanable): fresh (false, true); staged (true,
// false) once the marker was renamed into the staging folder; returned
// (false, true) once put back; stuck (true, false) when it could not be put
// back; confirmed (false, true) once found in the Trash as captured;
// unconfirmed (false, false) when it left the staging folder but was not
// found so. Release removes the staging folder and its receipt only in the
// states that are cleanable, and only while the name still holds the folder
// this capture made.
class VerifiedMavenCapture {
 public:
  static constexpr std::string_view receiptInstructions =
      "Recover this item to its original path without overwriting. Do not delete this journal "
      "while recovery is pending.";
  static constexpr std::string_view operation = "verified-batch-to-trash";

  // The move is recorded in `journal` before its staging folder exists
  // (`journal` when it takes no record: nothing is created); the record goes
  // once the staging folder is gone.
  VerifiedMavenCapture(const MavenMarkerPlan& plan, const CacheCleanupPolicy& policy,
                       const MoveJournal& journal, const TrashMoveStepHook& hook = {});
  ~VerifiedMavenCapture();
  VerifiedMavenCapture(const VerifiedMavenCapture&) = delete;
  VerifiedMavenCapture& operator=(const VerifiedMavenCapture&) = delete;

  // The repository and the marker's folder are still the plan's, admitted by
  // the policy; the open folder is still that one, at that path.
  std::expected<void, CacheCleanupError> validateParents() const;

  // The plan proven again, a staging folder (0700) with the receipt made
  // beside the marker, the marker renamed into it without replacing
  // anything, and its stamp there compared with the plan's.
  std::expected<void, CacheCleanupError> capture();

  // The staged marker is still in this capture's staging folder, unchanged
  // in every field since the capture.
  std::expected<void, CacheCleanupError> verify() const;

  // After the recycler: moved only when the marker left the staging folder
  // and `destination` holds the captured file; a marker still staged is put
  // back.
  TrashMoveOutcome finish(const std::optional<std::string>& destination);

  // Puts a staged marker back under its name, never over something that
  // took the name; when that fails the marker stays staged with its receipt.
  TrashMoveOutcome rollback(CacheCleanupError reason);

  // The staging folder, for a person who must recover the marker.
  std::string recoveryLocation() const;

  // Where the marker lies while staged.
  std::string stagedPath() const;

  // The marker's stamp as captured into the staging folder; none before.
  const std::optional<TrashTreeStamp>& capturedStamp() const { return capturedStamp_; }

  // The stamp of a regular file of this user with one link, reached without
  // any link; none otherwise.
  static std::optional<TrashTreeStamp> receiptStamp(const std::string& path);

  // The path of an open descriptor: the careful capture's own routine.
  static std::optional<std::string> descriptorPath(int descriptor);

  // The receipt's bytes: its five keys, compact, in byte order.
  static std::expected<std::string, std::string> receiptText(const MavenMarkerPlan& plan);

 private:
  const MavenMarkerPlan& plan_;
  const CacheCleanupPolicy& policy_;
  const MoveJournal& journal_;
  const TrashMoveStepHook& hook_;
  MoveJournal::Lease lease_;
  FileDescriptor parent_;
  FileDescriptor stage_;
  std::optional<std::string> stageName_;
  std::optional<FileIdentity> stageID_;
  std::optional<TrashTreeStamp> capturedStamp_;
  std::optional<TrashTreeStamp> movedStamp_;  // what the rename into the staging folder took
  bool captured_ = false;
  bool cleanable_ = true;
};

}  // namespace quarvel
