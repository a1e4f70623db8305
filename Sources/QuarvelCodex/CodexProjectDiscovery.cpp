/*
 * Finds project folders below a list of starting folders and reports them by latest file change,
 * within limits on entries, depth, projects and time. One DiscoveryWalk serves the whole scan, so
 * counters, limits and the set of seen folders span all starts. Each start is expanded to its case
 * spellings, opened without links and passed to examine, which records a project when it sees a
 * marker and then calls list; list calls examine again for each subfolder it enters. finish moves
 * the report out, so it must come last.
 */
#include "QuarvelCodex/CodexProjectDiscovery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "QuarvelCodex/CodexInventory.h"
#include "QuarvelCodex/CodexProjectCleanup.h"
#include "QuarvelCore/CanonicalTextOrder.h"
#include "QuarvelSystem/DirectoryStream.h"
#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/LocalVolume.h"
#include "QuarvelSystem/PathText.h"
#include "QuarvelTrash/TrashTreeStamp.h"

namespace quarvel {
namespace {

using Clock = std::chrono::steady_clock;

// NaN, zero and negative seconds give an empty budget, so the deadline has passed by the first
// mustStop.
Clock::duration budget(double seconds) {
  if (std::isnan(seconds) || seconds <= 0) return Clock::duration::zero();
  // Anything past a century is no budget at all; the cast must not overflow.
  const double capped = std::min(seconds, 3.2e9);
  // On a nanosecond clock the cap is 3.2e18 ticks, below the 9.2e18 a signed 64-bit count holds,
  // which leaves room for adding the current time.
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(capped));
}

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::ranges::find(names, name) != names.end();
}

