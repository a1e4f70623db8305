#include "QuarvelStorageAreas/StorageAreaRead.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ranges>

#include "QuarvelSystem/DirectoryStream.h"
#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/PathText.h"
#include "QuarvelSystem/RecoveryFolder.h"

namespace quarvel {

namespace {

constexpr int maxDepth = 32;

// "." stands for the open folder itself (a location measured as a whole); the
// file-system layer refuses it as a name, so it is served from the descriptor.
// Every location is on a local volume (root refuses any other), where what
// the kernel holds of an entry is its whole status; a mount point's file
// system is never asked.
SystemResult<struct statx> statItem(int folder, const std::string& name) {
  if (name == ".") return statxOf(folder);
  return statxHeldAt(folder, name);
}

SystemResult<FileDescriptor> openFolderItem(int folder, const std::string& name) {
  if (name != ".") return openDirectoryAt(folder, name);
  int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno);
  return FileDescriptor(fd);
}

std::string lastComponent(const std::string& path) {
  auto pieces = pathPieces(path);
  return pieces.empty() ? std::string("/") : std::string(pieces.back());
}

bool sameTimes(const struct statx& a, const struct statx& b) {
  return a.stx_mtime.tv_sec == b.stx_mtime.tv_sec && a.stx_mtime.tv_nsec == b.stx_mtime.tv_nsec &&
         a.stx_ctime.tv_sec == b.stx_ctime.tv_sec && a.stx_ctime.tv_nsec == b.stx_ctime.tv_nsec;
}

}  // namespace

std::string identityText(const struct stat& status) {
  auto identity = FileIdentity::of(status);
  return std::to_string(identity.device) + ":" + std::to_string(identity.inode);
}

std::string identityText(const struct statx& status) {
  auto identity = FileIdentity::of(status);
  return std::to_string(identity.device) + ":" + std::to_string(identity.inode);
}

StorageAreaRead::StorageAreaRead(const StorageAreaOptions& options,
                                 const DiagnosticCancellation& cancellation,
                                 const StorageAreaEnvironment& environment)
    : options_(options),
      cancellation_(cancellation),
      environment_(environment),
      entryBudget_(options.entryBudget()),
      rowBudget_(options.rowBudget()),
      effectiveUser_(::geteuid()),
      start_(environment.clock()) {
  deadline_ = start_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                           std::chrono::duration<double>(options.secondsBudget()));
}

bool StorageAreaRead::outOfBudget() const {
  return entries_ >= entryBudget_ || environment_.clock() >= deadline_;
}

bool StorageAreaRead::stopped() {
  if (cancelled()) return true;
  if (outOfBudget()) {
    limited_ = true;
    return true;
  }
  return false;
}

std::optional<FileDescriptor> StorageAreaRead::root(const std::string& path,
                                                    const std::string& label) {
  auto record = [&](StorageReadState state) { locations_.push_back({path, label, state}); };
  bool acceptable = path.starts_with('/') && path.find('\0') == std::string::npos &&
                    std::ranges::none_of(pathPieces(path), [](auto p) { return p == ".."; });
  if (!acceptable) {
    record(StorageReadState::unavailable);
    return std::nullopt;
  }
  auto folder = openNoLinks(path, O_RDONLY | O_DIRECTORY);
  if (!folder) {
    record(folder.error() == ENOENT ? StorageReadState::missing : StorageReadState::unavailable);
    return std::nullopt;
  }
  auto status = statOf(folder->get());
  auto local = environment_.localVolume(folder->get());
  if (!status || status->st_uid != effectiveUser_ || !local || !*local) {
    record(StorageReadState::unavailable);
    return std::nullopt;
  }
  if (openedLocations_.exchange(FileIdentity::of(*status), 1) != 0) {
    // The same folder under another name: read once; listed as notRead at the end.
    ++exclusions_;
    return std::nullopt;
  }
  record(StorageReadState::complete);
  return std::move(*folder);
}

std::vector<std::string> StorageAreaRead::names(int folder) {
  auto names = namesAsListed(folder);
  std::ranges::stable_sort(names, environment_.nameOrder);
  return names;
}

