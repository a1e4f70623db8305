#include "QuarvelCacheCleanup/PythonInventory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/LocalVolume.h"
#include "QuarvelSystem/PathText.h"

// The bounded, shallow walk of the inventory's roots.

namespace quarvel {
namespace {

using Kind = PythonLocation::Kind;

// A folder's device and inode: the same folder reached through two roots
// (a bind mount, a second root naming it) is listed once.
using Identity = std::pair<std::uint64_t, std::uint64_t>;

Identity identityOf(const struct statx& status) {
  return {static_cast<std::uint64_t>(makedev(status.stx_dev_major, status.stx_dev_minor)),
          static_cast<std::uint64_t>(status.stx_ino)};
}

bool isBrewPython(std::string_view name) {
  return name == "python" || name.starts_with("python@");
}

// "python3." and a minor version; Debian's version-less "python3" holds
// only the packages every version shares.
bool isSystemPython(std::string_view name) {
  constexpr std::string_view prefix = "python3.";
  if (!name.starts_with(prefix) || name.size() == prefix.size()) return false;
  return std::ranges::all_of(name.substr(prefix.size()),
                             [](char c) { return c >= '0' && c <= '9'; });
}

// The "bin" folder beside a system root: /usr/lib → /usr/bin.
std::string interpretersFolder(const std::string& root) {
  const std::string trimmed = withoutTrailingSlashes(root);
  return trimmed.substr(0, trimmed.rfind('/') + 1) + "bin";
}

// A link's target when it fits in a path.
std::optional<std::string> linkTarget(int folder, const std::string& name) {
  std::array<char, 4097> target{};
  const ssize_t length = ::readlinkat(folder, name.c_str(), target.data(), 4096);
  if (length < 1 || length > 4095) return std::nullopt;
  return std::string(target.data(), static_cast<std::size_t>(length));
}

class InventoryScan {
 public:
  InventoryScan(PythonInventoryReport& report, int entryLimit,
                std::chrono::steady_clock::time_point deadline,
                const PythonInventoryEnvironment& environment)
      : report_(report), entryLimit_(entryLimit), deadline_(deadline), environment_(environment) {}

  // False once a limit stopped the whole scan.
  bool read(const PythonLocation& location) {
    if (exhausted() || clock() >= deadline_) return stop();
    auto root = openNoLinks(location.root, O_RDONLY | O_DIRECTORY);
    if (!root) {
      ++(root.error() == ENOENT ? report_.missing : report_.omissions);
      return true;
    }
    auto status = statxOf(root->get());
    const auto local = environment_.localVolume ? environment_.localVolume(root->get())
                                                : isLocalVolume(root->get());
    if (!status || !local || !*local) {
      ++report_.omissions;
      return true;
    }
    interpreters_.reset();
    links_.clear();
    bool stopped = false;
    for (const auto& name : names(root->get())) {
      if (exhausted() || clock() >= deadline_) {
        report_.limited = true;
        stopped = true;
        break;
      }
      // Hidden names were charged while listing; they are never examined.
      if (name.starts_with('.')) continue;
      examine(location, root->get(), *status, name);
    }
    // Aliases are judged once every folder of the root had its turn, as a
    // link may sort before the folder it names.
    if (!stopped) {
      for (const auto& name : links_) judgeAlias(location.root, root->get(), *status, name);
    }
    return true;
  }

 private:
  std::chrono::steady_clock::time_point clock() const { return environment_.clock(); }

  bool exhausted() const {
    return visited_ >= entryLimit_ ||
           report_.items.size() > static_cast<std::size_t>(PythonInventory::mostItemsBeforeStop);
  }

  bool stop() {
    report_.limited = true;
    return false;
  }

