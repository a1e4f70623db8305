/*
 * Moves one installed application to the Trash in two stages, and tells which processes run it.
 * The prepare step takes a snapshot of the item on disk, compares it with the inventory record and
 * stores both in a plan; execute passes that plan to ScopedTrashCapture with callbacks that
 * validate the root, take the snapshot again and ask once more whether the application runs.
 * Bundles are walked here, while desktop entries and AppImages use the Trash engine's single-file
 * snapshot. Snapshots key their tree by path relative to the item, with "" for the item itself. A
 * plan must come from prepare, because only that step compares the record's identifier, version
 * and identity.
 */
#include "QuarvelApplications/ApplicationRemoval.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

#include "QuarvelApplications/BundleProperties.h"
#include "QuarvelApplications/DesktopEntry.h"
#include "QuarvelApplications/InventoryText.h"
#include "QuarvelSystem/SmallFileRead.h"
#include "QuarvelTrash/ScopedTrashCapture.h"
#include "QuarvelTrash/TrashDemoEngine.h"
#include "QuarvelTrash/TrashTreeStamp.h"
#include "QuarvelStorageAreas/RunningApplications.h"
#include "QuarvelSystem/DirectoryStream.h"
#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/PathText.h"
#include "QuarvelSystem/OpenFileReader.h"

