/*
 * Collects the installed applications below the configured roots into records, within limits of
 * items, entries and time. run() reads the roots group by group, then measures, attaches
 * identities and sorts. append() stores a record beside a Place that tells how to reach the item
 * again and what to measure; remember() keeps the item's identity, by which measureSizes() notices
 * a replaced item. Listings for searching and for measuring draw on the same entry count and
 * deadline. Many failures only raise a counter or set a flag, and the reading goes on.
 */
#include "QuarvelApplications/ApplicationInventoryScan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <utility>

#include "QuarvelApplications/ApplicationPaths.h"
#include "QuarvelApplications/BeneathOpen.h"
#include "QuarvelApplications/BundleProperties.h"
#include "QuarvelApplications/InventoryText.h"
#include "QuarvelApplications/ItemStatus.h"
#include "QuarvelApplications/OriginAttribute.h"
#include "QuarvelApplications/SystemProgram.h"
#include "QuarvelCore/DiagnosticCancellation.h"
#include "QuarvelStorageAreas/RunningApplications.h"
#include "QuarvelStorageAreas/StorageAreaRead.h"
#include "QuarvelSystem/DirectoryStream.h"
#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/PathText.h"
#include "QuarvelSystem/SmallFileRead.h"
#include "QuarvelSystem/WalkMount.h"

