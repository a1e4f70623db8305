#include "QuarvelEngine/LargeFolderScanner.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "QuarvelEngine/BoundedFileCandidates.h"
#include "QuarvelEngine/ComposedPathOrder.h"
#include "QuarvelEngine/ExplorationCheckpoint.h"
#include "QuarvelEngine/ExplorationEntryRules.h"
#include "QuarvelEngine/ExplorationPathGate.h"
#include "QuarvelSystem/DirectoryEntryStatus.h"
#include "QuarvelSystem/DirectoryStream.h"
#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/LocalVolume.h"
#include "QuarvelSystem/PathText.h"
#include "QuarvelSystem/RecoveryFolder.h"
#include "QuarvelSystem/RecoveryFolderItems.h"

namespace quarvel {

namespace {

constexpr std::int64_t maxBytes = std::numeric_limits<std::int64_t>::max();
constexpr std::size_t largestFolderRows = 20;
constexpr std::size_t immediateFileRows = 200;
constexpr std::size_t recoveryDirectoryRows = 20;
constexpr std::size_t enteredDirectoryLimit = 49999;  // more identities held than this: stop
constexpr std::int64_t largeFileBytes = 104857600;    // 100 MiB
constexpr std::int64_t oldFileDays = 180;
constexpr std::int64_t secondsPerDay = 86400;
constexpr std::string_view reportMessage = "Direct beta folder exploration; see coverage counts.";

std::int64_t saturatingAdd(std::int64_t sum, std::int64_t size, bool& overflowed) {
  std::int64_t result;
  if (__builtin_add_overflow(sum, size, &result)) {
    overflowed = true;
    return maxBytes;
  }
  return result;
}

bool sameTime(const statx_timestamp& a, const statx_timestamp& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

struct IdentityHash {
  std::size_t operator()(const FileIdentity& identity) const {
    return std::hash<std::uint64_t>()(identity.inode * 0x9E3779B97F4A7C15ULL ^ identity.device);
  }
};

// Whole days since a modification time, never negative; no value when the age
// is unusable. Integer arithmetic keeps the day boundaries exact.
std::optional<std::int64_t> ageInDays(const timespec& now, const timespec& modified) {
  std::int64_t seconds;
  if (__builtin_sub_overflow(static_cast<std::int64_t>(now.tv_sec),
                             static_cast<std::int64_t>(modified.tv_sec), &seconds)) {
    const double age = (static_cast<double>(now.tv_sec) - static_cast<double>(modified.tv_sec)) +
                       (static_cast<double>(now.tv_nsec) - modified.tv_nsec) / 1e9;
    const double days = age / secondsPerDay;
    if (!std::isfinite(age) || days >= 0x1p63) return std::nullopt;
    return days <= 0 ? 0 : static_cast<std::int64_t>(days);
  }
  if (now.tv_nsec < modified.tv_nsec) {
    if (seconds == std::numeric_limits<std::int64_t>::min()) return 0;
    --seconds;  // borrow: the fraction is below one second either way
  }
  return seconds < 0 ? 0 : seconds / secondsPerDay;
}

// One exploration: the state that scan() creates and the walk and the
// checkpoint share.
class Exploration {
 public:
  Exploration(const std::string& rootPath, const LargeFolderOptions& options,
              std::shared_ptr<DiagnosticCancellation> cancellation,
              std::shared_ptr<FolderScanControl> control,
              const LargeFolderScanner::ProgressCallback& callback,
              const LargeFolderScanner::Environment& environment, const LocationContext& context,
              std::chrono::system_clock::time_point now)
      : options_(options),
        token_(std::move(cancellation)),
        cancellation_(*token_),
        callback_(callback),
        environment_(environment),
        heap_(options.effectiveMaxCandidates(), options.effectiveMaxPathBytes()),
        control_(std::move(control)),
        checkpoint_(options, cancellation_, *control_, progress_, environment.clock,
                    [this] { publish(); }),
        rules_(options, ExplorationPathGate(context, rootPath), rootPath),
        full_(rootPath),
        relativeStart_(rootPath.size() + 1) {
    const auto sinceEpoch = now.time_since_epoch();
    const auto seconds = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
    now_.tv_sec = static_cast<time_t>(seconds.count());
    now_.tv_nsec = static_cast<long>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch - seconds).count());
    entered_.reserve(4096);
  }

