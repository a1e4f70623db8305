#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "QuarvelBackup/BackupCancellation.h"
#include "QuarvelBackup/BackupDestinationProblem.h"
#include "QuarvelBackup/BackupError.h"
#include "QuarvelBackup/BackupFailure.h"
#include "QuarvelBackup/BackupManifest.h"
#include "QuarvelBackup/BackupResult.h"
#include "QuarvelBackup/BackupVolumePolicy.h"
#include "QuarvelSystem/FileDescriptor.h"
#include "QuarvelSystem/FileSafetyCalls.h"
#include "QuarvelTrash/TrashDemoScope.h"
#include "QuarvelTrash/TrashReviewEnvironment.h"
#include "QuarvelTrash/TrashReviewPlan.h"
#include "QuarvelTrash/TrashTreeStamp.h"

namespace quarvel {

// The backup engine's operations, without state. Every one of them works on
// descriptors: a folder is trusted once, when `directory` opens it, and from
// then on everything is opened relative to it, never through a symbolic link,
// nothing existing is replaced, and what was written is flushed.
//
// Descriptors passed in are borrowed; a FileDescriptor returned belongs to
// the caller. The last parameter of each operation is the system-call seam;
// callers other than tests leave it out.
struct BackupEngine {
  // The digest of each extended attribute copied, by attribute name.
  using AttributeDigests = std::map<std::string, std::string>;

  // Smallest free space left on a destination after a write.
  static constexpr std::int64_t spaceMargin = 64LL * 1024 * 1024;
  static constexpr std::size_t chunkSize = 1024 * 1024;
  static constexpr std::size_t longestLinkText = 16384;
  static constexpr std::size_t longestAttributeList = 65536;
  static constexpr std::size_t mostAttributes = 128;
  static constexpr std::size_t largestAttribute = 1024 * 1024;
  static constexpr std::size_t largestAttributeTotal = 4 * 1024 * 1024;

  // Opens an absolute folder path as a trusted folder: no symbolic link in any
  // component, owned by the effective user, no group or other write bit, not
  // immutable or append-only, on a local file system mounted writable, and
  // free of access-control entries. `destination` for every refusal except
  // the last, which is `unsupported`. The descriptor is read-only,
  // close-on-exec, and usable for *at calls.
  static std::expected<FileDescriptor, BackupError> directory(
      std::string_view path, const FileSafetyCalls& calls = FileSafetyCalls::system());
  // The same checks, saying which one refused the folder: the opening's
  // (notFound, linkOnPath, noPermission), notLocal, readOnly, notOwned,
  // sharedWrite, locked or accessControl; unknown when a check itself failed.
  static std::expected<FileDescriptor, BackupDestinationProblem> trustedDirectory(
      std::string_view path, const FileSafetyCalls& calls = FileSafetyCalls::system());

  // `unsupported` when the descriptor carries access-control entries beyond
  // those that restate its mode, or when that cannot be told. The descriptor
  // must be a real open file or folder: an O_PATH one cannot be asked and is
  // refused.
  static std::expected<void, BackupError> noACL(
      int descriptor, const FileSafetyCalls& calls = FileSafetyCalls::system());

  // Whether the path, opened with `directory` (whose errors pass through),
  // is the same folder (device and inode) as the open one.
  static std::expected<bool, BackupError> sameDirectory(
      std::string_view path, int descriptor,
      const FileSafetyCalls& calls = FileSafetyCalls::system());

  // Accepts `bytes` about to be written only when the volume keeps at least
  // `spaceMargin` free afterwards; otherwise `space`.
  static std::expected<void, BackupError> space(
      int descriptor, std::int64_t bytes, const FileSafetyCalls& calls = FileSafetyCalls::system());

  // Creates `name` in `parent` exclusively with mode 0600, writes all of
  // `bytes`, flushes the file and then `parent`, so that the name is on disk
  // too. An interrupted call is made again. `io` on any failure, an existing
  // name included; a failure after the file was made removes that file (and
  // never one that took its name meanwhile), so nothing half-written stays.
  static std::expected<void, BackupError> write(
      std::string_view bytes, int parent, std::string_view name,
      const FileSafetyCalls& calls = FileSafetyCalls::system());

  // The target of the link `name` in `parent`, exactly as stored: 1 to
  // 16,384 bytes of valid UTF-8, else `unsupported`.
  static std::expected<std::string, BackupError> linkText(
      int parent, std::string_view name, const FileSafetyCalls& calls = FileSafetyCalls::system());

  // The digest text of everything from the descriptor's current position to
  // the end, read in 1 MiB chunks; the stop flag is polled before each one.
  static std::expected<std::string, BackupError> hashFile(
      int descriptor, const BackupCancellation& cancellation,
      const FileSafetyCalls& calls = FileSafetyCalls::system());

  // Copies every extended attribute of `source` onto `destination` (files or
  // folders), checks each by reading it back and returns their digests.
  // Bounded to 128 names, 1 MiB a value, 4 MiB in all and a 64 KiB name list:
  // beyond that, a value whose length changes while it is read, or a
  // destination that does not take an attribute, `unsupported`; a name list
  // that changes under the copy or a copy that reads back differently,
  // `changed`.
  //
  // On Linux "every extended attribute" is every name flistxattr gives: the
  // user.* namespace (where the macOS attributes such as download origins
  // live), and security.* or trusted.* where the process may see them; one
  // the destination refuses to take is `unsupported`, never skipped. POSIX
  // ACLs are attributes too (system.posix_acl_*), but a list with entries is
  // refused by noACL before anything is copied. Mode, times and owner are
  // not attributes: a copy keeps its own 0600/0700 and restore applies the
  // recorded ones.
  static std::expected<AttributeDigests, BackupError> copyAttributes(
      int source, int destination, const FileSafetyCalls& calls = FileSafetyCalls::system());