namespace quarvel {
namespace {

using Failure = ApplicationRemovalFailure;
using Error = ApplicationRemovalError;

// Only the name is lowered here, so the policy's ending must itself be in lower case for anything
// to match. The two tests below follow the same rule.
bool isBundleName(std::string_view name) {
  return asciiLowered(name).ends_with(ApplicationRemovalPolicy::bundleEnding);
}
bool isDesktopEntryName(std::string_view name) {
  return asciiLowered(name).ends_with(ApplicationRemovalPolicy::desktopEntryEnding);
}
bool isAppImageName(std::string_view name) {
  return asciiLowered(name).ends_with(ApplicationRemovalPolicy::appImageEnding);
}

// Without a slash the whole text is the component; after a trailing slash the result is empty,
// which snapshot refuses as a name.
std::string lastComponent(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string baseName(std::string_view path) {
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// True only strictly below the folder: for "/a/Tool.app" it accepts "/a/Tool.app/bin" but neither
// "/a/Tool.app" itself nor "/a/Tool.application". The slash test rules out the last one, and
// callers test equality separately.
bool inside(std::string_view path, const std::string& folder) {
  return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

// The walk of one bundle, by descriptors relative to their parent.
class BundleWalk {
 public:
  // The deadline is fixed here, so the time budget covers the whole recursion and not each folder.
  // The limits are held by reference and must outlive the walk.
  BundleWalk(std::uint64_t device, const ApplicationSnapshotLimits& limits)
      : device_(device), limits_(limits), deadline_(limits.clock() + limits.time) {}

  // Records the folder itself, then each entry through entryAt, which calls back here for
  // subfolders. The bundle has depth 0, so a depth limit of 3 admits folders at depth 3 and
  // refuses those at 4. The first failure ends the whole walk.
  std::expected<void, Failure> walk(int folder, const std::string& relative, int depth) {
    if (depth > limits_.depth || pastDeadline()) return std::unexpected(TrashSafetyError::budget);
    auto status = statxOf(folder);
    if (!status) return std::unexpected(Error::unreadable);
    // The mask 022 picks the write bits of group and others: mode 0755 leaves 0 and passes, 0775
    // leaves 020 and is refused.
    if (!owned(*status) || (status->stx_mode & 022) != 0) {
      return std::unexpected(Error::permissions);
    }
    // Counting comes before storing, so the tree cannot grow past the budget.
    if (auto counted = count(relative.size()); !counted) return counted;
    const TrashTreeStamp stamp = TrashTreeStamp::of(*status);
    item_.tree[relative] = stamp;

    // The listing takes over the descriptor it is given, so it gets a duplicate; `folder` stays
    // open for the entry lookups and for the second stamp after the loop.
    FileDescriptor copy(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    if (copy.get() < 0) return std::unexpected(Error::unreadable);
    auto listing = DirectoryStream::open(std::move(copy));
    if (!listing) return std::unexpected(Error::unreadable);
    if (pastDeadline()) return std::unexpected(TrashSafetyError::budget);
    while (true) {
      auto entry = listing->next();
      // A failed read differs from the end of the listing, which is an empty entry. Treating a
      // failure as the end would pass off a partial tree as complete.
      if (!entry) return std::unexpected(Error::unreadable);
      if (!*entry) break;
      const std::string name((*entry)->name);
      // Entries of the bundle itself get no leading slash, giving keys such as
      // "Contents/Info.plist", the form in which verifyBundle looks one up.
      const std::string path = relative.empty() ? name : relative + "/" + name;
      if (auto recorded = entryAt(folder, name, path, *status, depth); !recorded) return recorded;
      if (pastDeadline()) return std::unexpected(TrashSafetyError::budget);
    }
    // Nothing was added, removed or touched in the folder meanwhile.
    auto again = TrashTreeStamp::ofOpen(folder);
    if (!again || *again != stamp) return std::unexpected(Error::changed);
    return {};
  }

  // Moves the collected item out, so call it once and only after a successful walk. The count
  // includes folders, links and the bundle itself: a bundle holding just Contents/Info.plist
  // counts 3, while the bytes come from regular files alone.
  TrashReviewItem finish(std::string name) {
    item_.name = std::move(name);
    item_.fileCount = entries_;
    item_.logicalBytes = bytes_;
    item_.isDirectory = true;
    return std::move(item_);
  }

 private:
  // Sorts one entry by its type. Folders are checked for owner and mode once walk has them open;
  // files and links are checked and recorded here.
  std::expected<void, Failure> entryAt(int folder, const std::string& name, const std::string& path,
                                       const struct statx& parent, int depth) {
    // The bundle is on a local volume, where what the kernel holds of an
    // entry is its whole status; a mount point's file system is never asked.
    auto status = statxHeldAt(folder, name);
    if (!status) return std::unexpected(Error::unreadable);
    // A mount inside the bundle, a file bind-mounted over one of its files
    // as much as a folder, never travels with it.
    if (crossesMount(parent, *status)) return std::unexpected(Error::permissions);
    const mode_t mode = status->stx_mode;
    if (S_ISDIR(mode)) {
      auto child = openDirectoryAt(folder, name);
      if (!child) return std::unexpected(Error::unreadable);
      // The folder opened must be the one just read, not one swapped in.
      auto opened = statxOf(child->get());
      if (!opened || FileIdentity::of(*opened) != FileIdentity::of(*status)) {
        return std::unexpected(Error::changed);
      }
      // The child's descriptor stays open until the recursion returns, so the depth limit also
      // bounds how many folders are open at once.
      return walk(child->get(), path, depth + 1);
    }
    if (S_ISREG(mode)) {
      // A link count above 1 means that the same file has another name, perhaps outside the
      // bundle, so moving the bundle would not move the file as a whole.
      if (!owned(*status) || (mode & 022) != 0 || status->stx_nlink != 1) {
        return std::unexpected(Error::permissions);
      }
      if (auto counted = count(path.size()); !counted) return counted;
      const TrashTreeStamp stamp = TrashTreeStamp::of(*status);
      item_.tree[path] = stamp;
      // The sum is tested by subtraction, so the test itself cannot overflow: with 10 bytes left
      // below the maximum, a file of 10 passes and one of 11 is refused. Negative sizes must be
      // ruled out first for the subtraction to hold.
      if (stamp.bytes < 0 || bytes_ > std::numeric_limits<std::int64_t>::max() - stamp.bytes) {
        return std::unexpected(TrashSafetyError::budget);
      }
      bytes_ += stamp.bytes;
      return {};
    }
    if (S_ISLNK(mode)) {
      std::array<char, 4096> buffer{};
      const ssize_t length = ::readlinkat(folder, name.c_str(), buffer.data(), buffer.size());
      // readlinkat adds no terminator and cuts a long target silently. A full buffer of 4096 may
      // therefore be a cut target and is refused, as are errors (-1) and empty targets.
      if (length < 1 || length > 4095) return std::unexpected(Error::unreadable);
      // The write bits are not tested as for files, because Linux reports links with mode 0777 and
      // does not use those bits.
      if (!owned(*status)) return std::unexpected(Error::permissions);
      std::string target(buffer.data(), static_cast<std::size_t>(length));
      // The target's text is stored as well, so it is charged to the budget along with the path.
      if (auto counted = count(path.size() + target.size()); !counted) return counted;
      TrashTreeStamp stamp = TrashTreeStamp::of(*status);
      // The link is recorded by its text and not followed, so whatever it points at is neither
      // walked nor counted in the bytes.
      stamp.symbolicLinkTarget = std::move(target);
      item_.tree[path] = std::move(stamp);
      return {};
    }
    // Sockets, pipes and device nodes end here and refuse the whole bundle.
    return std::unexpected(Error::protected_);
  }

  // The user's, on the bundle's device, neither immutable nor append-only.
  bool owned(const struct statx& status) const {
    return status.stx_uid == ::geteuid() && FileIdentity::of(status).device == device_ &&
           !TrashTreeStamp::locked(status);
  }

  // Each entry costs its text plus a flat 128, so a path of 20 bytes takes 148. The entry limit
  // may be reached exactly, while the path budget must stay below its limit.
  std::expected<void, Failure> count(std::size_t pathBytes) {
    ++entries_;
    pathBudget_ += static_cast<std::int64_t>(pathBytes) + 128;
    if (entries_ > limits_.entries || pathBudget_ >= limits_.pathBytes) {
      return std::unexpected(TrashSafetyError::budget);
    }
    return {};
  }

  bool pastDeadline() const { return limits_.clock() >= deadline_; }

  std::uint64_t device_;
  const ApplicationSnapshotLimits& limits_;
  std::chrono::steady_clock::time_point deadline_;
  // Filled in place across the recursion; after a failed walk it holds only part of the tree and
  // must not be used.
  TrashReviewItem item_;
  std::int64_t entries_ = 0;
  std::int64_t pathBudget_ = 0;
  std::int64_t bytes_ = 0;
};

// A file refusal of the Trash review, in this area's terms.
Failure fileFailure(const TrashReviewFailure& failure) {
  using Reason = TrashReviewFailure::Reason;
  // Several reasons share one answer: ownership, locks and extra hard links are all permission
  // failures here, and each limit, a size overflow included, becomes a budget failure.
  switch (failure.reason) {
    case Reason::changed: return Error::changed;
    case Reason::ownership:
    case Reason::sharedWrite:
    case Reason::locked:
    case Reason::hardLink:
    case Reason::volume:
    case Reason::permissions: return Error::permissions;
    case Reason::symlink:
    case Reason::unreadable: return Error::unreadable;
    case Reason::entryLimit:
    case Reason::depthLimit:
    case Reason::timeLimit:
    case Reason::metadataLimit:
    case Reason::sizeOverflow: return TrashSafetyError::budget;
    case Reason::scope:
    case Reason::hidden:
    case Reason::package:
    case Reason::specialFile: return Error::protected_;
  }
  // A reason without a case above still comes back as a refusal.
  return Error::protected_;
}

// The program a desktop entry launches, read again from the entry.
struct LaunchedProgram {
  std::optional<std::string> program;
  std::optional<std::string> tryExec;
  // When set, scanRunning also counts the browser that hosts the web app as this entry running.
  bool webApp = false;
};

// Gives nothing when the entry cannot be opened, read or parsed; scanRunning then matches without
// a launch line. O_NONBLOCK keeps the open from waiting for a writer if a named pipe lies at the
// path.
std::optional<LaunchedProgram> launchedProgram(const std::string& path) {
  auto file = openNoLinks(path, O_RDONLY | O_NONBLOCK);
  if (!file) return std::nullopt;
  auto bytes = readSmallFile(*file, smallFileLimit);
  if (!bytes) return std::nullopt;
  auto entry = DesktopEntry::parse(*bytes, false);
  if (!entry) return std::nullopt;
  return LaunchedProgram{entry->program, entry->tryExec, entry->launchesWebApp};
}

// Whether a running executable is the program a launch line names: a bare
// name is found on the search path, so any executable of that name.
bool runsProgram(std::string_view executable, const std::optional<std::string>& program) {
  // For example, "viewer" matches both "/usr/bin/viewer" and "/opt/x/viewer", while
  // "/usr/bin/viewer" matches only that path. A missing or empty program matches nothing.
  if (!program || program->empty()) return false;
  if (program->find('/') == std::string::npos) return baseName(executable) == *program;
  return executable == *program;
}

// The stamp of an open file compared with the reviewed one.
bool sameStamp(int file, const TrashReviewItem& snapshot, const std::string& relative) {
  // The stamp is taken from the open descriptor, so it describes the very file the caller goes on
  // to read. A path absent from the snapshot counts as a mismatch.
  auto stamp = TrashTreeStamp::ofOpen(file);
  auto reviewed = snapshot.tree.find(relative);
  return stamp && reviewed != snapshot.tree.end() && *stamp == reviewed->second;
}

// Shows that the reviewed bundle is still the application in the record. The stamp ties the open
// Info.plist to the snapshot first, so the identifier and version read afterwards belong to the
// reviewed tree.
std::expected<void, Failure> verifyBundle(const InstalledApplication& application,
                                          const TrashReviewItem& snapshot) {
  auto file = openNoLinks(application.path() + "/Contents/Info.plist", O_RDONLY | O_NONBLOCK);
  if (!file) return std::unexpected(Error::unreadable);
  auto status = statOf(file->get());
  // An empty or oversized property list is refused before its content is read.
  if (!status || status->st_size < 1 || status->st_size > 262'144) {
    return std::unexpected(Error::changed);
  }
  if (!sameStamp(file->get(), snapshot, "Contents/Info.plist")) {
    return std::unexpected(Error::changed);
  }
  auto bytes = readSmallFile(*file, smallFileLimit);
  // The bytes read must equal the size seen before, which catches a file that grew or shrank in
  // between and a read that was cut short.
  if (!bytes || static_cast<off_t>(bytes->size()) != status->st_size) {
    return std::unexpected(Error::changed);
  }
  auto properties = BundleProperties::parse(*bytes);
  if (!properties) return std::unexpected(Error::changed);
  // An identifier missing from both sides compares equal; one missing from only one side is a
  // change.
  if (properties->text("CFBundleIdentifier") != application.bundleID) {
    return std::unexpected(Error::changed);
  }
  auto version = properties->text("CFBundleShortVersionString");
  // The build version stands in only when the short version is absent: with "2.1" and "2100"
  // present, the record must say "2.1".
  if (!version) version = properties->text("CFBundleVersion");
  if (version != application.version) return std::unexpected(Error::changed);
  return {};
}

// Follows the same order as verifyBundle: size, stamp, full read, then the fields against the
// record.
std::expected<void, Failure> verifyDesktopEntry(const InstalledApplication& application,
                                                const TrashReviewItem& snapshot) {
  auto file = openNoLinks(application.path(), O_RDONLY | O_NONBLOCK);
  if (!file) return std::unexpected(Error::unreadable);
  auto status = statOf(file->get());
  if (!status || status->st_size < 1 || status->st_size > 262'144) {
    return std::unexpected(Error::changed);
  }
  // The item is a single file, so its stamp lies under the empty key.
  if (!sameStamp(file->get(), snapshot, "")) return std::unexpected(Error::changed);
  auto bytes = readSmallFile(*file, smallFileLimit);
  if (!bytes || static_cast<off_t>(bytes->size()) != status->st_size) {
    return std::unexpected(Error::changed);
  }
  auto entry = DesktopEntry::parse(*bytes, false);
  if (!entry || !entry->application) return std::unexpected(Error::changed);
  const std::string name = lastComponent(application.path());
  // The identifier is the file name without its ending, so "org.example.Viewer.desktop" gives
  // "org.example.Viewer". The subtraction needs a name that has the ending; prepare calls this
  // function only for such names.
  const auto identifier =
      cleanText(name.substr(0, name.size() - ApplicationRemovalPolicy::desktopEntryEnding.size()));
  if (identifier != application.bundleID) return std::unexpected(Error::changed);
  if (cleanText(entry->appImageVersion) != application.version) {
    return std::unexpected(Error::changed);
  }
  return {};
}

// No identifier or version is read for an AppImage; the stamp alone ties the file to the snapshot.
std::expected<void, Failure> verifyFile(const InstalledApplication& application,
                                        const TrashReviewItem& snapshot) {
  auto file = openNoLinks(application.path(), O_RDONLY | O_NONBLOCK);
  if (!file) return std::unexpected(Error::unreadable);
  if (!sameStamp(file->get(), snapshot, "")) return std::unexpected(Error::changed);
  return {};
}

}  // namespace

namespace {

// Reads the process table for processes that run the installation, until
// `wanted` of them are found. Whether it counts as running, and which ones.
struct RunningScan {
  // Can be true while `found` is empty, when the process table could not be read to its end.
  bool running = false;
  ProcessHolders found;
};

// Visits the processes one by one and matches each by path, by identifier and, for a desktop
// entry, by the program it launches.
RunningScan scanRunning(const InstalledApplication& application, const std::string& procRoot,
                        std::size_t wanted) {
  const std::string& path = application.path();
  std::optional<LaunchedProgram> launched;
  if (isDesktopEntryName(path)) launched = launchedProgram(path);
  // Set only for a web app whose program has a known identifier. Ordinary entries leave it empty,
  // so the last test in `runs` never applies to them.
  const auto programID = [&]() -> std::optional<std::string_view> {
    if (!launched || !launched->webApp || !launched->program) return std::nullopt;
    return bundleIDForExecutable(*launched->program);
  }();
  const auto runs = [&](const ProcessFileReferences& process) {
    for (const FileReference& reference : process.references) {
      // Only being executed or mapped counts here; another kind of reference to a file of the
      // bundle does not make the process a match.
      const bool executes =
          reference.via == FileReferenceKind::exe || reference.via == FileReferenceKind::map;
      if (executes && (reference.path == path || inside(reference.path, path))) return true;
    }
    if (!process.executable) return false;
    const std::string& executable = *process.executable;
    if (executable == path || inside(executable, path)) return true;
    const auto processID = bundleIDForExecutable(executable);
    // Both identifiers must be present, or every unidentified process would match a record without
    // one.
    if (processID && application.bundleID && *processID == *application.bundleID) return true;
    if (launched && (runsProgram(executable, launched->program) ||
                     runsProgram(executable, launched->tryExec))) {
      return true;
    }
    // An empty programID is ruled out first, since two empty values would compare equal.
    return programID && processID == programID;
  };

  RunningScan scan;
  std::size_t matched = 0;
  OpenFileReader::Setup setup;
  setup.procRoot = procRoot;
  const OpenFileReadSummary summary =
      OpenFileReader(setup).read([&](const ProcessFileReferences& process) {
        if (runs(process)) {
          scan.found.add(ProcessHolder::of(process));
          ++matched;
        }
        // Returning false ends the reading, so with `wanted` at 1 the first match is enough.
        return matched < wanted && !scan.found.full();
      });
  // A reading that stopped for a reason other than the visitor's request may have missed a
  // process, so the application counts as running and its removal is refused.
  scan.running = matched > 0 || (summary.stop.has_value() && !summary.stoppedByVisitor);
  return scan;
}

}  // namespace

bool ApplicationRemoval::isRunning(const InstalledApplication& application,
                                   const std::string& procRoot) {
  return scanRunning(application, procRoot, 1).running;
}

// Collects up to the holders' limit instead of stopping at the first. The list can be empty
// although isRunning says true, after an incomplete reading.
std::vector<ProcessHolder> ApplicationRemoval::runningProcesses(
    const InstalledApplication& application, const std::string& procRoot) {
  return scanRunning(application, procRoot, ProcessHolders::limit).found.list();
}

// Looks in each root of the policy and in `parent`, which may be empty. One failed folder does not
// stop the others from being searched, but the first error then replaces everything found.
SystemResult<StrandedMoves> ApplicationRemoval::stranded(const ApplicationRemovalPolicy& policy,
                                                         const std::string& parent) {
  StrandedMoves found;
  int failure = 0;
  const auto look = [&](const std::string& folder) {
    if (folder.empty()) return;
    auto here = StrandedMoves::find(folder);
    if (here) {
      found.add(*here);
    } else if (failure == 0) {
      failure = here.error();
    }
  };
  for (const ApplicationRemovalRoot& root : policy.roots) look(root.path);
  look(parent);
  if (failure != 0) return std::unexpected(failure);
  return found;
}

// The name must be a single path component, so that it cannot lead below or out of `parent`. Its
// ending then decides how the item is read, and a name with none of the three endings is refused.
std::expected<TrashReviewItem, ApplicationRemovalFailure> ApplicationRemoval::snapshot(
    const std::string& parent, const std::string& name, const LocationContext& context,
    const ApplicationSnapshotLimits& limits) {
  if (name.empty() || name.find('/') != std::string::npos) {
    return std::unexpected(Error::protected_);
  }
  if (isDesktopEntryName(name) || isAppImageName(name)) {
    auto item = TrashDemoEngine::snapshotFile(parent, name, {}, context);
    if (!item) return std::unexpected(fileFailure(item.error()));
    return *item;
  }
  if (!isBundleName(name)) return std::unexpected(Error::protected_);
  // With O_DIRECTORY, a plain file named like a bundle fails to open and is reported as
  // unreadable.
  auto bundle = openNoLinks(parent + "/" + name, O_RDONLY | O_DIRECTORY);
  if (!bundle) return std::unexpected(Error::unreadable);
  auto status = statxOf(bundle->get());
  if (!status) return std::unexpected(Error::unreadable);
  // The bundle's own device becomes the one that everything inside it must lie on.
  BundleWalk walk(FileIdentity::of(*status).device, limits);
  if (auto walked = walk.walk(bundle->get(), "", 0); !walked) {
    return std::unexpected(walked.error());
  }
  return walk.finish(name);
}

// Refusals that need no snapshot come first, so a large bundle is walked only once the policy,
// stranded moves, the Homebrew check, running processes and the root allow it.
std::expected<ApplicationRemovalPlan, ApplicationRemovalFailure> ApplicationRemoval::prepare(
    const InstalledApplication& application, const ApplicationRemovalPolicy& policy,
    const RunningCheck& running, const ApplicationSnapshotLimits& limits) {
  auto root = policy.parent(application);
  if (!root) return std::unexpected(root.error());
  // A folder that could not be listed to its end may hide one: nothing moves.
  const auto left = stranded(policy, *root);
  if (!left) return std::unexpected(Error::unreadable);
  if (left->blocks()) {
    // A recovery folder directly in the item's own root is named in preference, and otherwise the
    // first one found. The comparison strips the last component: "/a/b/r" lies in "/a/b".
    const auto own = std::ranges::find_if(left->recoveryFolders, [&](const std::string& path) {
      return path.substr(0, path.rfind('/')) == *root;
    });
    return std::unexpected(ApplicationRecoveryFolder{
        own != left->recoveryFolders.end() ? *own : left->recoveryFolders.front()});
  }
  // Without this check the record cannot tell whether Homebrew manages the application, so the
  // inventory counts as incomplete.
  if (!application.homebrewAssociationChecked) {
    return std::unexpected(Error::incompleteInventory);
  }
  // The record's flag dates from the inventory and the callback asks now; either one is enough to
  // refuse.
  if (application.running || running(application)) return std::unexpected(Error::running);
  // The root's identity goes into the plan, and execute passes it on to the capture along with the
  // path.
  auto rootIdentity = policy.validate(*root);
  if (!rootIdentity) return std::unexpected(rootIdentity.error());
  const std::string name = lastComponent(application.path());
  auto taken = snapshot(*root, name, policy.context, limits);
  if (!taken) return std::unexpected(taken.error());

  const auto itself = taken->tree.find("");
  // Both sides are text of the form "device:inode", so device 66 and inode 1201 give "66:1201".
  // Another item put at the same path has a different pair and is refused, as is a record that
  // holds no identity.
  if (!application.observedIdentity || itself == taken->tree.end() ||
      std::to_string(itself->second.identity.device) + ":" +
              std::to_string(itself->second.identity.inode) !=
          *application.observedIdentity) {
    return std::unexpected(Error::changed);
  }
  std::expected<void, Failure> verified;
  if (taken->isDirectory) {
    verified = verifyBundle(application, *taken);
  } else if (isDesktopEntryName(name)) {
    verified = verifyDesktopEntry(application, *taken);
  } else {
    verified = verifyFile(application, *taken);
  }
  if (!verified) return std::unexpected(verified.error());
  // The snapshot is moved into the plan last, after the verify functions have finished reading it.
  return ApplicationRemovalPlan{Uuid::unique(), application,       *root,
                                *rootIdentity,  std::move(*taken), policy};
}

// Copies the record field by field under another path, because the path is set only through the
// constructor here. A field added to InstalledApplication must be added here too, or the copy
// loses it.
InstalledApplication ApplicationRemoval::relocated(const InstalledApplication& application,
                                                   const std::string& path) {
  InstalledApplication moved(path, application.name, application.kind, application.origin);
  moved.bundleID = application.bundleID;
  moved.version = application.version;
  moved.lastUsed = application.lastUsed;
  moved.created = application.created;
  moved.downloadHost = application.downloadHost;
  moved.brewToken = application.brewToken;
  moved.installedAsDependency = application.installedAsDependency;
  moved.dependencyCount = application.dependencyCount;
  moved.running = application.running;
  moved.systemProtected = application.systemProtected;
  moved.metadataReadable = application.metadataReadable;
  moved.logicalBytes = application.logicalBytes;
  moved.observedIdentity = application.observedIdentity;
  moved.homebrewAssociationChecked = application.homebrewAssociationChecked;
  moved.sizeLimited = application.sizeLimited;
  return moved;
}

TrashMoveOutcome ApplicationRemoval::execute(const ApplicationRemovalPlan& plan,
                                             const RunningCheck& running,
                                             const TrashItemMover& mover,
                                             const TrashMoveStepHook& hook,
                                             const ApplicationSnapshotLimits& limits) {
  const InstalledApplication& application = plan.application;
  // An application started since prepare ends the move here, before the capture is begun.
  if (running(application)) return {plan.snapshot.name, false, std::nullopt, std::nullopt};

  // The callbacks below capture the plan and the other arguments by reference, so they are valid
  // only while this call lasts.
  const ScopedTrashCapture::RootCheck validateRoot =
      [&]() -> std::expected<FileIdentity, TrashCaptureError> {
    auto identity = plan.policy.validate(plan.root);
    if (!identity) return std::unexpected(identity.error());
    return *identity;
  };
  // Uses the same snapshot function and policy context as prepare, so the new reading can be
  // compared with the reviewed one. The folder is a parameter because the item need not lie in the
  // root when it is read again.
  const ScopedTrashCapture::Snapshot takeSnapshot =
      [&](const std::string& folder, const std::string& name,
          bool) -> std::expected<TrashReviewItem, TrashCaptureError> {
    auto item = snapshot(folder, name, plan.policy.context, limits);
    if (!item) return std::unexpected(TrashCaptureError(item.error()));
    return *item;
  };
  // The first running check may be out of date once the root and snapshot have been read, so it is
  // repeated.
  const ScopedTrashCapture::Check beforeCapture = [&]() -> std::expected<void, TrashCaptureError> {
    if (running(application)) return std::unexpected(Error::running);
    return {};
  };
  // The item now lies in the staging folder: a process started from it
  // there names that place.
  const ScopedTrashCapture::Mover handOver =
      [&](const std::string& path,
          const TrashTreeStamp& reviewed) -> std::expected<void, TrashCaptureError> {
    // Both records are asked: the original path still matches processes known by the old place,
    // and the relocated one matches those that name the staging folder.
    if (running(application) || running(relocated(application, path))) {
      return std::unexpected(Error::running);
    }
    // The mover gets where the item lies now, where it came from, and the reviewed stamp.
    return mover(path, application.path(), reviewed);
  };
  return ScopedTrashCapture::execute(plan.root, plan.rootIdentity, plan.snapshot, validateRoot,
                                     takeSnapshot, {}, beforeCapture, "move-to-trash", std::nullopt,
                                     handOver, hook,
                                     MoveJournal(plan.policy.movesFolder, MoveArea::applications));
}

}  // namespace quarvel