  LargeFolderScanResult run(FileDescriptor root, const struct statx& rootStatus) {
    const FileIdentity rootIdentity = FileIdentity::of(rootStatus);
    progress_.rootIdentity = rootIdentity;
    entered_.insert(rootIdentity);
    // Entries on a network or user-space volume are read a second time in
    // full: what the kernel holds of them may be out of date.
    local_ = isLocalVolume(root.get()).value_or(false);
    scanStart_ = environment_.clock();
    checkpoint_.start(scanStart_);
    startReadAhead(root.get(), rootStatus);
    walk(std::move(root), rootStatus, 0, noTopFolder);
    if (readAhead_ && environment_.readAheadFigures) {
      environment_.readAheadFigures(readAhead_->figures());
    }
    stopReadAhead();
    return finish();
  }

  Exploration(const Exploration&) = delete;
  Exploration& operator=(const Exploration&) = delete;
  ~Exploration() { stopReadAhead(); }

 private:
  static constexpr std::size_t noTopFolder = static_cast<std::size_t>(-1);

  struct TopFolder {
    std::string name;
    std::string composed;
    std::int64_t bytes = 0;
    FileIdentity identity;
    bool touched = false;
  };

  struct RootFile {
    ImmediateFile row;
    std::string composed;
    std::string_view key() const { return orderKey(row.path, composed); }
  };

  // The read-ahead starts here. It runs on helper threads of its own and shares
  // with the walk only its bounded queue of folders to warm: the walk tells it
  // which folder it enters and where that folder stands in its order, and when
  // a pause begins and ends. The helpers also read the cancellation token and
  // the pause control, which are shared with the caller already, and a copy
  // of the walk's entry rules. They read with their own descriptors and keep
  // nothing of what they read; all they change is which of the walk's
  // requests the kernel answers from memory. Nothing flows back: the walk
  // makes the same calls in the same order with or without them, on the same
  // file system, so its results cannot depend on the read-ahead.
  void startReadAhead(int root, const struct statx& rootStatus) {
    if (!environment_.readAhead) return;
    auto rules = std::make_shared<const ExplorationEntryRules>(rules_);
    FolderReadAhead::Rules asked{
        [rules](std::string_view name, std::string_view relativePath, int depth) {
          return rules->readsEntryBelow(name, relativePath, depth);
        },
        [rules](std::string_view name, const struct statx& folder, const struct statx& status,
                int depth) {
          return rules->ownerAllowed(status) && rules->folder(name, folder, status, depth) ==
                                                    ExplorationEntryRules::Folder::entered;
        },
        // A pause or a cancellation stops the helpers before their next
        // request, even while the walk itself waits inside one.
        [token = token_, control = control_] {
          return token->isCancelled() || control->isPaused();
        }};
    const FolderReadAhead::Limits limits{options_.trancheEntries,
                                         static_cast<std::int64_t>(enteredDirectoryLimit) + 1,
                                         std::numeric_limits<std::int64_t>::max()};
    readAhead_.emplace(root, *environment_.readAhead, std::move(asked), limits,
                       environment_.readAheadStatus);
    checkpoint_.onPause([this] { readAhead_->hold(); }, [this] { readAhead_->proceed(); });
    // The caller may pause and resume while the walk is inside one request
    // and never meets the pause: its helpers hear of the end all the same.
    control_->onResume([ahead = &*readAhead_] { ahead->resumed(); });
    readAhead_->entering(rootStatus, {}, 0, order_);
  }

  void stopReadAhead() {
    if (!readAhead_) return;
    control_->onResume({});
    readAhead_.reset();  // nothing of it outlives the walk, nor waits for a stuck request
  }