std::vector<std::string> StorageAreaRead::namesAsListed(int folder, const struct statx* status) {
  std::vector<std::string> names;
  int duplicate = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (duplicate < 0) {
    ++omissions_;
    return names;
  }
  // The duplicate shares the folder's read position, which an earlier
  // listing of the same folder left at its end.
  if (::lseek(duplicate, 0, SEEK_SET) != 0) {
    ::close(duplicate);
    ++omissions_;
    return names;
  }
  auto stream = status != nullptr ? DirectoryStream::open(FileDescriptor(duplicate), *status)
                                  : DirectoryStream::open(FileDescriptor(duplicate));
  if (!stream) {
    ++omissions_;
    return names;
  }
  if (cancelled()) return names;
  while (true) {
    if (outOfBudget()) {
      limited_ = true;
      break;
    }
    auto entry = stream->next();
    if (!entry) {
      ++omissions_;
      break;
    }
    if (!*entry) break;
    ++entries_;
    names.emplace_back((*entry)->name);
    if (cancelled()) break;
  }
  return names;
}

void StorageAreaRead::listChildren(const std::string& path, const std::string& owner,
                                   const std::set<std::string, std::less<>>& excluding) {
  if (cancelled()) return;
  if (outOfBudget()) {
    limited_ = true;
    return;
  }
  auto folder = root(path, owner);
  if (!folder) return;
  const auto omissionsBefore = omissions_;
  for (const auto& name : names(folder->get())) {
    if (excluding.contains(name)) {
      ++exclusions_;
      continue;
    }
    // What an interrupted move left is the user's, not cache: the reviews
    // name it.
    if (RecoveryFolder::hasName(name)) continue;
    if (rowsFull()) {
      limited_ = true;
      break;
    }
    measure(folder->get(), name, path + "/" + name, owner, false);
    if (cancelled()) break;
    if (outOfBudget()) {
      limited_ = true;
      break;
    }
  }
  if (omissions_ != omissionsBefore || limited_ || cancelled()) markLocationIncomplete(path);
}

void StorageAreaRead::markLocationIncomplete(const std::string& path) {
  auto found = std::ranges::find(locations_ | std::views::reverse, path, &StorageAreaLocation::id);
  if (found == locations_.rend()) return;
  found->state = cancelled() ? StorageReadState::cancelled : StorageReadState::partial;
}

void StorageAreaRead::addRow(std::string name, const std::string& path, const std::string& owner,
                             bool running, StorageReadState state) {
  if (name == ".") name = lastComponent(path);
  rows_.push_back({path, std::move(name), owner, path, std::nullopt, std::nullopt, std::nullopt,
                   state, 0, running});
}

void StorageAreaRead::measure(int folder, const std::string& name, const std::string& path,
                              const std::string& owner, bool running) {
  if (rowsFull()) {
    limited_ = true;
    return;
  }
  if (cancelled()) return addRow(name, path, owner, running, StorageReadState::cancelled);
  if (outOfBudget()) {
    limited_ = true;
    return addRow(name, path, owner, running,
                  cancelled() ? StorageReadState::cancelled : StorageReadState::partial);
  }
  auto item = statItem(folder, name);
  auto parent = statxOf(folder);
  // "." is the location itself, which may well be a mount of its own.
  const bool crosses = item && parent && name != "." && crossesMount(*parent, *item);
  if (!item || !parent || crosses || item->stx_uid != effectiveUser_ ||
      !(S_ISDIR(item->stx_mode) || S_ISREG(item->stx_mode))) {
    ++omissions_;
    return addRow(name, path, owner, running, StorageReadState::unavailable);
  }
  const auto entriesBefore = entries_;
  const auto omissionsBefore = omissions_;
  RowTally row;
  row.top = *item;
  row.stamp = ++rowStamps_;
  Listing listing{.rowItem = true,
                  .listedBefore = folders_.stampOf(FileIdentity::of(*parent)) != 0};
  walk(folder, name, 0, row, listing);
  if (S_ISREG(item->stx_mode)) itemFolders_.exchange(FileIdentity::of(*parent), 1);
  auto after = statItem(folder, name);
  if (!after || FileIdentity::of(*after) != FileIdentity::of(*item)) {
    row.partial = true;
    ++omissions_;
  }
  StorageReadState state = StorageReadState::complete;
  if (cancelled()) {
    state = StorageReadState::cancelled;
  } else if (row.partial || omissions_ != omissionsBefore) {
    state = StorageReadState::partial;
  }
  addRow(name, path, owner, running, state);
  auto& added = rows_.back();
  added.bytes = row.total;
  added.contributionBytes = row.contribution;
  added.observedIdentity = identityText(*item);
  added.entries = entries_ - entriesBefore;
}

