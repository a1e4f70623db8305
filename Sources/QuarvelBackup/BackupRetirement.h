#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "QuarvelBackup/BackupCancellation.h"
#include "QuarvelBackup/BackupEngine.h"
#include "QuarvelBackup/BackupEntry.h"
#include "QuarvelBackup/BackupFailure.h"
#include "QuarvelBackup/BackupManifest.h"
#include "QuarvelBackup/BackupResult.h"
#include "QuarvelSystem/FileDescriptor.h"
#include "QuarvelSystem/FileSafetyCalls.h"
#include "QuarvelTrash/TrashTreeStamp.h"

namespace quarvel {

// Proving a tree equal to a backup's manifest, and deleting a backup folder
// only while it is, item by item, exactly the approved one. Without state;
// every operation is synchronous and runs on the caller's thread.
struct BackupRetirement {
  // Recorded top-level name to the name the item stands under.
  using Names = std::map<std::string, std::string>;
  // Relative path ("" for the folder itself) to the item's stamp.
  using Inventory = std::map<std::string, TrashTreeStamp>;
  // A step run after the backup was set aside and before its first item is
  // deleted; its error stops the removal.
  using Step = std::function<std::expected<void, BackupCause>()>;

  static constexpr int deepestFolder = 16;               // levels below the inventoried folder
  static constexpr std::size_t largestInventory = 2203;  // a valid backup folder's items

  // Whether each entry, in order, is found below the open folder `root`
  // (its first component renamed by `names`) with the same kind, size,
  // contents digest, extended attributes and link target, owned by the user,
  // on root's device, reached without a link and not changing while read.
  // Items no entry names are not looked at. One 1 MiB buffer for the whole
  // call; the stop flag is polled before each entry and each read.
  static std::expected<void, BackupCause> verify(
      const std::vector<BackupEntry>& entries, int root, const Names& names,
      const BackupCancellation& cancellation,
      const FileSafetyCalls& calls = FileSafetyCalls::system());

  // Every extended attribute of the open item: name to value digest.
  static std::expected<BackupEngine::AttributeDigests, BackupError> attributeDigests(
      int descriptor, const FileSafetyCalls& calls = FileSafetyCalls::system());

  // Every item below the open folder and the folder itself, walked without
  // following links and without leaving the folder's mount: at most 16
  // levels and 2,204 items, each of the user, files and links with one hard
  // link, no pipe, socket or device. The descriptor stays open and may be
  // inventoried again.
  static std::expected<Inventory, BackupError> inventory(int descriptor);

  // The relative paths a backup folder holds: "", the manifest, "contents"
  // and "contents/" + each entry's path.
  static std::set<std::string> expectedPaths(const BackupManifest& manifest);

  // A backup folder that passed the whole-backup check, with the folders it
  // was checked through, still open.
  struct CheckedBackup {
    FileDescriptor destination;  // the folder that holds the backup
    FileDescriptor folder;       // the backup folder
    FileDescriptor contents;
    Inventory inventory;  // of the backup folder, as checked
  };

  // The whole-backup check: the folder loads again to exactly `manifest`,
  // it and its parent open as trusted folders, its inventory holds exactly
  // the expected paths (no item added or missing, which verify alone would
  // not see) and "contents" verifies against the entries. Only reads.
  static std::expected<CheckedBackup, BackupCause> check(
      std::string_view backup, const BackupManifest& manifest,
      const BackupCancellation& cancellation,
      const FileSafetyCalls& calls = FileSafetyCalls::system());

  // Deletes the backup folder only while it passes the check: takes an
  // exclusive flock on the folder (held until the call ends, so that a
  // listing tells a running retirement from an interrupted one), renames it
  // to a hidden retired name, takes a second inventory that must equal the
  // first, runs `beforeRemoval`, then removes item by item, deepest first,
  // each compared with its stamp right before, and flushes the parent
  // folder. Any failure before the first item is removed (a cancellation
  // included) renames the folder back, exclusively, only while the retired
  // name still holds it, and flushes the parent. Every failure names where
  // the backup stands: its own path, or the retired folder when it could not
  // go back or its deletion had begun. Steps for tests: "retire-locked"
  // before the rename, "retire-renamed" after it, "retire-checked" after the
  // second inventory, "retire-deleting" before each removal,
  // "retire-restoring" and "retire-restored" around a rename back.
  static std::expected<void, BackupFailure> removeApproved(
      std::string_view backup, const BackupManifest& manifest,
      const BackupCancellation& cancellation, const Step& beforeRemoval = {},
      const BackupEngine::StepHook& hook = {},
      const FileSafetyCalls& calls = FileSafetyCalls::system());

  // After a restore into `result.url`: verifies the restored items, retires
  // the backup and verifies them once more before its first deletion. Never
  // fails: a backup it could not retire is named in `retainedBackup`.
  static BackupResult finish(BackupResult result, std::string_view backup,
                             const BackupManifest& manifest, const BackupCancellation& cancellation,
                             const BackupEngine::StepHook& hook = {},
                             const FileSafetyCalls& calls = FileSafetyCalls::system());

  // Paths with more components first; equal counts keep their order.
  static std::vector<std::string> deepestFirst(std::vector<std::string> paths);

  // Removes the entry at `path` below `folder`, reached through the
  // folder's descriptor without a link and without leaving its mount, only
  // while it is still the entry `stamp` inventoried: a link as a link, a
  // folder only once it is empty. BackupError::changed when it is not,
  // BackupError::io when the removal fails.
  static std::expected<void, BackupCause> removeInventoried(int folder, const std::string& path,
                                                            const TrashTreeStamp& stamp);
};

}  // namespace quarvel