namespace quarvel {
namespace {

using Seconds = std::chrono::duration<double>;

// A root has depth 0, so root/a/b/c/X.app is still found and root/a/b/c/d/X.app is not.
constexpr int deepestBundleListing = 3;
constexpr int deepestSizeFolder = 24;
// Counts the names met in one item over all its folders together, not per folder.
constexpr int sizeVisitLimit = 3000;
// A last use up to this far ahead of the wall clock is still believed, which allows for small
// clock differences.
constexpr auto futureUseTolerance = std::chrono::seconds(300);
constexpr std::string_view deletedSuffix = " (deleted)";

std::string baseName(std::string_view path) {
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Contents/_MASReceipt/receipt, a regular file, reached through no link.
bool hasAppStoreReceipt(int bundle) {
  auto contents = openDirectoryAt(bundle, "Contents");
  if (!contents) return false;
  auto receipts = openDirectoryAt(contents->get(), "_MASReceipt");
  if (!receipts) return false;
  auto receipt = statxHeldAt(receipts->get(), "receipt");
  // Only the presence and type of the receipt count; its contents are not read.
  return receipt && S_ISREG(receipt->stx_mode);
}

// Opens a record's item again without reading from it.
SystemResult<FileDescriptor> reopen(const std::string& anchor, const std::string& beneath) {
  // O_PATH: the item is examined before anything is read from it, so a pipe
  // or device put in its place is never opened for reading.
  if (beneath.empty()) return openNoLinks(anchor, O_PATH);
  // The second step starts from the held folder, so renaming the anchor in between does not lead
  // it elsewhere.
  auto folder = openNoLinks(anchor, O_PATH | O_DIRECTORY);
  if (!folder) return folder;
  return openBeneath(folder->get(), beneath, O_PATH);
}

// The inventory order: dated records first, the oldest use first; then by
// name in Finder order. Used with a stable sort.
bool comesBefore(const InstalledApplication& a, const InstalledApplication& b,
                 const FinderOrder& names) {
  if (a.lastUsed && b.lastUsed) {
    if (*a.lastUsed != *b.lastUsed) return *a.lastUsed < *b.lastUsed;
    return names.compare(a.name, b.name) < 0;
  }
  // Exactly one of the two has a date here, and that one goes first. Comparing such a pair by name
  // instead would break the consistent order the sort requires.
  if (a.lastUsed || b.lastUsed) return a.lastUsed.has_value();
  return names.compare(a.name, b.name) < 0;
}

}  // namespace

// Works on the text alone and asks no file system: "/usr/./lib/../bin" gives usr and bin. A ".."
// with nothing before it is dropped, so the result cannot climb above its start.
std::vector<std::string> normalizedPieces(std::string_view path) {
  std::vector<std::string> kept;
  for (std::string_view piece : pathPieces(path)) {
    if (piece == ".") continue;
    if (piece == "..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.emplace_back(piece);
  }
  return kept;
}

// The time budget starts at construction, not in run(). Members are initialized in the order the
// class declares them, so start_ must be declared before deadline_, which is computed from it.
ApplicationInventoryScan::ApplicationInventoryScan(
    const ApplicationInventoryOptions& options, const DiagnosticCancellation& cancellation,
    const ApplicationInventoryEnvironment& environment,
    const ApplicationInventory::LastUseReader& lastUseReader)
    : options_(options),
      cancellation_(cancellation),
      environment_(environment),
      lastUseReader_(lastUseReader),
      nameOrder_(options.spanish() ? "es_ES" : "en_US"),
      itemLimit_(options.itemLimit()),
      entryLimit_(options.entryLimit()),
      start_(environment.clock()),
      deadline_(start_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                             Seconds(options.secondsBudget()))) {
  for (const std::string& path : options.runningPaths) {
    std::string_view executable = path;
    // An executable replaced while it runs still names its place.
    if (executable.ends_with(deletedSuffix)) executable.remove_suffix(deletedSuffix.size());
    // The path is kept both as given and without the suffix, since a file's real name may end in "
    // (deleted)".
    runningPaths_.emplace(path);
    runningPaths_.emplace(executable);
    runningNames_.emplace(baseName(executable));
    const auto browser = bundleIDForExecutable(executable);
    // Once one running executable has matched, the later ones cannot clear the flag.
    chromeRuns_ = chromeRuns_ || browser == chromeBundleID;
    braveRuns_ = braveRuns_ || browser == braveBundleID;
  }
}

bool ApplicationInventoryScan::cancelled() const {
  return cancellation_.isCancelled();
}

bool ApplicationInventoryScan::pastDeadline() const {
  // The deadline itself already counts as past.
  return environment_.clock() >= deadline_;
}

bool ApplicationInventoryScan::itemsFull() const {
  return static_cast<std::int64_t>(records_.size()) >= itemLimit_;
}

bool ApplicationInventoryScan::entriesFull() const {
  return entries_ >= entryLimit_;
}

ApplicationInventoryResult ApplicationInventoryScan::run() {
  const auto eachRoot = [&](const std::vector<std::string>& roots, auto&& read) {
    for (const std::string& path : roots) {
      // Cancellation stops the reading without setting limited_ here; the result reports it on its
      // own.
      if (cancelled()) return;
      if (!budgetLeft()) {
        limited_ = true;
        return;
      }
      read(path);
    }
  };
  eachRoot(options_.appRoots, [&](const std::string& path) {
    if (auto folder = root(path)) bundles(folder->get(), path, 0);
  });
  eachRoot(options_.desktopEntryRoots, [&](const std::string& path) {
    if (auto folder = root(path)) desktopEntries(folder->get(), path, 0);
  });
  eachRoot(options_.flatpakRoots, [&](const std::string& path) { flatpakExports(path); });
  cellars();
  caskrooms();

  // Before any size is measured: only a reading that saw everything it had
  // to can vouch that no Homebrew link was missed.
  const bool associationChecked = !limited_ && !cancelled() && omissions_ == 0;
  for (auto& record : records_) record.homebrewAssociationChecked = associationChecked;

  // Measuring can itself set limited_ and raise omissions_, which say nothing about missed links.
  // The flag above therefore has to be settled first.
  measureSizes();
  for (auto& record : records_) {
    auto identity = identities_.find(record.path());
    if (identity != identities_.end()) record.observedIdentity = identity->second;
  }
  // Sorting must follow measuring: measureSizes() pairs records_ and places_ by index, and only
  // the records are reordered.
  sortRecords();

  ApplicationInventoryResult result;
  result.observedAt = environment_.wallClock();
  // The records are moved out and the counters are not reset, so one scan object serves one run().
  result.applications = std::move(records_);
  result.rootsRead = rootsRead_;
  result.missingRoots = missingRoots_;
  result.omissions = omissions_;
  result.limited = limited_;
  result.cancelled = cancelled();
  result.elapsed = Seconds(environment_.clock() - start_).count();
  return result;
}

std::optional<FileDescriptor> ApplicationInventoryScan::root(const std::string& path) {
  // A NUL would end the path early in the system call and open another folder than the one named.
  const bool acceptable = path.starts_with('/') && path.find('\0') == std::string::npos &&
                          std::ranges::none_of(pathPieces(path), [](auto p) { return p == ".."; });
  if (!acceptable) {
    ++omissions_;
    return std::nullopt;
  }
  auto folder = openNoLinks(path, O_RDONLY | O_DIRECTORY);
  if (!folder) {
    // A missing folder is normal, as a Mac seldom has both Homebrew locations. Counted as an
    // omission, it would keep homebrewAssociationChecked false.
    ++(folder.error() == ENOENT ? missingRoots_ : omissions_);
    return std::nullopt;
  }
  // The question is put to the open descriptor, not the path, so the answer concerns the very
  // folder that is read. A failed answer counts as not local.
  auto local = environment_.localVolume(folder->get());
  if (!local || !*local) {
    ++omissions_;
    return std::nullopt;
  }
  ++rootsRead_;
  return std::move(*folder);
}

std::vector<std::string> ApplicationInventoryScan::names(int folder, bool forSize) {
  std::vector<std::string> listed;
  // The stream gets a descriptor of its own, so closing it leaves the caller's folder open for the
  // lookups that follow.
  const int duplicate = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (duplicate < 0) {
    ++omissions_;
    return listed;
  }
  auto stream = DirectoryStream::open(FileDescriptor(duplicate));
  if (!stream) {
    ++omissions_;
    return listed;
  }
  while (true) {
    if (cancelled()) break;
    // A listing for a size stops without setting limited_. size() tests the same limits before
    // each name and reports through its cut flag.
    if (forSize) {
      if (entriesFull() || pastDeadline()) break;
    } else if (!budgetLeft()) {
      limited_ = true;
      break;
    }
    auto entry = stream->next();
    // A missing outer value is a read error, an empty inner one below the end of the folder. After
    // an error the names listed so far are still returned.
    if (!entry) {
      ++omissions_;
      break;
    }
    if (!*entry) break;
    // Counted before callers filter the names, so hidden entries use up the budget too.
    ++entries_;
    listed.emplace_back((*entry)->name);
  }
  // A directory lists its names in no fixed order; sorting makes the order of visits repeatable.
  std::ranges::stable_sort(listed, nameOrder_);
  return listed;
}

void ApplicationInventoryScan::bundles(int folder, const std::string& path, int depth) {
  if (cancelled()) return;
  const auto parent = statxOf(folder);
  for (const std::string& name : names(folder, false)) {
    if (name.starts_with('.')) continue;
    if (cancelled()) return;
    if (!budgetLeft()) {
      limited_ = true;
      return;
    }
    // Roots are on local volumes, where what the kernel holds of an entry
    // is its whole status. Something mounted here is never asked, searched
    // or listed.
    auto entry = statxHeldAt(folder, name);
    // An entry that cannot be examined, such as one removed since the listing, is passed over
    // without being counted.
    if (!entry) continue;
    // Without the folder's own status no entry can be shown to lie on the same mount, so each one
    // examined is counted as left out.
    if (!parent || crossesMount(*parent, *entry)) {
      ++omissions_;
      continue;
    }
    const std::string child = appendingPathComponent(path, name);
    if (S_ISREG(entry->stx_mode) && hasExtension(name, ".AppImage")) {
      appendAppImage(folder, name, child);
      continue;
    }
    if (!S_ISDIR(entry->stx_mode)) continue;
    auto opened = openDirectoryAt(folder, name);
    if (!opened) {
      ++omissions_;
      continue;
    }
    if (hasExtension(name, ".app")) {
      // A bundle is one item: nothing inside it is searched.
      appendBundle(opened->get(), child, withoutExtension(name, ".app"));
    } else if (depth < deepestBundleListing) {
      bundles(opened->get(), child, depth + 1);
    }
  }
}

void ApplicationInventoryScan::appendBundle(int bundle, const std::string& path,
                                            std::string_view fileName) {
  auto status = statOf(bundle);
  if (!status) {
    ++omissions_;
    return;
  }
  // An item already recorded under another path is no omission, so it is dropped without counting.
  if (!remember(*status, path)) return;

  std::optional<BundleProperties> properties;
  if (auto contents = openDirectoryAt(bundle, "Contents")) {
    if (auto bytes = readSmallFile(contents->get(), "Info.plist", smallFileLimit)) {
      properties = BundleProperties::parse(*bytes);
    }
  }
  const auto text = [&](std::string_view key) {
    // Without a readable Info.plist every key answers none. The record is still made, named after
    // its folder, with metadataReadable false, which keeps comparable() from matching it.
    return properties ? cleanText(properties->text(key)) : std::nullopt;
  };
  const auto bundleID = text("CFBundleIdentifier");
  const auto shortcut = text("CrAppModeShortcutURL");

  const bool systemProtected = path.starts_with("/System/");
  ApplicationKind kind = ApplicationKind::mac;
  std::string label;
  // A shortcut address or Safari's identifier prefix marks a web app. Any shortcut with neither a
  // Brave nor a Safari identifier takes the Chrome label, also when it has no identifier at all.
  if (shortcut || (bundleID && bundleID->starts_with("com.apple.Safari.WebApp."))) {
    kind = ApplicationKind::web;
    if (bundleID && bundleID->starts_with("com.brave.")) {
      label = origin::braveWebApp;
    } else if (bundleID && bundleID->starts_with("com.apple.Safari.")) {
      label = origin::safariWebApp;
    } else {
      label = origin::chromeWebApp;
    }
  } else {
    label = systemProtected ? origin::appleSystem : origin::unknown;
    // A receipt outweighs both labels set above.
    if (hasAppStoreReceipt(bundle)) label = origin::appStoreReceipt;
  }

  // The first text that survives cleanText() wins, so an unusable display name falls back to the
  // bundle name, then to the folder's name.
  std::string name = text("CFBundleDisplayName")
                         .or_else([&] { return text("CFBundleName"); })
                         .or_else([&] { return cleanText(std::string(fileName)); })
                         .value_or("Application");
  InstalledApplication record(path, std::move(name), kind, std::move(label));
  record.bundleID = bundleID;
  record.version =
      text("CFBundleShortVersionString").or_else([&] { return text("CFBundleVersion"); });
  record.created = birthTime(bundle);
  readUse(record, webHost(shortcut), bundle);
  // Looks for the bundle folder itself among the paths as the caller gave them, not in the
  // prepared runningPaths_.
  record.running = options_.runningPaths.contains(path);
  record.systemProtected = systemProtected;
  // A property list that parses but holds no key counts as unreadable.
  record.metadataReadable = properties && properties->keyCount > 0;
  append(std::move(record), Place::itself(path));
}

void ApplicationInventoryScan::readUse(InstalledApplication& record,
                                       std::optional<std::string> shortcutHost, int item) {
  std::optional<std::string> whereFrom;
  if (options_.spotlight && environment_.metadata) {
    ItemMetadata metadata = environment_.metadata(record.path());
    record.lastUsed = metadata.lastUsed;
    // The first address that yields a host is taken; addresses without one are skipped.
    for (const auto& address : metadata.whereFroms) {
      if ((whereFrom = webHost(address))) break;
    }
  }
  // Where no metadata service answers, the address browsers and download
  // tools record on the file itself.
  if (options_.spotlight && !whereFrom) whereFrom = webHost(originAddress(item));
  // The reader's answer replaces the date even when it is empty, so a date from the metadata
  // service does not survive it.
  if (lastUseReader_) record.lastUsed = lastUseReader_(record.path());
  // A date too far ahead is dropped, not moved back to now, and the record then sorts among the
  // undated ones.
  if (record.lastUsed && *record.lastUsed > environment_.wallClock() + futureUseTolerance) {
    record.lastUsed.reset();
  }
  // A web app's own host goes before the host it was downloaded from.
  record.downloadHost = shortcutHost ? std::move(shortcutHost) : std::move(whereFrom);
}

bool ApplicationInventoryScan::programRuns(const std::optional<std::string>& program) const {
  if (!program || program->empty()) return false;
  // A bare name is looked up on the search path: any executable of that name.
  if (program->find('/') == std::string::npos) return runningNames_.contains(*program);
  // A relative path with a slash, such as "bin/tool", never counts as running, while the bare name
  // "tool" matches a running /opt/x/tool.
  return program->starts_with('/') && runningPaths_.contains(*program);
}

bool ApplicationInventoryScan::remember(const struct stat& status, const std::string& path) {
  std::string identity = identityText(status);
  // The first path an item is met under wins, so the order in which run() reads the roots decides
  // which path is reported.
  if (!seen_.insert(identity).second) return false;
  identities_.insert_or_assign(path, std::move(identity));
  return true;
}

// The two lists must grow together, because measureSizes() finds a record's Place by its index.
void ApplicationInventoryScan::append(InstalledApplication record, Place place) {
  records_.push_back(std::move(record));
  places_.push_back(std::move(place));
}

// Runs in two passes. The first gathers the paths to look up, so that packageFacts() is asked once
// for all system entries; the second reopens each item and sizes it.
void ApplicationInventoryScan::measureSizes() {
  // The paths to ask the package database about: each system entry's, and
  // those its program is reached by.
  std::set<std::string, std::less<>> packaged;
  // One chain for each place, empty unless filled below, so the second pass may index it for any
  // record.
  std::vector<std::vector<std::string>> programChains(places_.size());
  std::optional<FileDescriptor> system;
  for (std::size_t index = 0; index < places_.size(); ++index) {
    const Place& place = places_[index];
    if (place.sizeOf != SizeOf::package) continue;
    packaged.insert(place.sizeTarget);
    if (place.program.empty() || cancelled() || pastDeadline()) continue;
    // A failed opening is stored as an empty descriptor. That still fills the optional, so the
    // opening is tried once and not again for each entry.
    if (!system) {
      const std::string root = withoutTrailingSlashes(options_.systemRoot);
      auto opened = openNoLinks(root.empty() ? "/" : root, O_PATH | O_DIRECTORY);
      system = opened ? std::move(*opened) : FileDescriptor();
    }
    if (!*system) continue;
    programChains[index] = systemProgramChain(system->get(), place.program);
    packaged.insert(programChains[index].begin(), programChains[index].end());
  }
  PackageFacts packages;
  if (!packaged.empty()) packages = packageFacts(packaged);

  for (std::size_t index = 0; index < records_.size(); ++index) {
    // The records not reached get no size, and limited_ says so, here after a cancellation too.
    if (cancelled() || entriesFull() || pastDeadline()) {
      limited_ = true;
      return;
    }
    InstalledApplication& record = records_[index];
    const Place& place = places_[index];
    auto item = reopen(place.anchor, place.beneath);
    if (!item) continue;
    auto status = statOf(item->get());
    auto known = identities_.find(record.path());
    // The path may hold another item by now, whose size would be wrong for this record. The test
    // comes before the choice of method, so it also covers records whose size stays unknown.
    if (!status || known == identities_.end() || known->second != identityText(*status)) {
      ++omissions_;
      record.sizeLimited = true;
      continue;
    }
    if (place.sizeOf == SizeOf::unknown) continue;
    if (place.sizeOf == SizeOf::package) {
      sizeByPackages(record, place, programChains[index], packages);
      continue;
    }
    // The size wanted is that of another folder below the anchor. item and status are replaced by
    // that folder's, and the common steps below go on with them.
    if (place.sizeOf == SizeOf::folderBeneath) {
      auto anchor = openNoLinks(place.anchor, O_PATH | O_DIRECTORY);
      auto folder = anchor ? openBeneath(anchor->get(), place.sizeTarget, O_PATH | O_DIRECTORY)
                           : std::unexpected(anchor.error());
      if (!folder) {
        record.sizeLimited = true;
        continue;
      }
      item = std::move(folder);
      status = statOf(item->get());
      if (!status) {
        record.sizeLimited = true;
        continue;
      }
    }
    if (S_ISREG(status->st_mode)) {
      record.logicalBytes = std::max<std::int64_t>(status->st_size, 0);
      continue;
    }
    if (!S_ISDIR(status->st_mode)) {
      record.sizeLimited = true;
      continue;
    }
    // A descriptor opened with O_PATH cannot be listed. Opening "." from it gives a readable one
    // for the same folder without looking up the path again.
    const int folder = ::openat(item->get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
      record.sizeLimited = true;
      continue;
    }
    FileDescriptor owner(folder);
    int visited = 0;
    bool cut = false;
    const auto mount = WalkMount::of(folder);
    const std::int64_t total = mount ? size(folder, *mount, 0, visited, cut) : 0;
    if (!mount) cut = true;
    // A walk cut before its first name leaves the size unknown instead of 0, while an empty folder
    // walked to its end gets 0. A walk cut later keeps its partial total, marked by sizeLimited.
    if (!(visited == 0 && cut)) record.logicalBytes = total;
    record.sizeLimited = cut;
  }
}

void ApplicationInventoryScan::sizeByPackages(InstalledApplication& record, const Place& place,
                                              const std::vector<std::string>& programChain,
                                              const PackageFacts& facts) {
  const auto packageOf = [&](const std::string& path) -> const PackageRecord* {
    auto owner = facts.owners.find(path);
    if (owner == facts.owners.end()) return nullptr;
    auto known = facts.packages.find(owner->second);
    return known == facts.packages.end() ? nullptr : &known->second;
  };
  const PackageRecord* entryPackage = packageOf(place.sizeTarget);
  if (!entryPackage) {
    // Without an owning package the size stays unset. It is marked as limited only when the
    // database was not read in full, since the owner may then have been missed.
    record.sizeLimited = facts.incomplete;
    return;
  }
  const std::string& entryOwner = facts.owners.find(place.sizeTarget)->second;
  // A list of a package of several architectures is named "name:arch"; the
  // package is known by its name. A web app keeps its browser as origin.
  if (record.origin == origin::unknown) {
    // "editor:amd64" gives "editor"; without a colon the whole name is taken.
    record.origin = std::string(origin::debianPackage) + entryOwner.substr(0, entryOwner.find(':'));
  }
  if (!record.version) record.version = entryPackage->version;
  // Without the size of the entry's own package no total is given, not even the program's share.
  if (!entryPackage->bytes) return;
  record.packageBytes.emplace(entryOwner, *entryPackage->bytes);
  // The program's package is the one listing the file the links end at, else
  // the last link on the way a package lists (a package may ship the link).
  for (auto path = programChain.rbegin(); path != programChain.rend(); ++path) {
    const PackageRecord* program = packageOf(*path);
    if (!program) continue;
    // Sizes are keyed by package, so a program from the entry's own package adds nothing. With 5
    // bytes for the entry's package and 20 for the program's, the total is 25.
    if (program->bytes)
      record.packageBytes.emplace(facts.owners.find(*path)->second, *program->bytes);
    break;
  }
  std::int64_t total = 0;
  for (const auto& [package, bytes] : record.packageBytes) {
    // On overflow the sum reached so far is kept and marked as limited.
    if (bytes > std::numeric_limits<std::int64_t>::max() - total) {
      record.sizeLimited = true;
      break;
    }
    total += bytes;
  }
  record.logicalBytes = total;
}

bool ApplicationInventoryScan::inSystemEntries(const std::string& path) const {
  const std::string root = withoutTrailingSlashes(options_.systemRoot);
  // A root of "/" becomes empty to avoid a doubled slash. The closing slash keeps out neighbours
  // such as /usr/share/applications-old.
  const std::string folder = (root == "/" ? std::string() : root) + "/usr/share/applications/";
  return path.starts_with(folder);
}

std::optional<std::string> ApplicationInventoryScan::inSystem(const std::string& path) const {
  const std::string root = withoutTrailingSlashes(options_.systemRoot);
  if (root.empty() || root == "/") return path;
  // The added slash makes the root match whole pieces only: below /tmp/box, /tmp/box/usr/bin/a
  // gives /usr/bin/a, while /tmp/boxes/a gives none.
  if (!path.starts_with(root + "/")) return std::nullopt;
  return path.substr(root.size());
}

std::int64_t ApplicationInventoryScan::size(int folder, const WalkMount& mount, int depth,
                                            int& visited, bool& cut) {
  // cut is set but never cleared in the walk, so a stop deep inside reaches the first caller.
  if (depth > deepestSizeFolder || cancelled() || entriesFull() || pastDeadline() ||
      visited >= sizeVisitLimit) {
    cut = true;
    return 0;
  }
  std::int64_t total = 0;
  const auto add = [&](std::int64_t bytes) {
    // Bytes that would overflow are left out, and the total stays at its last valid value.
    if (bytes > std::numeric_limits<std::int64_t>::max() - total) {
      cut = true;
    } else {
      total += bytes;
    }
  };
  for (const std::string& name : names(folder, true)) {
    if (cancelled() || entriesFull() || pastDeadline() || visited >= sizeVisitLimit) {
      cut = true;
      return total;
    }
    // The count is shared by the whole recursion and raised before the entry is examined, so
    // entries that fail use it up as well.
    ++visited;
    // Something mounted inside the item is never asked, opened or counted:
    // the walk is cut there, as on another device.
    auto entry = mount.entry(folder, name);
    if (!entry || mount.crosses(*entry)) {
      cut = true;
      continue;
    }
    // Entries that are neither regular files nor folders are visited but add no bytes.
    if (S_ISREG(entry->stx_mode)) {
      const auto bytes = static_cast<std::int64_t>(entry->stx_size);
      if (bytes >= 0) add(bytes);
    } else if (S_ISDIR(entry->stx_mode)) {
      auto child = openDirectoryAt(folder, name);
      if (!child) {
        cut = true;
        continue;
      }
      // A subfolder cut short still adds what it had counted.
      add(size(child->get(), mount, depth + 1, visited, cut));
    }
  }
  return total;
}

void ApplicationInventoryScan::sortRecords() {
  std::vector<std::size_t> order(records_.size());
  for (std::size_t index = 0; index < order.size(); ++index) order[index] = index;
  // Positions are sorted instead of records, so each record moves once. Records that compare equal
  // stay in the order they were found.
  std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) {
    return comesBefore(records_[a], records_[b], nameOrder_);
  });
  std::vector<InstalledApplication> sorted;
  sorted.reserve(records_.size());
  for (std::size_t index : order) sorted.push_back(std::move(records_[index]));
  records_ = std::move(sorted);
  // The places still follow the old order and would match the wrong records by index.
  places_.clear();
}

}  // namespace quarvel
