#include "QuarvelTrash/MoveRecovery.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <optional>
#include <set>

#include <nlohmann/json.hpp>

#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/PathText.h"
#include "QuarvelSystem/RecoveryFolder.h"
#include "QuarvelSystem/SmallFileRead.h"
#include "QuarvelSystem/WalkMount.h"
#include "QuarvelTrash/MoveJournal.h"
#include "QuarvelTrash/ScopedTrashCapture.h"
#include "QuarvelTrash/TrashInfoFile.h"

namespace quarvel {
namespace {

constexpr std::size_t receiptLimit = RecoveryFolder::leftoverFileLimit;
constexpr std::size_t sizeWalkLimit = 1'000'000;  // entries counted for one item's size

std::string joined(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (path.empty() || path.back() != '/') path += '/';
  return path.append(name);
}

struct SplitPath {
  std::string parent;
  std::string name;
};

std::optional<SplitPath> split(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (!path.starts_with('/') || slash == std::string_view::npos || slash + 1 == path.size()) {
    return std::nullopt;
  }
  return SplitPath{std::string(slash == 0 ? std::string_view("/") : path.substr(0, slash)),
                   std::string(path.substr(slash + 1))};
}

// What a staging folder's receipt says, when it can be read.
struct Receipt {
  std::string originalParent;
  std::string originalName;
  std::string operation;
  bool isDirectory = false;

