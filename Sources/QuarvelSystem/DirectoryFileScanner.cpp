/*
 * The scan opens the root folder without following links, then walks it depth first, with one Walk
 * carrying the snapshot, the counters and the start time through all levels. folder() reads a
 * stream and passes its names to entry(), which records regular files and hands directories to
 * subfolder(); that one checks and opens them, then calls folder() again. Trouble below the root
 * is counted as an omission and the walk goes on, so an error comes back only for the path or the
 * opening of the root.
 */
#include "QuarvelSystem/DirectoryFileScanner.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "QuarvelSystem/DirectoryEntryStatus.h"
#include "QuarvelSystem/DirectoryStream.h"
#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/LocalVolume.h"
#include "QuarvelSystem/PathText.h"

namespace quarvel {

// The state of one scan: counters shared by every level of the walk.
class DirectoryFileScanner::Walk {
 public:
  // `local`: the root's volume is local.
  Walk(const DirectoryFileScanner& scanner, bool local)
      : scanner_(scanner), token_(*scanner.cancellation_), start_(scanner.clock_()), local_(local) {}

  // `status` must describe `descriptor` itself, because the entries are compared with it to find
  // mounts. `prefix` is the folder's path below the root with no trailing slash, empty for the
  // root, whose depth is 0.
  void folder(FileDescriptor descriptor, const struct statx& status, const std::string& prefix,
              int depth);
  FileScanSnapshot& result() { return snapshot_; }

 private:
  bool budgetSpent();
  void entry(const DirectoryStream& stream, const struct statx& folder, const DirectoryEntry& entry,
             const std::string& prefix, int depth);
  void subfolder(const DirectoryStream& stream, const struct statx& folder, std::string_view name,
                 const struct statx& seen, const std::string& relative, int depth);

