#include "QuarvelCodex/CodexInventoryWalk.h"

#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>

#include "QuarvelCodex/CodexInventory.h"
#include "QuarvelSystem/FileSystem.h"

namespace quarvel {
namespace {

// Block counts from here on would overflow the byte count.
constexpr std::uint64_t impossibleBlocks = std::uint64_t{1} << 54;

bool isGeneratedFolderName(std::string_view name) {
  return std::ranges::find(CodexInventory::generatedFolderNames, name) !=
         CodexInventory::generatedFolderNames.end();
}

CodexFootprint only(std::int64_t CodexFootprint::*field) {
  CodexFootprint footprint;
  footprint.*field = 1;
  return footprint;
}

CodexFootprint limitedFootprint() {
  CodexFootprint footprint;
  footprint.limited = true;
  return footprint;
}

}  // namespace

bool CodexInventoryWalk::sameObject(const struct statx& a, const struct statx& b) {
  return a.stx_dev_major == b.stx_dev_major && a.stx_dev_minor == b.stx_dev_minor &&
         a.stx_ino == b.stx_ino && (a.stx_mode & S_IFMT) == (b.stx_mode & S_IFMT);
}

bool CodexInventoryWalk::sameTimes(const struct statx& a, const struct statx& b) {
  return a.stx_mtime.tv_sec == b.stx_mtime.tv_sec && a.stx_mtime.tv_nsec == b.stx_mtime.tv_nsec &&
         a.stx_ctime.tv_sec == b.stx_ctime.tv_sec && a.stx_ctime.tv_nsec == b.stx_ctime.tv_nsec;
}

CodexInventoryWalk::CodexInventoryWalk(const CodexInventoryLimits& limits,
                                       const CodexInventoryCancellation& cancellation,
                                       const MonotonicClock& clock, const WalkMount& root,
                                       std::chrono::steady_clock::time_point deadline)
    : maximumEntries_(std::max<std::int64_t>(0, limits.maximumEntries)),
      maximumDepth_(std::max<std::int64_t>(0, limits.maximumDepth)),
      maximumRootItems_(std::max<std::int64_t>(0, limits.maximumRootItems)),
      maximumArtifacts_(std::max<std::int64_t>(0, limits.maximumArtifacts)),
      cancellation_(cancellation),
      clock_(clock),
      root_(root),
      deadline_(deadline),
      user_(::geteuid()) {
  // Every entry the walk may read could be a file.
  seen_.reserve(static_cast<std::size_t>(maximumEntries_));
}

bool CodexInventoryWalk::outOfBudget() const {
  return visited_ >= maximumEntries_ || clock_() >= deadline_;
}

std::vector<std::string> CodexInventoryWalk::listRoot(DirectoryStream& root, bool& partial,
                                                      std::int64_t& skipped) {
  std::vector<std::string> names;
  if (cancelled()) {
    partial = true;
    return names;
  }
  while (true) {
    if (outOfBudget()) {
      limited_ = partial = true;
      break;
    }
    auto entry = root.next();
    if (!entry) {
      // A listing that ends in an error still measures what it read.
      skipped = 1;
      break;
    }
    if (!*entry) break;
    if (static_cast<std::int64_t>(names.size()) >= maximumRootItems_) {
      limited_ = partial = true;
      break;
    }
    ++visited_;
    names.emplace_back((*entry)->name);
    if (cancelled()) {
      partial = true;
      break;
    }
  }
  return names;
}

CodexFootprint CodexInventoryWalk::inspectRootEntry(int root, std::string_view name,
                                                    CodexInventoryCategory category) {
  path_.clear();
  return inspectEntry(root, name, category, 0, false);
}

CodexFootprint CodexInventoryWalk::inspectEntry(int parent, std::string_view name,
                                                CodexInventoryCategory category, std::int64_t depth,
                                                bool insideArtifact) {
  // A mount point's file system is never asked: the kernel's reading tells
  // it apart.
  const auto entry = root_.entry(parent, name);
  if (!entry) return only(&CodexFootprint::skipped);
  // Mount points and other volumes are not entered, nor are other users'
  // entries measured.
  if (root_.crosses(*entry)) return only(&CodexFootprint::skipped);
  if (entry->stx_uid != user_) return only(&CodexFootprint::skipped);
  if (S_ISREG(entry->stx_mode)) return countFile(*entry);
  if (!S_ISDIR(entry->stx_mode)) return only(&CodexFootprint::skipped);
  return inspectFolder(parent, name, *entry, category, depth, insideArtifact);
}

CodexFootprint CodexInventoryWalk::countFile(const struct statx& entry) {
  // Every file is keyed, whatever its link count: the first one met in walk
  // order owns the bytes.
  if (!seen_.insert(makedev(entry.stx_dev_major, entry.stx_dev_minor), entry.stx_ino)) {
    return only(&CodexFootprint::repeatedLinks);
  }
  if (entry.stx_size > static_cast<std::uint64_t>(INT64_MAX) ||
      entry.stx_blocks >= impossibleBlocks) {
    return only(&CodexFootprint::skipped);
  }
  CodexFootprint footprint;
  footprint.files = 1;
  footprint.logicalBytes = static_cast<std::int64_t>(entry.stx_size);
  footprint.allocatedBytes = static_cast<std::int64_t>(entry.stx_blocks) * 512;
  return footprint;
}

CodexFootprint CodexInventoryWalk::inspectFolder(int parent, std::string_view name,
                                                 const struct statx& entry,
                                                 CodexInventoryCategory category,
                                                 std::int64_t depth, bool insideArtifact) {
  if (depth > maximumDepth_ || cancelled()) return limitedFootprint();
  if (outOfBudget()) {
    limited_ = true;
    return limitedFootprint();
  }
  auto opened = openDirectoryAt(parent, name);
  if (!opened) return only(&CodexFootprint::skipped);
  const auto status = statxOf(opened->get());
  if (status && root_.crosses(*status)) return only(&CodexFootprint::skipped);
  if (!status || !sameObject(*status, entry) || status->stx_uid != user_) {
    return only(&CodexFootprint::changed);
  }
  auto stream = DirectoryStream::open(std::move(*opened), statusOf(*status));
  if (!stream) return only(&CodexFootprint::skipped);

  const bool generated =
      category == CodexInventoryCategory::work && !insideArtifact && isGeneratedFolderName(name);
  const bool childrenInsideArtifact = insideArtifact || generated || name == ".git";

  // From here on `path_` is this folder's own path, until it returns.
  const std::size_t parentLength = path_.size();
  if (parentLength != 0) path_.push_back('/');
  path_.append(name);

  CodexFootprint footprint;
  if (cancelled()) {
    footprint.limited = true;
  } else {
    while (true) {
      if (outOfBudget()) {
        limited_ = footprint.limited = true;
        break;
      }
      auto child = stream->next();
      if (!child) {
        ++footprint.skipped;
        break;
      }
      if (!*child) break;
      ++visited_;
      footprint += inspectEntry(stream->descriptor(), (*child)->name, category, depth + 1,
                                childrenInsideArtifact);
      if (cancelled()) {
        footprint.limited = true;
        break;
      }
    }
  }

  // A folder that gained or lost an entry, or was replaced, while it was
  // listed cannot claim a complete count.
  const auto after = statxOf(stream->descriptor());
  const auto again = root_.entry(parent, name);
  if (!after || !sameTimes(*after, *status) || !again || !sameObject(*again, *status)) {
    ++footprint.changed;
  }

  if (generated) {
    if (static_cast<std::int64_t>(artifacts_.size()) < maximumArtifacts_) {
      artifacts_.push_back({path_, CodexInventoryCategory::work, footprint, true});
    } else {
      limited_ = true;
    }
  }
  path_.resize(parentLength);
  return footprint;
}

}  // namespace quarvel