  std::string originalPath() const { return joined(originalParent, originalName); }
};

std::optional<Receipt> receiptIn(int staging) {
  const auto text = readSmallFile(staging, RecoveryFolder::receiptName, receiptLimit);
  if (!text) return std::nullopt;
  const auto object = nlohmann::json::parse(*text, nullptr, false);
  if (!object.is_object()) return std::nullopt;
  const auto textOf = [&](const char* key) -> std::optional<std::string> {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
  };
  const auto parent = textOf("originalParent");
  const auto name = textOf("originalName");
  if (!parent || !name || !parent->starts_with('/') || name->empty() || *name == "." ||
      *name == ".." || name->find('/') != std::string::npos) {
    return std::nullopt;
  }
  return Receipt{*parent, *name, textOf("operation").value_or(""),
                 textOf("itemType").value_or("") == "directory"};
}

// The bytes of the regular files of the entry `name` of an open folder,
// links not followed. Nothing mounted there is counted, entered or asked.
std::uint64_t bytesOf(int folder, const std::string& name) {
  const auto mount = WalkMount::of(folder);
  if (!mount) return 0;
  const auto status = mount->entry(folder, name);
  if (!status || mount->crosses(*status)) return 0;
  if (S_ISREG(status->stx_mode)) return status->stx_size;
  if (!S_ISDIR(status->stx_mode)) return 0;
  std::uint64_t total = 0;
  std::size_t counted = 0;
  std::vector<FileDescriptor> pending;
  if (auto opened = openDirectoryAt(folder, name)) pending.push_back(std::move(*opened));
  while (!pending.empty() && counted < sizeWalkLimit) {
    FileDescriptor current = std::move(pending.back());
    pending.pop_back();
    const auto names = RecoveryFolder::listing(current.get());
    if (!names) continue;
    for (const auto& child : *names) {
      if (++counted >= sizeWalkLimit) break;
      const auto entry = mount->entry(current.get(), child);
      if (!entry || mount->crosses(*entry)) continue;
      if (S_ISREG(entry->stx_mode)) total += entry->stx_size;
      if (S_ISDIR(entry->stx_mode)) {
        if (auto opened = openDirectoryAt(current.get(), child))
          pending.push_back(std::move(*opened));
      }
    }
  }
  return total;
}

std::unexpected<RecoveryFailure> refuse(RecoveryRefusal reason, std::string folder = {},
                                        int error = 0) {
  return std::unexpected(RecoveryFailure{reason, error, std::move(folder)});
}

std::unexpected<RecoveryFailure> failedWith(int error, std::string folder = {}) {
  return refuse(RecoveryRefusal::failed, std::move(folder), error);
}

// A staging folder opened again after its classification, proved to be the
// same folder.
struct Opened {
  FileDescriptor parent;
  FileDescriptor staging;
  struct statx status {};
  SplitPath path;
};

// A move to act on: its record held locked when it has one.
struct Target {
  std::optional<MoveJournal::Claim> claim;
  std::string stagingPath;
};

// Orphan info files are ours to remove only for a move to the Trash whose
// receipt names the folder that holds its staging folder.
bool movesToTrash(const Receipt& receipt) {
  return receipt.operation == "move-to-trash" || receipt.operation == "verified-batch-to-trash";
}

}  // namespace

MoveRecovery::MoveRecovery(std::string movesFolder, std::string homeTrash,
                           std::vector<std::string> sightings)
    : movesFolder_(std::move(movesFolder)),
      homeTrash_(withoutTrailingSlashes(std::move(homeTrash))),
      sightings_(std::move(sightings)) {}

namespace {

// The staging folder at `stagingPath` opened again: its parent without
// links, its status, the hook, then the folder itself compared by identity.
// `expected` is the record's identity of it, when there is one.
std::expected<Opened, RecoveryFailure> reopen(const std::string& stagingPath,
                                              const std::optional<FileIdentity>& expected,
                                              const std::function<void(const std::string&)>& hook) {
  const auto path = split(stagingPath);
  if (!path || !RecoveryFolder::hasName(path->name)) return refuse(RecoveryRefusal::notFound);
  auto parent = openNoLinks(path->parent, O_RDONLY | O_DIRECTORY);
  if (!parent) {
    if (parent.error() == ENOENT) return refuse(RecoveryRefusal::notFound);
    return failedWith(parent.error(), path->parent);
  }
  const auto status = statxAt(parent->get(), path->name);
  if (!status) {
    if (status.error() == ENOENT) return refuse(RecoveryRefusal::notFound);
    return failedWith(status.error(), path->parent);
  }
  if (!RecoveryFolder::sameFolder(*status, *status) ||
      (expected && FileIdentity::of(*status) != *expected)) {
    return refuse(RecoveryRefusal::changed, path->parent);
  }
  if (hook) hook(stagingPath);
  auto staging = openAt(parent->get(), path->name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (!staging) return refuse(RecoveryRefusal::changed, path->parent);
  const auto opened = statxOf(staging->get());
  if (!opened || !RecoveryFolder::sameFolder(*status, *opened)) {
    return refuse(RecoveryRefusal::changed, path->parent);
  }
  return Opened{std::move(*parent), std::move(*staging), *opened, *path};
}

// The own files of a leftover (or of a staging folder whose item went
// back), when a listing shows nothing else in it; none otherwise.
std::optional<std::vector<std::string>> ownFilesOnly(int staging) {
  const auto mount = WalkMount::of(staging);
  const auto names = RecoveryFolder::listing(staging);
  if (!mount || !names) return std::nullopt;
  for (const auto& name : *names) {
    const auto status = mount->entry(staging, name);
    if (!status || mount->crosses(*status) || !RecoveryFolder::isOwnFile(name, *status)) {
      return std::nullopt;
    }
  }
  return *names;
}

// Removes the listed own files and the staging folder, the folder that
// held it flushed afterwards. False when the folder stays.
bool removeFolder(const Opened& opened, const std::vector<std::string>& files) {
  for (const auto& name : files) ::unlinkat(opened.staging.get(), name.c_str(), 0);
  const auto now = statxAt(opened.parent.get(), opened.path.name);
  if (!now || !RecoveryFolder::sameFolder(opened.status, *now)) return false;
  if (::unlinkat(opened.parent.get(), opened.path.name.c_str(), AT_REMOVEDIR) != 0) return false;
  ::fsync(opened.parent.get());
  return true;
}

}  // namespace

namespace {

// What the staging folder at `stagingPath` holds, looked into after it was
// opened again by identity; `record` is its journal record when it has one.
std::expected<InterruptedMove, RecoveryFailure> inspect(
    const std::string& stagingPath, const MoveRecord* record,
    const std::function<void(const std::string&)>& hook) {
  auto opened = reopen(stagingPath, record ? record->staging : std::nullopt, hook);
  if (!opened) return std::unexpected(opened.error());
  InterruptedMove move;
  move.id = std::string(RecoveryFolder::idOf(opened->path.name));
  move.stagingPath = stagingPath;
  move.recorded = record != nullptr;
  const bool leftover = ownFilesOnly(opened->staging.get()).has_value();
  move.kind = leftover ? InterruptedMove::Kind::leftover : InterruptedMove::Kind::holdsItem;
  if (record) {
    move.area = record->area;
    move.originalPath = record->originalPath;
    move.isDirectory = record->isDirectory;
    move.startedAt = record->startedAt;
  } else if (const auto receipt = receiptIn(opened->staging.get())) {
    move.originalPath = receipt->originalPath();
    move.isDirectory = receipt->isDirectory;
  }
  if (const auto original = split(move.originalPath)) move.itemName = original->name;
  if (!leftover && !move.itemName.empty()) {
    move.bytes = bytesOf(opened->staging.get(), move.itemName);
  }
  return move;
}

}  // namespace

SystemResult<RecoveryListing> MoveRecovery::list() const {
  RecoveryListing listing;
  std::set<std::string> named;
  std::set<std::string> seen;
  const auto add = [&](const std::string& stagingPath, const MoveRecord* record) {
    if (!seen.insert(stagingPath).second) return;
    auto move = inspect(stagingPath, record, reopenHook_);
    if (move) {
      listing.moves.push_back(std::move(*move));
    } else if (move.error().reason == RecoveryRefusal::changed) {
      listing.changed.push_back(stagingPath);
    }
  };

  auto entries = MoveJournal::entries(movesFolder_);
  if (!entries) return std::unexpected(entries.error());
  for (const auto& entry : *entries) {
    named.insert(entry.id);
    if (!entry.running && entry.record) add(entry.record->stagingPath, &*entry.record);
  }
  for (const auto& sighting : sightings_) {
    const auto path = split(sighting);
    if (!path || !RecoveryFolder::hasName(path->name)) continue;
    if (named.contains(std::string(RecoveryFolder::idOf(path->name)))) continue;
    add(sighting, nullptr);
  }
  std::ranges::sort(listing.moves, {}, &InterruptedMove::stagingPath);
  return listing;
}

std::expected<InterruptedMove, RecoveryFailure> MoveRecovery::describe(
    const std::string& stagingPath) const {
  const auto path = split(stagingPath);
  if (!path || !RecoveryFolder::hasName(path->name)) return refuse(RecoveryRefusal::notFound);
  const std::string id(RecoveryFolder::idOf(path->name));
  auto entries = MoveJournal::entries(movesFolder_);
  if (!entries) return failedWith(entries.error());
  for (const auto& entry : *entries) {
    if (entry.id != id) continue;
    if (entry.running) return refuse(RecoveryRefusal::running);
    // A record that names another place than the folder found is not this one's.
    if (entry.record && entry.record->stagingPath == stagingPath) {
      return inspect(stagingPath, &*entry.record, reopenHook_);
    }
  }
  return inspect(stagingPath, nullptr, reopenHook_);
}

namespace {

// The move `id`: its record, locked, or else a staging folder of that id a
// review found.
std::expected<Target, RecoveryFailure> target(const std::string& movesFolder,
                                              const std::vector<std::string>& sightings,
                                              std::string_view id) {
  if (id.empty()) return refuse(RecoveryRefusal::notFound);
  auto claim = MoveJournal::claim(movesFolder, id);
  if (claim) {
    std::string path = claim->record().stagingPath;
    return Target{std::move(*claim), std::move(path)};
  }
  if (claim.error() == EWOULDBLOCK) return refuse(RecoveryRefusal::running);
  if (claim.error() != ENOENT && claim.error() != EINVAL) return failedWith(claim.error());
  for (const auto& sighting : sightings) {
    const auto path = split(sighting);
    if (path && RecoveryFolder::idOf(path->name) == id) return Target{std::nullopt, sighting};
  }
  return refuse(RecoveryRefusal::notFound);
}

// The staging folder of `target` opened again, its parent the recorded
// folder at its path, and its receipt naming that folder.
struct Checked {
  Opened opened;
  std::optional<Receipt> receipt;
};

std::expected<Checked, RecoveryFailure> checked(const Target& target,
                                                const std::function<void(const std::string&)>& hook,
                                                bool receiptRequired) {
  const MoveRecord* record = target.claim ? &target.claim->record() : nullptr;
  auto opened = reopen(target.stagingPath, record ? record->staging : std::nullopt, hook);
  if (!opened) return std::unexpected(opened.error());
  const std::string& parentPath = opened->path.parent;
  if (ScopedTrashCapture::path(opened->parent.get()) != parentPath) {
    return refuse(RecoveryRefusal::parentChanged, parentPath);
  }
  if (record) {
    const auto parent = statxOf(opened->parent.get());
    if (!parent || FileIdentity::of(*parent) != record->originalParent) {
      return refuse(RecoveryRefusal::parentChanged, parentPath);
    }
  }
  auto receipt = receiptIn(opened->staging.get());
  if (receipt) {
    if (receipt->originalParent != parentPath ||
        (record && record->originalPath != receipt->originalPath())) {
      if (receiptRequired) return refuse(RecoveryRefusal::receiptElsewhere, parentPath);
      receipt.reset();  // names a place elsewhere: it earns nothing
    }
  } else if (receiptRequired) {
    return refuse(RecoveryRefusal::receiptElsewhere, parentPath);
  }
  return Checked{std::move(*opened), std::move(receipt)};
}

}  // namespace

std::expected<void, RecoveryFailure> MoveRecovery::putBack(std::string_view id) const {
  auto found = target(movesFolder_, sightings_, id);
  if (!found) return std::unexpected(found.error());
  auto ready = checked(*found, reopenHook_, true);
  if (!ready) return std::unexpected(ready.error());
  const Opened& opened = ready->opened;
  const Receipt& receipt = *ready->receipt;
  const std::string& name = receipt.originalName;
  const auto item = statxAt(opened.staging.get(), name);
  if (!item) {
    if (item.error() == ENOENT) return refuse(RecoveryRefusal::noItem, opened.path.parent);
    return failedWith(item.error(), opened.path.parent);
  }
  if (::renameat2(opened.staging.get(), name.c_str(), opened.parent.get(), name.c_str(),
                  RENAME_NOREPLACE) != 0) {
    if (errno == EEXIST) return refuse(RecoveryRefusal::nameTaken, opened.path.parent);
    return failedWith(errno, opened.path.parent);
  }
  // The item is durably back before anything of its move goes.
  ::fsync(opened.parent.get());
  if (movesToTrash(receipt)) {
    TrashInfoFile::removeOrphans(std::string(id), receipt.originalPath(), homeTrash_,
                                 opened.path.parent, opened.status);
  }
  if (const auto own = ownFilesOnly(opened.staging.get())) removeFolder(opened, *own);
  if (found->claim) found->claim->remove();
  return {};
}

std::expected<void, RecoveryFailure> MoveRecovery::removeLeftover(std::string_view id) const {
  auto found = target(movesFolder_, sightings_, id);
  if (!found) return std::unexpected(found.error());
  auto ready = checked(*found, reopenHook_, false);
  if (!ready) return std::unexpected(ready.error());
  const Opened& opened = ready->opened;
  const auto own = ownFilesOnly(opened.staging.get());
  if (!own) return refuse(RecoveryRefusal::notLeftover, opened.path.parent);
  if (ready->receipt && movesToTrash(*ready->receipt)) {
    TrashInfoFile::removeOrphans(std::string(id), ready->receipt->originalPath(), homeTrash_,
                                 opened.path.parent, opened.status);
  }
  if (!removeFolder(opened, *own)) return failedWith(ENOTEMPTY, opened.path.parent);
  if (found->claim) found->claim->remove();
  return {};
}

namespace {

std::mutex sightingsLock;
std::set<std::string>& sightingSet() {
  static std::set<std::string> paths;
  return paths;
}

}  // namespace

void RecoverySightings::note(const std::string& stagingPath) {
  const std::lock_guard lock(sightingsLock);
  sightingSet().insert(stagingPath);
}

std::vector<std::string> RecoverySightings::all() {
  const std::lock_guard lock(sightingsLock);
  return {sightingSet().begin(), sightingSet().end()};
}

void RecoverySightings::clear() {
  const std::lock_guard lock(sightingsLock);
  sightingSet().clear();
}

}  // namespace quarvel