  // The walk of one folder; `before` is its status taken once it was opened,
  // `depth` is 0 for the root, `top` the first-level folder that holds it
  // (noTopFolder at the root).
  void walk(FileDescriptor descriptor, const struct statx& before, int depth, std::size_t top) {
    auto stream = DirectoryStream::open(std::move(descriptor), before);
    if (!stream) {
      ++progress_.errors;
      return;
    }
    // While the folder is read, full_ holds its path and a slash, so that
    // each entry only adds its name.
    full_ += '/';
    if (checkpoint_(stopped_)) {
      for (std::uint32_t ordinal = 0;; ++ordinal) {
        auto next = stream->next();
        if (!next) {
          ++progress_.errors;
          break;
        }
        if (!*next) break;
        const DirectoryEntry& entry = **next;
        ordinal_ = ordinal;
        if (!isValidUtf8(entry.name)) {
          ++progress_.errors;
        } else {
          ++progress_.visited;
          // The folder's own status: an open descriptor keeps its mount.
          if (visitEntry(*stream, before, entry, depth, top)) break;  // the directory limit
        }
        if (!checkpoint_(stopped_)) break;
      }
    }
    full_.pop_back();
    const auto after = statxOf(stream->descriptor());
    if (!after || !sameTime(before.stx_mtime, after->stx_mtime) ||
        !sameTime(before.stx_ctime, after->stx_ctime)) {
      ++progress_.errors;
    }
  }

  // One entry that counts as visited. True when the walk of this folder must
  // end at once (the directory limit).
  bool visitEntry(const DirectoryStream& stream, const struct statx& folder,
                  const DirectoryEntry& entry, int depth, std::size_t top) {
    const std::string_view name = entry.name;
    if (depth == 0 && RecoveryFolder::hasName(name)) recoveryRule(stream, folder, entry);

    // The entry's full path, kept in full_ while it is handled.
    const std::size_t folderLength = full_.size();
    full_ += name;
    const bool endFolder = handleEntry(stream, folder, entry, depth, top);
    full_.resize(folderLength);
    return endFolder;
  }

  bool handleEntry(const DirectoryStream& stream, const struct statx& folder,
                   const DirectoryEntry& entry, int depth, std::size_t top) {
    const std::string_view name = entry.name;
    if (!rules_.readsEntry(name, full_, depth)) {
      ++progress_.safetySkipped;
      return false;
    }
    struct statx status;  // filled in by a successful reading
    if (!readStatus(stream, folder, entry, status)) {
      ++progress_.errors;
      return false;
    }
    // Anything mounted over this name, a folder or a file, is another place:
    // it is never entered or counted, and its owner, kind and size, which
    // only the mounted file system can tell, are never asked for.
    if (crossesMount(folder, status)) {
      ++progress_.errors;
      return false;
    }
    if (!rules_.ownerAllowed(status)) {
      ++progress_.safetySkipped;
      return false;
    }
    if (S_ISDIR(status.stx_mode)) return folderRule(stream, folder, name, status, depth, top);
    if (S_ISREG(status.stx_mode)) {
      fileRule(name, status, depth, top);
    } else {
      ++progress_.safetySkipped;  // links, sockets, FIFOs, devices
    }
    return false;
  }

  // The status of an entry of the folder read with `folder`, into the
  // caller's own: every entry is read, and a status handed back by value
  // would be copied once more. No mount point's file system is asked.
  bool readStatus(const DirectoryStream& stream, const struct statx& folder,
                  const DirectoryEntry& entry, struct statx& status) const {
    if (environment_.statEntry) {
      const auto read = environment_.statEntry(stream.descriptor(), entry.name);
      if (read) status = *read;
      return read.has_value();
    }
    return walkEntryInto(stream.descriptor(), entry.name, folder, local_, status) == 0;
  }