  // The names of the open item's extended attributes, in the order
  // flistxattr gives them. A list that cannot be read or is longer than
  // longestAttributeList fails with `refusal`; one that changes between the
  // two reads, with `changed`.
  static std::expected<std::vector<std::string>, BackupError> attributeNames(
      int descriptor, BackupError refusal, const FileSafetyCalls& calls);

  // Whether a relative path may stand in a manifest: valid UTF-8 without a
  // NUL byte, at most 4,096 bytes, 1 to 14 components split at "/", each
  // non-empty, neither "." nor "..", and under 256 bytes.
  static bool valid(std::string_view path);

  // The whole-manifest check, in a fixed order; `invalid` at the first
  // failure.
  static std::expected<void, BackupError> validate(const BackupManifest& manifest);

  // Reads and checks the manifest of the backup folder at an absolute path:
  // the folder's name, the folder as trusted (`directory`, whose errors pass
  // through), "MANIFEST.json" as one regular file with one link of 1 byte to
  // 4 MiB, its decoding (whose error passes through), `validate`, and the
  // name again against the manifest's id, letter case included. A retired
  // folder (".Quarvel-Backup-retired-" + UUID) loads too, without that last
  // comparison: its name is its own. Every other refusal is `invalid`. Only
  // reads.
  static std::expected<BackupManifest, BackupLoadError> load(
      std::string_view folder, const FileSafetyCalls& calls = FileSafetyCalls::system());

  // ---- Creation

  static constexpr std::int64_t shortestRetention = 90;   // days
  static constexpr std::int64_t longestRetention = 3650;  // days
  static constexpr std::size_t mostItems = 220;

  // Entries copied so far and entries in all, after each entry.
  using Progress = std::function<void(std::int64_t done, std::int64_t total)>;
  // Called with the name of each step creation passes ("backup-working",
  // "backup-copied", "backup-manifest"), so that a test can stop there.
  using StepHook = std::function<void(std::string_view step)>;

  // Copies the plan's ready items into a new hidden working folder in the
  // resolved `destination`, compares every entry with its reviewed stamp
  // before, during and after, writes the manifest, flushes everything and
  // only then renames the folder to "Quarvel-Backup-" + id. The reviewed
  // items are only read. Until the working folder exists a failure is its
  // bare cause and nothing is written; afterwards it is a BackupFailure
  // naming the working folder, which stays. An empty `probe` inspects the
  // drive (BackupVolumePolicy::inspect). `environment` serves the fresh
  // snapshots of the items (their time limit's clock). Synchronous.
  static std::expected<BackupResult, BackupOperationError> create(
      const TrashReviewPlan& plan, std::string_view destination,
      const BackupCancellation& cancellation, std::int64_t retentionDays,
      const BackupVolumeProbe& probe = {}, const Progress& progress = {}, const StepHook& hook = {},
      const FileSafetyCalls& calls = FileSafetyCalls::system(),
      const TrashReviewEnvironment& environment = {});

  // Copies the entry at the relative `path` below `sourceRoot` to the same
  // path below `destinationRoot` (whose parent must already be there) and
  // returns its manifest entry: a link as a link with its literal target, a
  // folder made 0700, a file made 0600 with its data digested while copied
  // and read back twice. The source must still have the stamp `expected`
  // (its link target compared only where recorded) before, while and after
  // it is copied. Every copy is flushed.
  static std::expected<BackupEntry, BackupError> copyEntry(
      int sourceRoot, int destinationRoot, std::string_view path, const TrashTreeStamp& expected,
      const BackupCancellation& cancellation,
      const FileSafetyCalls& calls = FileSafetyCalls::system());

  // ---- Restore

  // Names a restore makes inside its target folder (each + an upper-case
  // UUID; the journal's name ends in ".json").
  static constexpr std::string_view restoreWorkingPrefix = ".Quarvel-Restore-incomplete-";
  static constexpr std::string_view restoredPrefix = "Quarvel-Restored-";
  static constexpr std::string_view journalPrefix = ".Quarvel-Restore-journal-";
  static constexpr std::size_t longestRecoveredStem = 160;      // bytes
  static constexpr std::size_t longestRecoveredExtension = 32;  // bytes

  // Brings the items of the backup folder at `backup` back into the scope's
  // root: each entry is copied into a new hidden working folder there,
  // checked against the manifest while it is copied, given its recorded mode
  // and times, and only then published. New-folder mode renames the working
  // folder to "Quarvel-Restored-" + UUID; original-location mode (the root
  // must be the manifest's source) moves each top-level item into the root
  // under its own name or, where that is taken, a recovered name, with a
  // journal of the names kept beside them until the last is moved. Nothing
  // existing is replaced, and the backup is only read. With `retireBackup`,
  // BackupRetirement::finish then retires the backup; a failure there is
  // reported in the result, not as an error. Until the working folder
  // exists a failure is its bare cause; afterwards a BackupFailure naming
  // that folder, which stays. Steps for tests: "restore-working",
  // "restore-copied", "restore-journal", "restore-moved" after each move,
  // then those of retirement.
  static std::expected<BackupResult, BackupOperationError> restore(
      std::string_view backup, const TrashDemoScope& target, const BackupCancellation& cancellation,
      bool originalLocation, bool retireBackup, const Progress& progress = {},
      const StepHook& hook = {}, const FileSafetyCalls& calls = FileSafetyCalls::system());

  // The name a restored top-level item takes when its own is taken: the
  // stem, cut to whole characters within 160 bytes, + " (recovered-" + the
  // UUID text + ")", then a file's extension of 1 to 32 bytes.
  static std::string recoveredName(std::string_view name, bool file, std::string_view uuid);
};

}  // namespace quarvel
