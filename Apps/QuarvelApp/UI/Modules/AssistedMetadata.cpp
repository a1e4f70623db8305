#include "UI/Modules/AssistedMetadata.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "QuarvelSystem/DirectoryStream.h"
#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/LocalVolume.h"

namespace quarvel {
namespace {

// The counters and limits one measurement shares across all its folders.
struct Walk {
  std::int64_t budget = 0;
  std::chrono::steady_clock::time_point deadline;
  const MonotonicClock& clock;
  std::int64_t seen = 0;
  MetadataFootprint footprint;

  // `here` is the folder's own status, against which each entry is checked
  // so that the walk never leaves the folder's mount.
  std::expected<void, BackupError> folder(FileDescriptor descriptor, const struct statx& here,
                                          int depth) {
    auto stream = DirectoryStream::open(std::move(descriptor));
    if (!stream) return std::unexpected(BackupError::io);
    if (depth > AssistedMetadata::deepestLevel || seen >= budget) {
      footprint.limited = true;
      return {};
    }
    do {
      if (clock() > deadline) break;
      auto entry = stream->next();
      if (!entry) {
        ++footprint.skipped;  // a failed read ends this folder only
        return {};
      }
      if (!entry->has_value()) return {};
      ++seen;
      const std::string_view name = (*entry)->name;
      const auto status = statxAt(stream->descriptor(), name);
      if (!status || crossesMount(here, *status)) {
        ++footprint.skipped;
      } else if (S_ISREG(status->stx_mode)) {
        const auto size = static_cast<std::int64_t>(
            std::min<std::uint64_t>(status->stx_size, std::numeric_limits<std::int64_t>::max()));
        if (footprint.logicalBytes > std::numeric_limits<std::int64_t>::max() - size) {
          return std::unexpected(BackupError::unsupported);
        }
        footprint.logicalBytes += size;
        ++footprint.files;
      } else if (S_ISDIR(status->stx_mode)) {
        auto inner = openDirectoryAt(stream->descriptor(), name);
        if (!inner) {
          ++footprint.skipped;
          continue;
        }
        // A mount may have appeared at the name between the two looks.
        const auto opened = statxOf(inner->get());
        if (!opened || crossesMount(here, *opened)) {
          ++footprint.skipped;
        } else if (auto walked = folder(std::move(*inner), *opened, depth + 1); !walked) {
          return walked;
        }
      } else {
        ++footprint.skipped;
      }
    } while (seen < budget);
    footprint.limited = true;
    return {};
  }
};

}  // namespace

std::expected<MetadataFootprint, BackupError> AssistedMetadata::measure(
    const RecognizedLocation& location, const std::vector<RecognizedLocation>& allowed, int budget,
    const MonotonicClock& clock) {
  const bool admitted = std::ranges::any_of(allowed, [&](const RecognizedLocation& row) {
    return row.id == location.id && row.path == location.path &&
           row.singleFile == location.singleFile;
  });
  if (!admitted) return std::unexpected(BackupError::invalid);

  // O_PATH: the location is examined before anything is read from it, so a
  // pipe in its place is never opened for reading.
  auto item = openNoLinks(location.path, O_PATH);
  if (!item) return std::unexpected(BackupError::destination);
  const auto status = statxOf(item->get());
  if (!status) return std::unexpected(BackupError::io);
  // A network or user-space volume could stall the walk or answer for
  // someone else's files; only local volumes are measured.
  if (auto local = isLocalVolume(item->get()); !local || !*local) {
    return std::unexpected(BackupError::destination);
  }
  // An application that is one file (an AppImage) is that file's size.
  if (location.singleFile && S_ISREG(status->stx_mode)) {
    if (budget < 1) return MetadataFootprint{.limited = true};
    return MetadataFootprint{.logicalBytes = static_cast<std::int64_t>(status->stx_size),
                             .files = 1};
  }
  if (!S_ISDIR(status->stx_mode)) return std::unexpected(BackupError::destination);
  const int folder = ::openat(item->get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return std::unexpected(BackupError::destination);
  FileDescriptor root(folder);

  Walk walk{.budget = budget,
            .deadline = clock() + timeBudget,
            .clock = clock,
            .seen = 0,
            .footprint = {}};
  if (auto walked = walk.folder(std::move(root), *status, 0); !walked) {
    return std::unexpected(walked.error());
  }
  return walk.footprint;
}

}  // namespace quarvel