  // Every name of the folder but "." and "..", each charged to the entry
  // budget as it is read, sorted. A listing that reaches a limit leaves the
  // rest unread.
  std::vector<std::string> names(int folder) {
    std::vector<std::string> names;
    auto duplicate = FileDescriptor(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    if (!duplicate.valid()) {
      ++report_.omissions;
      return names;
    }
    auto stream = environment_.listing
                      ? DirectoryStream::open(std::move(duplicate), environment_.listing)
                      : DirectoryStream::open(std::move(duplicate));
    if (!stream) {
      ++report_.omissions;
      return names;
    }
    while (true) {
      if (exhausted() || clock() >= deadline_) {
        report_.limited = true;
        break;
      }
      auto entry = stream->next();
      if (!entry) {
        ++report_.omissions;
        break;
      }
      if (!*entry) break;
      ++visited_;
      names.emplace_back((*entry)->name);
    }
    std::ranges::sort(names);
    return names;
  }

  void examine(const PythonLocation& location, int root, const struct statx& rootStatus,
               const std::string& name) {
    const std::string child = withSlash(location.root) + name;
    switch (location.kind) {
      case Kind::brew:
        if (!isBrewPython(name)) return;
        examineFolder(root, rootStatus, name, child, false);
        return;
      case Kind::system:
        if (!isSystemPython(name) || !hasInterpreter(location.root, name)) return;
        examineFolder(root, rootStatus, name, child, false);
        return;
      case Kind::aliased: {
        auto entry = statxHeldAt(root, name);
        if (entry && S_ISLNK(entry->stx_mode)) {
          links_.push_back(name);
          return;
        }
        examineFolder(root, rootStatus, name, child, false);
        return;
      }
      case Kind::installation: examineFolder(root, rootStatus, name, child, false); return;
      case Kind::environment: examineFolder(root, rootStatus, name, child, true); return;
      case Kind::projects: examineProject(root, rootStatus, name, child); return;
    }
  }

  // Every root is on a local volume, where what the kernel holds of an entry
  // is its whole status; a mount point's file system is never asked.
  void examineFolder(int parent, const struct statx& rootStatus, const std::string& name,
                     const std::string& path, bool environment) {
    auto status = statxHeldAt(parent, name);
    if (!status) {
      ++report_.omissions;
      return;
    }
    admit(rootStatus, *status, path, environment);
  }

  // A folder on the root's mount, not a link, listed when not seen before.
  void admit(const struct statx& rootStatus, const struct statx& status, const std::string& path,
             bool environment) {
    if (!S_ISDIR(status.stx_mode) || crossesMount(rootStatus, status)) {
      ++report_.omissions;
      return;
    }
    if (seen_.insert(identityOf(status)).second) report_.items.push_back({path, environment});
  }

  void examineProject(int root, const struct statx& rootStatus, const std::string& name,
                      const std::string& path) {
    // Only a real folder is a project; a file or a link is passed over. The
    // mount is judged before opening, so an automount point stays unmounted.
    auto entry = statxHeldAt(root, name);
    if (!entry || !S_ISDIR(entry->stx_mode)) return;
    if (crossesMount(rootStatus, *entry)) {
      ++report_.omissions;
      return;
    }
    auto project = openDirectoryAt(root, name);
    if (!project) return;
    auto status = statxOf(project->get());
    if (!status || crossesMount(rootStatus, *status)) {
      ++report_.omissions;
      return;
    }
    for (const std::string environment : {".venv", "venv"}) {
      auto found = statxHeldAt(project->get(), environment);
      if (!found) continue;
      admit(rootStatus, *found, path + "/" + environment, true);
    }
  }

  // Whether `name` is a program in the bin folder beside the root. Only a
  // regular file counts: the folder is opened without links and its entry
  // is not followed.
  bool hasInterpreter(const std::string& root, const std::string& name) {
    if (!interpreters_)
      interpreters_ = openNoLinks(interpretersFolder(root), O_RDONLY | O_DIRECTORY);
    if (!*interpreters_) return false;
    auto program = statxAt((*interpreters_)->get(), name);
    return program && S_ISREG(program->stx_mode) && (program->stx_mode & 0111) != 0;
  }

  // A link of the root is an alias when it leads, through links that stay in
  // the root (each target one plain name, or the root's own path and one),
  // to a folder of the root that is already listed. Anything else is an
  // omission.
  void judgeAlias(const std::string& rootPath, int root, const struct statx& rootStatus,
                  std::string name) {
    const std::string inside = withSlash(withoutTrailingSlashes(rootPath));
    constexpr int mostHops = 8;
    for (int hop = 0; hop < mostHops; ++hop) {
      auto target = linkTarget(root, name);
      if (!target) break;
      if (target->starts_with(inside)) target->erase(0, inside.size());
      while (target->ends_with('/')) target->pop_back();
      if (target->empty() || target->find('/') != std::string::npos || *target == "." ||
          *target == ".." || target->starts_with('.')) {
        break;
      }
      auto status = statxHeldAt(root, *target);
      if (!status) break;
      if (S_ISLNK(status->stx_mode)) {
        name = std::move(*target);
        continue;
      }
      if (S_ISDIR(status->stx_mode) && !crossesMount(rootStatus, *status) &&
          seen_.contains(identityOf(*status))) {
        return;
      }
      break;
    }
    ++report_.omissions;
  }

  static std::string withSlash(const std::string& root) {
    return root.ends_with('/') ? root : root + "/";
  }

  PythonInventoryReport& report_;
  const int entryLimit_;
  const std::chrono::steady_clock::time_point deadline_;
  const PythonInventoryEnvironment& environment_;
  int visited_ = 0;
  std::set<Identity> seen_;
  // Per root: the bin folder of a system root, once opened, and the links of
  // an aliased root.
  std::optional<SystemResult<FileDescriptor>> interpreters_;
  std::vector<std::string> links_;
};

}  // namespace

PythonInventoryReport PythonInventory::scan(const std::vector<PythonLocation>& locations,
                                            int maximumEntries, double seconds,
                                            const PythonInventoryEnvironment& environment) {
  PythonInventoryReport report;
  const int entryLimit = std::clamp(maximumEntries, fewestEntries, mostEntries);
  seconds =
      std::isnan(seconds) ? shortestSeconds : std::clamp(seconds, shortestSeconds, longestSeconds);
  const auto deadline =
      environment.clock() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                std::chrono::duration<double>(seconds));
  InventoryScan scan(report, entryLimit, deadline, environment);
  for (const auto& location : locations) {
    if (!scan.read(location)) break;
  }
  std::ranges::sort(report.items, {}, &PythonInventoryItem::path);
  for (const auto& location : locations) report.locations.push_back(location.root);
  return report;
}

}  // namespace quarvel
