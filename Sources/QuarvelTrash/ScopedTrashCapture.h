#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "QuarvelEngine/FileIdentity.h"
#include "QuarvelSystem/RecoveryFolder.h"
#include "QuarvelTrash/MoveJournal.h"
#include "QuarvelTrash/TrashAdvancedOptions.h"
#include "QuarvelTrash/TrashCaptureError.h"
#include "QuarvelTrash/TrashMoveOutcome.h"
#include "QuarvelTrash/TrashMoveStep.h"
#include "QuarvelTrash/TrashReviewItem.h"
#include "QuarvelTrash/TrashTreeStamp.h"

namespace quarvel {

// The one careful step through which every reviewed entry leaves its root,
// to the Trash or deleted after a backup. It proves the root and the entry
// are still what was reviewed, moves the entry into a private staging folder
// of the root beside a recovery receipt, proves it again there, hands it to
// the caller's mover and confirms that it left. Whatever fails after the
// entry entered the staging folder, the entry is put back under its name;
// when even that is refused, or the name there holds another object, it
// stays in the staging folder with its receipt, and the outcome says where.
// The receipt and the staging folder go only when the folder holds nothing
// else. It knows nothing about the Trash.
//
// Every step acts on descriptors opened without following a link; every
// rename is exclusive (an existing name is never replaced) and none crosses
// a mount.
struct ScopedTrashCapture {
  static constexpr std::string_view stagingPrefix = RecoveryFolder::prefix;
  // The buffer a descriptor's path is read into; a path that fills it is no path.
  static constexpr std::size_t pathBufferSize = 1024;

  // The caller's re-check of the root's scope: the root's identity now.
  using RootCheck = std::function<std::expected<FileIdentity, TrashCaptureError>()>;
  // A fresh snapshot of the entry `name` inside `folder`, comparable with
  // the reviewed one; the flag is the entry's isDirectory.
  using Snapshot = std::function<std::expected<TrashReviewItem, TrashCaptureError>(
      const std::string& folder, const std::string& name, bool isDirectory)>;
  // The caller's last check before the entry moves; empty does nothing.
  using Check = std::function<std::expected<void, TrashCaptureError>()>;
  // Disposes of the entry at the path it is given and leaves nothing there;
  // the stamp is the entry's own reviewed one, and a mover refuses a name
  // that holds another object.
  using Mover = std::function<std::expected<void, TrashCaptureError>(
      const std::string& path, const TrashTreeStamp& reviewed)>;

  // The careful move of `item`, the entry of that name directly inside
  // `root`. Never fails outright: every failure is in the outcome. The
  // function arguments are called only during the call. `options`,
  // `operation` and `backupPath` are only written into the receipt. The
  // move is recorded in `journal` before its staging folder exists, with
  // the folder's identity and the entry's as soon as it does, and its
  // record is removed once the staging folder is gone; a record that cannot
  // be written stops the move before anything is created (`journal`).
  static TrashMoveOutcome execute(const std::string& root, const FileIdentity& rootIdentity,
                                  const TrashReviewItem& item, const RootCheck& validateRoot,
                                  const Snapshot& snapshot, const TrashAdvancedOptions& options,
                                  const Check& beforeCapture, std::string_view operation,
                                  const std::optional<std::string>& backupPath, const Mover& mover,
                                  const MoveJournal& journal, const TrashMoveStepHook& hook = {});

  // Removes a capture's staging folder `stagingName` inside the open `root`
  // and its receipt, only while the name holds the folder of `identity`
  // (open as `staging`) and a listing shows nothing in it but the receipt:
  // anything else there keeps its receipt beside it. The root is flushed
  // afterwards, so that no power cut brings back a folder that holds only a
  // receipt.
  static void removeStaging(int root, std::string_view stagingName, int staging,
                            const FileIdentity& identity);

  // The path the kernel now gives an open descriptor, read from
  // /proc/self/fd into 1,024 bytes. None when it cannot be read, fills the
  // buffer, is not absolute, or names a removed entry (" (deleted)"): a
  // check that depends on it then fails.
  static std::optional<std::string> path(int descriptor);

  // Whether a staged entry is still the reviewed one. The entry itself must
  // keep its identity, mode and attributes (a rename changes its
  // status-change time, and a folder's size and modification time); a file
  // also its size and modification time; everything inside a folder must be
  // equal in full.
  static bool sameCapturedTree(const std::map<std::string, TrashTreeStamp>& reviewed,
                               const std::map<std::string, TrashTreeStamp>& fresh,
                               bool isDirectory);
};

}  // namespace quarvel
