#include "QuarvelCacheCleanup/CacheCleanup.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <limits>

#include "QuarvelCacheCleanup/GradleCacheSafety.h"
#include "QuarvelSystem/DirectoryEntryStatus.h"
#include "QuarvelSystem/DirectoryStream.h"
#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/LocalVolume.h"
#include "QuarvelSystem/WalkMount.h"

namespace quarvel {
namespace {

constexpr int maxDepth = 32;
constexpr std::int64_t maxEntries = 100'000;
constexpr std::int64_t pathBytesLimit = 0x1400001;  // reached: over 20 MiB
constexpr std::int64_t bytesPerEntry = 128;
constexpr auto itemTime = std::chrono::seconds(10);
constexpr std::array<std::string_view, 3> pipItems{"http", "http-v2", "wheels"};

using Error = CacheCleanupError;

// One name of a listing with its first eight bytes as a number that sorts
// as they do: most names are told apart without a call to compare them.
struct ListedName {
  std::uint64_t head = 0;
  std::string_view text;

  explicit ListedName(std::string_view name) : text(name) {
    for (std::size_t i = 0; i < sizeof head; ++i) {
      head = (head << 8) | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0U);
    }
  }
  bool operator<(const ListedName& other) const {
    return head != other.head ? head < other.head : text < other.text;
  }
};

// The names of one folder, each followed by its NUL, in one buffer.
struct Listing {
  std::string names;
  std::vector<ListedName> entries;
};

struct Walk {
  const CacheCleanupEnvironment& environment;
  std::chrono::steady_clock::time_point deadline;
  uid_t user = ::geteuid();
  TrashReviewItem item;
  std::int64_t pathBytes = 0;
  // The path of the entry at hand relative to the item, one buffer for the
  // whole walk: a large cache is read without building a string per entry.
  std::string path;
  // One listing per level, reused from folder to folder. Sized once: the
  // names an outer level is working through must never move.
  std::vector<Listing> listings;

  bool late() const { return environment.clock() >= deadline; }

  // Counts and records the entry at `path`; false when a budget is spent.
  bool record(const struct statx& status) {
    item.fileCount += 1;
    pathBytes += static_cast<std::int64_t>(path.size()) + bytesPerEntry;
    if (item.fileCount > maxEntries || pathBytes >= pathBytesLimit) return false;
    // The walk meets paths in sorted order but where a name sorts below "/"
    // ("a-b" beside the folder "a"), so the end is nearly always the place.
    item.tree.emplace_hint(item.tree.end(), path, TrashTreeStamp::of(status));
    if (S_ISREG(status.stx_mode)) {
      const auto size = static_cast<std::int64_t>(status.stx_size);
      if (item.logicalBytes > std::numeric_limits<std::int64_t>::max() - size) return false;
      item.logicalBytes += size;
    }
    return true;
  }

  bool admitted(const struct statx& status) const {
    return status.stx_uid == user && (status.stx_mode & 022) == 0 &&
           !TrashTreeStamp::locked(status);
  }

  // Lists the folder at `descriptor` into `listing`, sorted by name.
  // Listing stops once it holds more names than the entry budget has room
  // for: the walk ends on that budget all the same.
  std::expected<void, Error> list(int descriptor, Listing& listing) const {
    listing.names.clear();
    listing.entries.clear();
    FileDescriptor duplicate(::fcntl(descriptor, F_DUPFD_CLOEXEC, 0));
    if (duplicate.get() < 0) return std::unexpected(Error::permissions);
    auto stream = DirectoryStream::open(std::move(duplicate));
    if (!stream) return std::unexpected(Error::permissions);
    const auto room =
        static_cast<std::size_t>(std::max<std::int64_t>(maxEntries - item.fileCount, 0));
    std::size_t count = 0;
    while (count <= room) {
      auto entry = stream->next();
      if (!entry) return std::unexpected(Error::changed);
      if (!*entry) break;
      listing.names += (*entry)->name;
      listing.names += '\0';
      ++count;
    }
    // The buffer has stopped growing: the names can be viewed in it now.
    listing.entries.reserve(count);
    for (std::size_t at = 0; listing.entries.size() < count;) {
      const std::string_view name(listing.names.data() + at);
      listing.entries.emplace_back(name);
      at += name.size() + 1;
    }
    std::sort(listing.entries.begin(), listing.entries.end());
    return {};
  }