// Folds ASCII letters only: "Code" matches "code", but names that differ in the case of an
// accented letter do not match.
bool sameIgnoringCase(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return a.size() == b.size() &&
         std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

// A parent folder's listing is read at most this far when looking for other
// spellings of a starting folder.
constexpr std::size_t mostSpellingNames = 10'000;

// A time of zero or before 1970 is treated as unknown.
std::optional<std::int64_t> positive(std::int64_t seconds) {
  if (seconds > 0) return seconds;
  return std::nullopt;
}

// The state one scan shares across its starting folders.
class DiscoveryWalk {
 public:
  // The time budget starts here, so looking up spellings uses it too. Members are initialized in
  // declaration order, and `deadline_` reads the clock through `settings_`, so `settings_` must
  // stay declared before it. The cancellation and settings are held by reference and must outlive
  // the walk.
  DiscoveryWalk(const CodexInventoryCancellation& cancellation, std::int64_t maximumEntries,
                std::int64_t maximumDepth, std::int64_t maximumProjects, double seconds,
                const CodexDiscoverySettings& settings)
      : cancellation_(cancellation),
        maximumEntries_(maximumEntries),
        maximumDepth_(maximumDepth),
        maximumProjects_(maximumProjects),
        settings_(settings),
        user_(::geteuid()),
        deadline_(settings.clock() + budget(seconds)) {}

  // Checked before each starting folder, on entering each folder and before
  // each entry: true when the walk must stop here.
  bool mustStop() {
    // Reaching the entry limit counts as truncated even if no entry was left, because the check
    // comes before the next read.
    if (cancellation_.isCancelled() || report_.visited >= maximumEntries_ ||
        settings_.clock() >= deadline_) {
      truncated_ = true;
      return true;
    }
    return false;
  }

  void start(const CodexProjectLocation& location) {
    const std::string path = location.root.starts_with('/') && location.root.size() > 1
                                 ? withoutTrailingSlashes(location.root)
                                 : location.root;
    if (!location.root.starts_with('/')) {
      ++report_.skipped;
      return;
    }
    const auto pieces = pathPieces(path);
    const bool isSystemHome =
        settings_.systemHome && std::ranges::equal(pieces, pathPieces(*settings_.systemHome));
    // Comparing pieces makes doubled or trailing slashes irrelevant. "/" has no pieces and is
    // refused here, as is a path with a zero byte, which a system call would read as ending early.
    if (pieces.empty() || isSystemHome || std::ranges::find(pieces, "..") != pieces.end() ||
        path.find('\0') != std::string::npos) {
      ++report_.skipped;
      return;
    }
    auto folder = openNoLinks(path, O_RDONLY | O_DIRECTORY);
    if (!folder) {
      // A missing location is counted apart because, unlike a skipped one, it does not make the
      // report partial.
      if (folder.error() == ENOENT) {
        ++report_.missingLocations;
      } else {
        ++report_.skipped;
      }
      return;
    }
    // examine relies on the status the kernel already holds, which is complete only on a local
    // volume. If the check itself fails, the folder is skipped as well.
    const auto local = isLocalVolume(folder->get());
    if (!local || !*local) {
      ++report_.skipped;
      return;
    }
    // A failed status is passed on, and examine counts it as skipped. The start has depth 0 and no
    // enclosing project.
    const auto status = statxOf(folder->get(), STATX_BTIME);
    examine(folder->get(), status, path, location.codexManaged, 0, std::nullopt);
  }

  // The starting folder in every case spelling its parent holds, the given
  // one first: a case-sensitive home may keep its code in "projects". When
  // the parent cannot be listed or holds none, the given path alone, so that
  // a missing folder is counted as before.
  std::vector<CodexProjectLocation> spellings(const CodexProjectLocation& location) {
    const std::string path = withoutTrailingSlashes(location.root);
    const auto slash = path.rfind('/');
    // A relative path or one without a last name goes back unchanged, and start decides what to do
    // with it.
    if (!location.root.starts_with('/') || slash == std::string::npos || slash + 1 >= path.size()) {
      return {location};
    }
    const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = path.substr(slash + 1);
    std::vector<CodexProjectLocation> found;
    bool exact = false;
    for (const std::string& other : parentNames(parent)) {
      if (!sameIgnoringCase(other, name)) continue;
      if (other == name) {
        exact = true;
      } else {
        found.push_back({(slash == 0 ? "" : parent) + "/" + other, location.codexManaged});
      }
    }
    // Asked for "projects", a parent holding "Projects" and "projects" gives the requested path
    // first, then "Projects". A parent holding only "Projects" gives that alone, so the requested
    // path is not counted as missing.
    if (exact || found.empty()) found.insert(found.begin(), location);
    return found;
  }

  // "Code" and "code" name each other's spellings: a path is started once.
  bool firstStart(const std::string& root) { return started_.insert(root).second; }

  // Projects with no dated file sort last, since their time reads as the smallest integer, and
  // equal times are ordered by path. The locations reported are those requested, not the spellings
  // tried.
  CodexDiscoveryReport finish(const std::vector<CodexProjectLocation>& locations) {
    auto& projects = report_.projects;
    std::ranges::stable_sort(projects, [](const auto& a, const auto& b) {
      const auto left = a.latestObservedModification.value_or(INT64_MIN);
      const auto right = b.latestObservedModification.value_or(INT64_MIN);
      if (left != right) return left > right;
      return CanonicalTextOrder::less(a.root, b.root);
    });
    report_.partial = truncated_ || report_.skipped > 0;
    report_.cancelled = cancellation_.isCancelled();
    for (const auto& location : locations) report_.locations.push_back(location.root);
    return std::move(report_);
  }

 private:
  bool isOwn(const struct statx& status) const { return status.stx_uid == user_; }

  // `status` is the folder's, read right after it was opened.
  void examine(int folder, const SystemResult<struct statx>& status, const std::string& path,
               bool codexManaged, std::int64_t depth, std::optional<std::size_t> enclosing) {
    if (mustStop()) return;
    if (!status || !isOwn(*status)) {
      ++report_.skipped;
      return;
    }
    // "Code" and "code" may be one folder; a folder is examined once.
    const FileIdentity identity = FileIdentity::of(*status);
    // The folder is marked before it is listed, so reaching it again by another path returns
    // quietly and is not counted as skipped.
    if (!seen_.insert({identity.device, identity.inode}).second) return;

    // Every location is on a local volume, where what the kernel holds of an
    // entry is its whole status; something mounted in the folder is never
    // asked, and counts as none of its markers.
    const auto git = statxHeldAt(folder, gitMarker());
    // A regular file counts as well as a folder, because Git keeps a file there in linked
    // worktrees and submodules.
    const bool gitDetected = git && !crossesMount(*status, *git) &&
                             (S_ISDIR(git->stx_mode) || S_ISREG(git->stx_mode)) && isOwn(*git);
    const bool manifest = std::ranges::any_of(CodexProjectDiscovery::manifests, [&](auto name) {
      const auto found = statxHeldAt(folder, name);
      return found && !crossesMount(*status, *found) && S_ISREG(found->stx_mode);
    });
    if (manifest || gitDetected) {
      if (!recorded_.contains(path)) {
        // With a limit of 50, the 51st project is left out along with everything below it. The
        // walk still goes on in other folders, since mustStop does not look at this limit.
        if (static_cast<std::int64_t>(report_.projects.size()) >= maximumProjects_) {
          truncated_ = true;
          return;
        }
        recorded_.insert(path);
        report_.projects.push_back(project(folder, *status, path, codexManaged, gitDetected));
        // An index stays valid when the vector grows during the recursion, where a pointer would
        // not. From here down files date this project and not the outer one: with projects at "/p"
        // and "/p/lib", a file in "/p/lib" dates only the latter.
        enclosing = report_.projects.size() - 1;
      }
    }

    if (!list(folder, *status, path, codexManaged, depth, enclosing)) return;

    // A folder that changed while it was listed may have hidden entries.
    const auto after = TrashTreeStamp::ofOpen(folder);
    if (!after || *after != TrashTreeStamp::of(*status)) ++report_.skipped;
  }

  static std::string_view gitMarker() { return CodexProjectDiscovery::gitMarker; }

  CodexDiscoveredProject project(int folder, const struct statx& status, const std::string& path,
                                 bool codexManaged, bool gitDetected) const {
    CodexDiscoveredProject found;
    found.root = path;
    // The mask bit tells whether the filesystem supplied a birth time; without it the field has no
    // meaning.
    if (status.stx_mask & STATX_BTIME) found.created = positive(status.stx_btime.tv_sec);
    found.accessed = positive(status.stx_atime.tv_sec);
    for (const std::string_view name : CodexProjectDiscovery::generatedFolders) {
      const auto generated = statxHeldAt(folder, name);
      if (generated && !crossesMount(status, *generated) && S_ISDIR(generated->stx_mode)) {
        found.generatedFolders.emplace_back(name);
      }
    }
    // Why the check refuses does not matter here.
    found.isProtected = codexManaged || !CodexProjectCleanup::structuralRootIdentity(
                                            path, settings_.protectedRoots);
    found.gitDetected = gitDetected;
    return found;
  }

  // False when the folder could not be listed at all.
  bool list(int folder, const struct statx& status, const std::string& path, bool codexManaged,
            std::int64_t depth, std::optional<std::size_t> enclosing) {
    // The stream takes over the descriptor it is given, while `folder` is still needed for lookups
    // by name and for the stamp taken after listing. Both copies share one read position, so
    // `folder` must not be listed separately meanwhile.
    const int second = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (second < 0) {
      ++report_.skipped;
      return false;
    }
    auto stream = DirectoryStream::open(FileDescriptor(second), status);
    if (!stream) {
      ++report_.skipped;
      return false;
    }
    while (true) {
      if (mustStop()) return true;
      auto entry = stream->next();
      // A read error partway still returns true, because entries already seen may have been
      // recorded; false is for a folder that could not be listed at all.
      if (!entry) {
        ++report_.skipped;
        return true;
      }
      if (!*entry) return true;
      const std::string_view name = (*entry)->name;
      // Counted before the name filter, so hidden and never-entered names use up the entry limit
      // too.
      ++report_.visited;
      if (settings_.entryRead) settings_.entryRead(path, name);
      // Leaving these out is intended, so they are not counted as skipped and do not make the
      // report partial.
      if (name.starts_with('.') || listed(CodexProjectDiscovery::neverEntered, name)) continue;
      const auto entryStatus = statxHeldAt(folder, name);
      if (!entryStatus || crossesMount(status, *entryStatus) || !isOwn(*entryStatus)) {
        ++report_.skipped;
        continue;
      }
      if (S_ISREG(entryStatus->stx_mode)) {
        // Files in subfolders that are not projects themselves date the enclosing project too.
        // Outside any project, a file's time is ignored.
        if (enclosing && entryStatus->stx_mtime.tv_sec > 0) {
          auto& latest = report_.projects[*enclosing].latestObservedModification;
          latest = std::max<std::int64_t>(latest.value_or(0), entryStatus->stx_mtime.tv_sec);
        }
        continue;
      }
      if (!S_ISDIR(entryStatus->stx_mode)) {
        ++report_.skipped;  // a link, socket, device or pipe
        continue;
      }
      // With a limit of 2, the start is depth 0 and folders at depths 1 and 2 are examined; files
      // at depth 2 still count, but folders found there are not entered.
      if (depth >= maximumDepth_) {
        truncated_ = true;
        continue;
      }
      const std::string childName(name);
      auto child = openDirectoryAt(folder, childName);
      if (!child) {
        ++report_.skipped;
        continue;
      }
      const auto childStatus = statxOf(child->get(), STATX_BTIME);
      // The name may have come to mean another folder between the lookup and the open, so the
      // opened folder must be the one that passed the checks above.
      if (!childStatus || FileIdentity::of(*childStatus) != FileIdentity::of(*entryStatus) ||
          crossesMount(status, *childStatus)) {
        ++report_.skipped;
        continue;
      }
      const std::string childPath = (path == "/" ? "" : path) + "/" + childName;
      // Each level keeps its descriptors open until its subfolders are done, so the depth limit
      // also bounds how many are open at once.
      examine(child->get(), childStatus, childPath, codexManaged, depth + 1, enclosing);
    }
  }

  const CodexInventoryCancellation& cancellation_;
  const std::int64_t maximumEntries_;
  const std::int64_t maximumDepth_;
  const std::int64_t maximumProjects_;
  const CodexDiscoverySettings& settings_;
  const uid_t user_;
  const Clock::time_point deadline_;
  CodexDiscoveryReport report_;
  bool truncated_ = false;
  // The names of a parent folder, sorted, listed once per scan; none when it
  // cannot be opened without links.
  const std::vector<std::string>& parentNames(const std::string& parent) {
    // The empty list is stored before the parent is opened, so a parent that fails is not tried
    // again. References into a map stay valid when other parents are added later.
    auto [place, added] = parentNames_.try_emplace(parent);
    if (!added) return place->second;
    auto folder = openNoLinks(parent, O_RDONLY | O_DIRECTORY);
    if (!folder) return place->second;
    auto stream = DirectoryStream::open(std::move(*folder));
    if (!stream) return place->second;
    // A read error ends the listing with the names gathered so far. These reads do not count
    // towards the entry limit.
    while (place->second.size() < mostSpellingNames) {
      auto entry = stream->next();
      if (!entry || !*entry) break;
      place->second.emplace_back((*entry)->name);
    }
    std::ranges::sort(place->second);
    return place->second;
  }

  std::set<std::pair<std::uint64_t, std::uint64_t>> seen_;
  std::set<std::string> recorded_;
  std::map<std::string, std::vector<std::string>> parentNames_;
  std::set<std::string> started_;
};

}  // namespace