  bool folderRule(const DirectoryStream& stream, const struct statx& folder, std::string_view name,
                  const struct statx& status, int depth, std::size_t top) {
    switch (rules_.folder(name, folder, status, depth)) {
      case ExplorationEntryRules::Folder::excluded: ++progress_.excluded; return false;
      case ExplorationEntryRules::Folder::package: ++progress_.safetySkipped; return false;
      case ExplorationEntryRules::Folder::tooDeep: ++progress_.depthSkipped; return false;
      case ExplorationEntryRules::Folder::acrossMount: ++progress_.errors; return false;
      case ExplorationEntryRules::Folder::entered: break;
    }
    auto child = openDirectoryAt(stream.descriptor(), name);
    if (!child) {
      ++progress_.errors;
      return false;
    }
    // A folder replaced since it was read, or one mounted there meanwhile, is
    // never entered.
    const auto opened = environment_.statOpenedFolder ? environment_.statOpenedFolder(child->get())
                                                      : statxOf(child->get());
    if (!opened || FileIdentity::of(*opened) != FileIdentity::of(status) ||
        crossesMount(folder, *opened)) {
      ++progress_.errors;
      return false;
    }
    const FileIdentity identity = FileIdentity::of(*opened);
    if (entered_.contains(identity)) {
      ++progress_.errors;
      return false;
    }
    if (entered_.size() > enteredDirectoryLimit) {
      progress_.directoryLimit = true;
      stopped_ = true;
      return true;
    }
    if (depth == 0) top = startTopFolder(name, identity);
    entered_.insert(identity);
    order_.push_back(ordinal_);
    if (readAhead_) {
      readAhead_->entering(*opened, std::string_view(full_).substr(relativeStart_), depth + 1,
                           order_);
    }
    walk(std::move(*child), *opened, depth + 1, top);
    order_.pop_back();
    return false;
  }

  std::size_t startTopFolder(std::string_view name, const FileIdentity& identity) {
    auto [found, added] = folderIndex_.try_emplace(std::string(name), folders_.size());
    if (added) {
      folders_.push_back({found->first, composedFormIfDifferent(name), 0, identity, false});
    } else {
      // The same name met twice (the folder changed while being read): its sum
      // starts again and may shrink, so the top list is rebuilt from scratch.
      folders_[found->second].bytes = 0;
      folders_[found->second].identity = identity;
      rebuildTop_ = true;
    }
    touch(found->second);
    return found->second;
  }

  void touch(std::size_t folder) {
    if (!folders_[folder].touched) {
      folders_[folder].touched = true;
      touched_.push_back(folder);
    }
  }

  void fileRule(std::string_view name, const struct statx& status, int depth, std::size_t top) {
    const auto size = static_cast<std::int64_t>(status.stx_size);
    if (size >= 0) {
      if (depth > 0) {
        bool overflowed = false;
        folders_[top].bytes = saturatingAdd(folders_[top].bytes, size, overflowed);
        touch(top);
      } else {
        ++progress_.directFileCount;
        immediateFileRule(name, size, FileIdentity::of(status));
      }
    }
    const timespec modified{static_cast<time_t>(status.stx_mtime.tv_sec),
                            static_cast<long>(status.stx_mtime.tv_nsec)};
    const auto ageDays = size < 0 ? std::nullopt : ageInDays(now_, modified);
    if (!ageDays) {
      ++progress_.errors;
      return;
    }
    ++progress_.filesObserved;
    progress_.logicalBytesObserved =
        saturatingAdd(progress_.logicalBytesObserved, size, progress_.logicalBytesOverflow);

    const bool large = size >= largeFileBytes;
    const bool old = *ageDays >= oldFileDays;
    if (!large && !old) return;
    ++progress_.matches;
    const std::string_view relativePath = std::string_view(full_).substr(relativeStart_);
    heap_.offer(size, relativePath, *ageDays, large, old);
  }