  const DirectoryFileScanner& scanner_;
  const DiagnosticCancellation& token_;
  // Taken once the root is open, so the time spent opening it doesn't count against the limit.
  const std::chrono::steady_clock::time_point start_;
  const bool local_;
  FileScanSnapshot snapshot_;
};

// NaN is caught before the clamp, which would let it through; no elapsed time compares as >= NaN,
// so the limit would never end a walk. A limit of 0 is spent at the first check and gives an
// empty, truncated result. A null token is replaced by a fresh one because the scan dereferences
// it unconditionally.
DirectoryFileScanner::DirectoryFileScanner(std::string path, std::int64_t maxEntries,
                                           double timeLimit,
                                           std::shared_ptr<DiagnosticCancellation> cancellation,
                                           RootAccess rootAccess, MonotonicClock clock)
    : rootAccess_(rootAccess),
      path_(std::move(path)),
      maxEntries_(std::clamp<std::int64_t>(maxEntries, 1, entryCeiling)),
      timeLimit_(std::isnan(timeLimit) ? 0.0 : std::clamp(timeLimit, 0.0, timeCeiling)),
      cancellation_(cancellation ? std::move(cancellation)
                                 : std::make_shared<DiagnosticCancellation>()),
      clock_(std::move(clock)) {}

std::expected<FileScanSnapshot, ReaderError> DirectoryFileScanner::scan() {
  FileScanSnapshot cancelledSnapshot;
  cancelledSnapshot.cancelled = true;
  if (cancellation_->isCancelled()) return cancelledSnapshot;
  if (!walkablePathPieces(path_)) return std::unexpected(ReaderError::fileReadInvalidFileName);

  constexpr int flags = O_RDONLY | O_DIRECTORY;
  auto root = rootAccess_ == RootAccess::verifyAncestors
                  ? openNoLinksByWalk(path_, flags, 0, cancellation_.get())
                  : openNoLinks(path_, flags);
  // Cancellation while opening is a normal result with the cancelled mark. Every other failure, a
  // missing folder included, becomes the same permission error.
  if (!root) {
    if (root.error() == ECANCELED) return cancelledSnapshot;
    return std::unexpected(ReaderError::fileReadNoPermission);
  }

  // A volume whose kind can't be determined counts as not local, which costs a second status
  // reading per entry on the folder's mount.
  Walk walk(*this, isLocalVolume(root->get()).value_or(false));
  if (auto status = statxOf(root->get())) {
    walk.folder(std::move(*root), *status, "", 0);
  } else {
    ++walk.result().omittedEntries;  // the stream could not be made
  }
  FileScanSnapshot snapshot = std::move(walk.result());
  // Read again after the walk: the files found before a cancellation stay in the snapshot beside
  // the mark.
  snapshot.cancelled = cancellation_->isCancelled();
  return snapshot;
}

// Both budgets cover the whole walk, so one spent in a deep folder also stops each parent at its
// next check.
bool DirectoryFileScanner::Walk::budgetSpent() {
  const std::chrono::duration<double> elapsed = scanner_.clock_() - start_;
  return snapshot_.visitedEntries >= scanner_.maxEntries_ || elapsed.count() >= scanner_.timeLimit_;
}

void DirectoryFileScanner::Walk::folder(FileDescriptor descriptor, const struct statx& status,
                                        const std::string& prefix, int depth) {
  auto stream = DirectoryStream::open(std::move(descriptor), status);
  if (!stream) {
    ++snapshot_.omittedEntries;
    return;
  }
  if (token_.isCancelled()) return;
  while (true) {
    // Budgets are checked before each read, so a budget spent on the very last
    // entry still marks the result truncated.
    if (budgetSpent()) {
      snapshot_.truncated = true;
      return;
    }
    auto next = stream->next();
    if (!next || !*next) {
      if (!next) ++snapshot_.omittedEntries;
      return;
    }
    // The name points into this stream's buffer. It stays valid through the recursion because a
    // subfolder reads through its own stream and this one isn't advanced until entry() returns.
    entry(*stream, status, **next, prefix, depth);
    if (token_.isCancelled()) return;
  }
}

void DirectoryFileScanner::Walk::entry(const DirectoryStream& stream, const struct statx& folder,
                                       const DirectoryEntry& entry, const std::string& prefix,
                                       int depth) {
  const std::string_view name = entry.name;
  if (!isValidUtf8(name)) {
    ++snapshot_.omittedEntries;
    return;
  }
  // Counted before the filters, so skipped names spend budget too: three dot files and one regular
  // file make 4 visited and 3 omitted. Names that aren't UTF-8 were turned away above and spend
  // none.
  ++snapshot_.visitedEntries;
  if (name.starts_with('.') || name == "Library") {
    ++snapshot_.omittedEntries;
    return;
  }
  // A mount point's file system is never asked: what the kernel holds of it
  // tells it apart.
  struct statx status;  // filled in by a successful reading
  if (walkEntryInto(stream.descriptor(), name, folder, local_, status) != 0) {
    ++snapshot_.omittedEntries;
    return;
  }
  std::string relative = prefix.empty() ? std::string(name) : prefix + "/" + std::string(name);
  if (S_ISDIR(status.stx_mode)) {
    subfolder(stream, folder, name, status, relative, depth);
  } else if (S_ISREG(status.stx_mode)) {
    if (crossesMount(folder, status)) {
      ++snapshot_.omittedEntries;  // a file mounted here from elsewhere
      return;
    }
    snapshot_.files.push_back(
        FileObservation{std::move(relative), static_cast<std::int64_t>(status.stx_size),
                        ModificationTime(status.stx_mtime.tv_sec, status.stx_mtime.tv_nsec)});
  } else {
    ++snapshot_.omittedEntries;  // links, sockets, pipes, devices
  }
}

void DirectoryFileScanner::Walk::subfolder(const DirectoryStream& stream,
                                           const struct statx& folder, std::string_view name,
                                           const struct statx& seen, const std::string& relative,
                                           int depth) {
  // Tested before the depth, so a package at the limit is an omission but doesn't mark the result
  // truncated.
  if (isPackageFolderName(name)) {
    ++snapshot_.omittedEntries;
    return;
  }
  // The root is depth 0, so files in a folder at depth 8 are still listed, while its subfolders
  // are not.
  if (depth >= depthLimit) {
    ++snapshot_.omittedEntries;
    snapshot_.truncated = true;
    return;
  }
  // A mount point is never opened: opening an automount point would mount it.
  if (crossesMount(folder, seen)) {
    ++snapshot_.omittedEntries;
    return;
  }
  auto child = openDirectoryAt(stream.descriptor(), name);
  if (!child) {
    ++snapshot_.omittedEntries;
    return;
  }
  // The entry may have been swapped between the two looks, or a volume
  // mounted there meanwhile: neither is entered.
  auto opened = statxOf(child->get());
  if (!opened || opened->stx_dev_major != seen.stx_dev_major ||
      opened->stx_dev_minor != seen.stx_dev_minor || opened->stx_ino != seen.stx_ino ||
      crossesMount(folder, *opened)) {
    ++snapshot_.omittedEntries;
    return;
  }
  // The status of the opened descriptor goes down, not the earlier reading. `this->` is needed
  // because the parameter `folder` hides the method.
  this->folder(std::move(*child), *opened, relative, depth + 1);
}

}  // namespace quarvel