void StorageAreaRead::count(const struct statx& status, RowTally& row, const Listing& listing) {
  bool newToRow = true;
  bool newToRead = !listing.listedBefore;
  if (status.stx_nlink == 1 && !listing.rowItem) {
    // Its only name is in a folder this row lists for the first time.
    if (newToRead && listing.itemsCounted) {
      newToRead = files_.exchange(FileIdentity::of(status), row.stamp) == 0;
    }
  } else {
    const auto previous = files_.exchange(FileIdentity::of(status), row.stamp);
    newToRow = previous != row.stamp;
    newToRead = previous == 0 && (status.stx_nlink != 1 || newToRead);
  }
  if (!newToRow) return;  // a second link inside this row
  const std::int64_t size = std::max<std::int64_t>(static_cast<std::int64_t>(status.stx_size), 0);
  if (__builtin_add_overflow(row.total, size, &row.total)) {
    // The total stays a true lower bound; the contribution never exceeds it.
    row.partial = true;
    ++omissions_;
    return;
  }
  if (newToRead) row.contribution += size;
}

void StorageAreaRead::walk(int parent, const std::string& name, int depth, RowTally& row,
                           const Listing& listing, bool budgetChecked) {
  if (depth > maxDepth || cancelled()) {
    row.partial = true;
    return;
  }
  if (depth > 0 && RecoveryFolder::hasName(name)) return;  // not cache: see listChildren
  if (!budgetChecked && outOfBudget()) {
    limited_ = true;
    row.partial = true;
    return;
  }
  auto status = statItem(parent, name);
  // The row's own item was judged against its folder by measure; everything
  // below it stays on the item's mount.
  const bool leaves =
      status && (depth == 0 ? FileIdentity::of(*status).device != FileIdentity::of(row.top).device
                            : crossesMount(row.top, *status));
  if (!status || leaves || status->stx_uid != effectiveUser_) {
    ++omissions_;
    row.partial = true;
    return;
  }
  if (S_ISREG(status->stx_mode)) return count(*status, row, listing);
  if (!S_ISDIR(status->stx_mode)) {
    // Links, sockets, devices and pipes are never followed or counted.
    ++omissions_;
    row.partial = true;
    return;
  }
  const auto identity = FileIdentity::of(*status);
  const auto listedBy = folders_.exchange(identity, row.stamp);
  if (listedBy == row.stamp) {
    row.partial = true;
    return;
  }
  const Listing children{.listedBefore = listedBy != 0,
                         .itemsCounted = itemFolders_.stampOf(identity) != 0};
  auto folder = openFolderItem(parent, name);
  if (!folder) {
    ++omissions_;
    row.partial = true;
    return;
  }
  auto opened = statxOf(folder->get());
  if (!opened || FileIdentity::of(*opened) != identity ||
      (depth > 0 && crossesMount(row.top, *opened))) {
    ++omissions_;
    row.partial = true;
    return;
  }
  // A measured folder's content is summed, never shown, so it is walked in the
  // order the folder returns it: Finder order would only decide which entries
  // a walk cut short by a budget counts, and collating every name of a large
  // tree costs more than reading it.
  bool childBudgetChecked = false;  // the listing read an entry after its last check
  for (const auto& child : namesAsListed(folder->get(), &*opened)) {
    walk(folder->get(), child, depth + 1, row, children, childBudgetChecked);
    if (cancelled()) {
      row.partial = true;
      break;
    }
    if (outOfBudget()) {
      limited_ = true;
      row.partial = true;
      break;
    }
    childBudgetChecked = true;
  }
  auto closing = statxOf(folder->get());
  if (!closing || !sameTimes(*closing, *opened)) {
    ++omissions_;
    row.partial = true;
  }
}

StorageAreaReport StorageAreaRead::finish(StorageAreaKind kind,
                                          const std::vector<StorageAreaLocation>& expected) {
  for (const auto& location : expected) {
    if (std::ranges::find(locations_, location.id, &StorageAreaLocation::id) == locations_.end()) {
      locations_.push_back({location.id, location.label, StorageReadState::notRead});
    }
  }
  std::ranges::stable_sort(rows_, std::greater<>(),
                           [](const StorageAreaRow& row) { return row.bytes.value_or(-1); });
  StorageAreaReport report;
  report.kind = kind;
  report.observedAt = environment_.wallClock();
  report.rows = std::move(rows_);
  report.locations = std::move(locations_);
  report.entries = entries_;
  report.omissions = omissions_;
  report.exclusions = exclusions_;
  report.limited = limited_;
  report.cancelled = cancelled();
  report.elapsed = std::chrono::duration<double>(environment_.clock() - start_).count();
  return report;
}

}  // namespace quarvel