  void immediateFileRule(std::string_view name, std::int64_t size, const FileIdentity& identity) {
    auto same =
        std::ranges::find_if(rootFiles_, [&](const RootFile& f) { return f.row.path == name; });
    if (same != rootFiles_.end()) {
      *same = RootFile{{std::string(name), size, identity}, composedFormIfDifferent(name)};
      rootFilesChanged_ = true;
      worstRootFile_.reset();
      return;
    }
    if (rootFiles_.size() < immediateFileRows) {
      rootFiles_.push_back({{std::string(name), size, identity}, composedFormIfDifferent(name)});
      rootFilesChanged_ = true;
      worstRootFile_.reset();
      return;
    }
    if (!worstRootFile_) {
      // The worst row: the smallest size, among equal sizes the path that sorts last.
      auto worst = std::ranges::min_element(rootFiles_, [](const RootFile& a, const RootFile& b) {
        return listOrderBefore(b.row.logicalBytes, b.key(), a.row.logicalBytes, a.key());
      });
      worstRootFile_ = static_cast<std::size_t>(worst - rootFiles_.begin());
    }
    RootFile& worst = rootFiles_[*worstRootFile_];
    if (size < worst.row.logicalBytes) return;
    RootFile candidate{{std::string(name), size, identity}, composedFormIfDifferent(name)};
    if (size == worst.row.logicalBytes && !(candidate.key() < worst.key())) return;
    worst = std::move(candidate);
    rootFilesChanged_ = true;
    worstRootFile_.reset();
  }

  // At the root only, for a name beginning with the staging prefix: a private
  // folder of ours with a UUID after the prefix is listed. It is never entered.
  // A staging folder that holds only its receipt is listed apart: it holds
  // nothing of the user's and does not stop the picking.
  void recoveryRule(const DirectoryStream& stream, const struct statx& folder,
                    const DirectoryEntry& entry) {
    struct statx status;  // filled in by a successful reading
    if (!readStatus(stream, folder, entry, status) || crossesMount(folder, status)) return;
    const auto kind = RecoveryFolder::classify(stream.descriptor(), entry.name, status);
    if (!kind) return;
    const bool recovery = *kind == RecoveryFolder::Kind::recovery;
    auto& names = recovery ? progress_.recoveryDirectories : progress_.recoveryLeftovers;
    if (names.size() >= recoveryDirectoryRows) return;
    names.emplace_back(entry.name);
    if (recovery) {
      progress_.recoveryItems.push_back(RecoveryFolderItems::read(stream.descriptor(), entry.name));
    }
  }

  void publish() {
    publishLargestFolders();
    if (rootFilesChanged_) {
      std::vector<const RootFile*> order;
      order.reserve(rootFiles_.size());
      for (const RootFile& file : rootFiles_) order.push_back(&file);
      std::ranges::sort(order, [](const RootFile* a, const RootFile* b) {
        return listOrderBefore(a->row.logicalBytes, a->key(), b->row.logicalBytes, b->key());
      });
      progress_.directFiles.clear();
      for (const RootFile* file : order) progress_.directFiles.push_back(file->row);
      rootFilesChanged_ = false;
    }
    progress_.retained = heap_.count();
    progress_.candidateLimit = progress_.retained < progress_.matches;
    progress_.elapsed = std::chrono::duration<double>(environment_.clock() - scanStart_).count();
    callback_(progress_);
  }

  // Sums only grow, so the 20 largest are found among the previous 20 and the
  // folders whose sums changed since the last publication.
  void publishLargestFolders() {
    if (touched_.empty() && !rebuildTop_) return;
    std::vector<std::size_t> rows;
    if (rebuildTop_) {
      rows.resize(folders_.size());
      for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = i;
      for (TopFolder& folder : folders_) folder.touched = false;
    } else {
      rows = top_;
      for (std::size_t folder : touched_) {
        if (std::ranges::find(top_, folder) == top_.end()) rows.push_back(folder);
        folders_[folder].touched = false;
      }
    }
    touched_.clear();
    rebuildTop_ = false;
    const auto keep = std::min(rows.size(), largestFolderRows);
    std::partial_sort(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(keep), rows.end(),
                      [this](std::size_t a, std::size_t b) {
                        const TopFolder& x = folders_[a];
                        const TopFolder& y = folders_[b];
                        return listOrderBefore(x.bytes, orderKey(x.name, x.composed), y.bytes,
                                               orderKey(y.name, y.composed));
                      });
    rows.resize(keep);
    top_ = std::move(rows);
    progress_.largestFolders.clear();
    for (std::size_t i : top_) {
      const TopFolder& folder = folders_[i];
      progress_.largestFolders.push_back({folder.name, folder.bytes, folder.identity});
    }
  }