// Codex folders come first, and that order matters: a folder reachable from two starts is examined
// once, so the first start decides whether it counts as Codex-managed. Without a Codex home, only
// the home's code folders are listed.
std::vector<CodexProjectLocation> CodexProjectDiscovery::locations(const std::string& home,
                                                                   const Environment& environment) {
  std::vector<CodexProjectLocation> found;
  if (const auto codex = CodexInventory::defaultRoot(home, environment)) {
    const std::string base = withoutTrailingSlashes(*codex);
    for (const std::string_view name : codexFolders) {
      found.push_back({(base == "/" ? "" : base) + "/" + std::string(name), true});
    }
  }
  const std::string base = withoutTrailingSlashes(home);
  for (const std::string_view name : homeCodeFolders) {
    found.push_back({(base == "/" ? "" : base) + "/" + std::string(name), false});
  }
  return found;
}

CodexDiscoveryReport CodexProjectDiscovery::scan(const std::vector<CodexProjectLocation>& locations,
                                                 const CodexInventoryCancellation& cancellation,
                                                 std::int64_t maximumEntries,
                                                 std::int64_t maximumDepth,
                                                 std::int64_t maximumProjects, double seconds,
                                                 const CodexDiscoverySettings& settings) {
  DiscoveryWalk walk(cancellation, maximumEntries, maximumDepth, maximumProjects, seconds,
                     settings);
  for (const auto& location : locations) {
    // Each real folder is walked once, whichever spellings reach it.
    for (const auto& spelling : walk.spellings(location)) {
      // This leaves only the spellings of one location; the next location asks mustStop again
      // before any start.
      if (walk.mustStop()) break;
      if (walk.firstStart(spelling.root)) walk.start(spelling);
    }
  }
  return walk.finish(locations);
}

}  // namespace quarvel