  // The folder open at `descriptor`, whose relative path is in `path`. Its
  // entries are read in name order, which is the tree's own order.
  std::expected<void, Error> folder(int descriptor, int depth) {
    if (depth > maxDepth || late()) return std::unexpected(Error::budget);
    const auto status = statxOf(descriptor);
    if (!status) return std::unexpected(Error::changed);
    if (!admitted(*status) || !S_ISDIR(status->stx_mode)) {
      return std::unexpected(Error::permissions);
    }
    if (!record(*status)) return std::unexpected(Error::budget);

    Listing& listing = listings[static_cast<std::size_t>(depth)];
    if (auto listed = list(descriptor, listing); !listed) return listed;
    if (late()) return std::unexpected(Error::budget);
    const std::size_t folderLength = path.size();
    for (const ListedName& listed : listing.entries) {
      const std::string_view name = listed.text;
      path.resize(folderLength);
      if (folderLength != 0) path += '/';
      path += name;
      // The kernel's reading is the whole status on the local volume the
      // walk keeps to, and a mount point's file system is never asked.
      const auto child = statxEntry(descriptor, name);
      if (!child) return std::unexpected(Error::changed);
      // The one same-mount rule of every walk: another device, another
      // mount or a mount point are all off the item's volume.
      if (crossesMount(*status, *child)) return std::unexpected(Error::permissions);
      if (S_ISDIR(child->stx_mode)) {
        auto opened = openAt(descriptor, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (!opened) return std::unexpected(Error::changed);
        const auto openedStatus = statxOf(opened->get());
        if (!openedStatus || TrashTreeStamp::of(*openedStatus) != TrashTreeStamp::of(*child) ||
            crossesMount(*status, *openedStatus)) {
          return std::unexpected(Error::changed);
        }
        if (auto walked = folder(opened->get(), depth + 1); !walked) return walked;
      } else {
        if (!admitted(*child) || !S_ISREG(child->stx_mode) || child->stx_nlink != 1) {
          return std::unexpected(Error::permissions);
        }
        if (!record(*child)) return std::unexpected(Error::budget);
      }
      if (late()) return std::unexpected(Error::budget);
    }
    path.resize(folderLength);
    const auto after = statxOf(descriptor);
    if (!after || TrashTreeStamp::of(*after) != TrashTreeStamp::of(*status)) {
      return std::unexpected(Error::changed);
    }
    return {};
  }
};

std::string identityText(const FileIdentity& identity) {
  return std::to_string(identity.device) + ":" + std::to_string(identity.inode);
}

std::string parentPath(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string CacheCleanup::itemsFolder(const StorageAreaRow& row, CacheProvider provider,
                                      const CacheCleanupPolicy& policy) {
  if (provider == CacheProvider::pip && row.path == policy.pipCache) return row.path;
  return parentPath(row.path);
}

std::expected<TrashReviewItem, CacheCleanupError> CacheCleanup::snapshot(
    const std::string& parent, std::string_view name, const CacheCleanupEnvironment& environment) {
  if (name.empty() || name.front() == '.' || name.find('/') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos) {
    return std::unexpected(Error::protected_);
  }
  auto folder = openNoLinks(parent, O_RDONLY | O_DIRECTORY);
  if (!folder) return std::unexpected(Error::permissions);
  const auto mount = WalkMount::of(folder->get());
  if (!mount) return std::unexpected(Error::permissions);
  const auto before = mount->entry(folder->get(), name);
  if (!before || mount->crosses(*before) || !S_ISDIR(before->stx_mode)) {
    return std::unexpected(Error::permissions);
  }
  auto opened = openAt(folder->get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (!opened) return std::unexpected(Error::permissions);
  const auto openedStatus = statxOf(opened->get());
  if (!openedStatus || TrashTreeStamp::of(*openedStatus) != TrashTreeStamp::of(*before)) {
    return std::unexpected(Error::changed);
  }
  const auto local = environment.localVolume ? environment.localVolume(opened->get())
                                             : isLocalVolume(opened->get());
  if (!local || !*local) return std::unexpected(Error::changed);

  Walk walk{environment, environment.clock() + itemTime, ::geteuid(), {}, 0, {}, {}};
  walk.item.name = std::string(name);
  walk.item.isDirectory = true;
  walk.listings.resize(maxDepth + 1);
  if (auto walked = walk.folder(opened->get(), 0); !walked) {
    return std::unexpected(walked.error());
  }
  const auto after = mount->entry(folder->get(), name);
  if (!after || TrashTreeStamp::of(*after) != TrashTreeStamp::of(*openedStatus)) {
    return std::unexpected(Error::changed);
  }
  return std::move(walk.item);
}

std::expected<CacheCleanupPlan, CacheCleanupError> CacheCleanup::prepare(
    const StorageAreaRow& row, StorageAreaKind kind, const CacheCleanupPolicy& policy,
    const CacheActivityCheck& activity, const CacheCleanupEnvironment& environment) {
  const auto provider = policy.provider(row, kind);
  if (!provider) return std::unexpected(provider.error());
  if (row.state != StorageReadState::complete && row.state != StorageReadState::partial) {
    return std::unexpected(Error::incomplete);
  }
  if (!row.observedIdentity) return std::unexpected(Error::incomplete);

  int protectedForeignReferences = 0;
  const std::vector<std::string> paths{row.path};
  const auto inUseCheck = [&]() -> std::expected<void, Error> {
    if (activity) return activity(*provider, paths);
    if (policy.isDemo) return {};
    const auto coverage = environment.inspect(*provider, paths);
    if (!coverage) return std::unexpected(coverage.error().reason);
    protectedForeignReferences =
        std::max(protectedForeignReferences, coverage->protectedForeignReferences);
    return {};
  };
  if (auto checked = inUseCheck(); !checked) return std::unexpected(checked.error());

  const auto rowIdentity = policy.validate(row.path);
  if (!rowIdentity) return std::unexpected(rowIdentity.error());
  if (*row.observedIdentity != identityText(*rowIdentity)) return std::unexpected(Error::changed);

  CacheCleanupPlan plan;
  plan.row = row;
  plan.provider = *provider;
  plan.policy = policy;
  std::vector<std::string> candidates;
  plan.root = itemsFolder(row, *provider, policy);
  const bool pipFolder = plan.root == row.path;
  if (pipFolder) {
    const auto rootIdentity = policy.validate(plan.root);
    if (!rootIdentity) return std::unexpected(rootIdentity.error());
    plan.rootIdentity = *rootIdentity;
    auto folder = openNoLinks(plan.root, O_RDONLY | O_DIRECTORY);
    if (!folder) return std::unexpected(Error::permissions);
    // Read as the item walk reads them: a mount point is never asked.
    const auto mount = WalkMount::of(folder->get());
    if (!mount) return std::unexpected(Error::permissions);
    for (const auto name : pipItems) {
      const auto status = mount->entry(folder->get(), name);
      if (!status) {
        if (status.error() == ENOENT) continue;
        return std::unexpected(Error::permissions);
      }
      if (!S_ISDIR(status->stx_mode)) return std::unexpected(Error::protected_);
      candidates.emplace_back(name);
    }
  } else {
    const auto rootIdentity = policy.validate(plan.root);
    if (!rootIdentity) return std::unexpected(rootIdentity.error());
    plan.rootIdentity = *rootIdentity;
    candidates.push_back(row.path.substr(row.path.rfind('/') + 1));
  }
  if (candidates.empty()) return std::unexpected(Error::nothingToClean);

  CacheCleanupEnvironment walkEnvironment = environment;
  if (!walkEnvironment.localVolume) walkEnvironment.localVolume = policy.localVolume;
  for (const auto& name : candidates) {
    auto item = snapshot(plan.root, name, walkEnvironment);
    if (!item) return std::unexpected(item.error());
    if (*provider == CacheProvider::java) {
      if (auto admitted = GradleCacheSafety::validate(*item, row.path); !admitted) {
        return std::unexpected(admitted.error());
      }
    }
    plan.items.push_back(std::move(*item));
  }
  if (!pipFolder) {
    const auto found = plan.items.front().tree.find("");
    if (found == plan.items.front().tree.end() || found->second.identity != *rowIdentity) {
      return std::unexpected(Error::changed);
    }
  }

  const auto rootAgain = policy.validate(plan.root);
  if (!rootAgain) return std::unexpected(rootAgain.error());
  if (*rootAgain != plan.rootIdentity) return std::unexpected(Error::changed);
  const auto rowAgain = policy.validate(row.path);
  if (!rowAgain) return std::unexpected(rowAgain.error());
  if (*rowAgain != *rowIdentity) return std::unexpected(Error::changed);

  if (auto checked = inUseCheck(); !checked) return std::unexpected(checked.error());
  plan.id = Uuid::unique();
  plan.protectedForeignReferences = protectedForeignReferences;
  return plan;
}

}  // namespace quarvel