  LargeFolderScanResult finish() {
    progress_.traversalFinished = !stopped_ && !cancellation_.isCancelled();
    publish();
    const std::int64_t omitted =
        progress_.excluded + progress_.safetySkipped + progress_.errors + progress_.depthSkipped;
    const bool cancelled = cancellation_.isCancelled();
    FileCandidatesReport report;
    report.schemaVersion = 2;
    report.diagnosticID = "files.candidates";
    report.status =
        (omitted > 0 || cancelled || progress_.candidateLimit || progress_.directoryLimit)
            ? DiagnosticStatus::unavailable
            : DiagnosticStatus::ok;
    report.message = std::string(reportMessage);
    report.visitedEntries = progress_.visited;
    report.omittedEntries = omitted;
    report.truncated =
        progress_.depthSkipped > 0 || progress_.candidateLimit || progress_.directoryLimit;
    report.matchingCount = progress_.matches;
    report.candidates = heap_.takeSorted();
    if (cancelled) report.cancelled = true;
    return {std::move(report), progress_};
  }

  const LargeFolderOptions& options_;
  std::shared_ptr<DiagnosticCancellation> token_;
  DiagnosticCancellation& cancellation_;
  const LargeFolderScanner::ProgressCallback& callback_;
  const LargeFolderScanner::Environment& environment_;
  FolderScanProgress progress_;
  BoundedFileCandidates heap_;
  std::shared_ptr<FolderScanControl> control_;
  ExplorationCheckpoint checkpoint_;
  ExplorationEntryRules rules_;
  timespec now_{};
  std::chrono::steady_clock::time_point scanStart_;
  bool stopped_ = false;
  bool local_ = true;  // the root's volume is local

  std::string full_;  // full path of the entry or folder at hand
  const std::size_t relativeStart_;
  std::unordered_set<FileIdentity, IdentityHash> entered_;
  std::vector<std::uint32_t> order_;  // place of the folder at hand among its parents' entries
  std::uint32_t ordinal_ = 0;         // place of the entry at hand in its folder
  std::optional<FolderReadAhead> readAhead_;

  std::vector<TopFolder> folders_;
  std::unordered_map<std::string, std::size_t> folderIndex_;
  std::vector<std::size_t> touched_;
  std::vector<std::size_t> top_;
  bool rebuildTop_ = false;

  std::vector<RootFile> rootFiles_;
  std::optional<std::size_t> worstRootFile_;
  bool rootFilesChanged_ = false;
};

}  // namespace

LargeFolderScanner::LargeFolderScanner(std::string path, LargeFolderOptions options,
                                       std::shared_ptr<DiagnosticCancellation> cancellation,
                                       std::shared_ptr<FolderScanControl> control,
                                       ProgressCallback progress, LocationContext context)
    : path_(std::move(path)),
      options_(options),
      cancellation_(std::move(cancellation)),
      control_(std::move(control)),
      progress_(std::move(progress)),
      context_(std::move(context)) {
  if (!progress_) progress_ = [](const FolderScanProgress&) {};
}

LargeFolderScanner& LargeFolderScanner::withEnvironment(Environment environment) {
  environment_ = std::move(environment);
  if (!environment_.clock) environment_.clock = coarseMonotonicClock();
  return *this;
}

std::expected<LargeFolderScanResult, ReaderError> LargeFolderScanner::scan(
    std::chrono::system_clock::time_point now) const {
  if (!ExplorationPathGate::allowsRoot(path_, context_)) {
    return std::unexpected(ReaderError::fileReadNoPermission);
  }
  if (!walkablePathPieces(path_)) return std::unexpected(ReaderError::fileReadInvalidFileName);
  auto root = openNoLinksByWalk(path_, O_RDONLY | O_DIRECTORY);
  if (!root) return std::unexpected(ReaderError::fileReadNoPermission);
  const auto rootStatus = statxOf(root->get());
  if (!rootStatus) return std::unexpected(ReaderError::fileReadNoPermission);
  Exploration exploration(path_, options_, cancellation_, control_, progress_, environment_,
                          context_, now);
  return exploration.run(std::move(*root), *rootStatus);
}

}  // namespace quarvel
