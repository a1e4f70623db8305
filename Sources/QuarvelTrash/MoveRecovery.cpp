#include "QuarvelTrash/MoveRecovery.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <mutex>
#include <optional>
#include <set>

#include <nlohmann/json.hpp>

#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/PathText.h"
#include "QuarvelSystem/RecoveryFolder.h"
#include "QuarvelSystem/SmallFileRead.h"
#include "QuarvelSystem/WalkMount.h"
#include "QuarvelTrash/FolderByIdentity.h"
#include "QuarvelTrash/MoveJournal.h"
#include "QuarvelTrash/ScopedTrashCapture.h"
#include "QuarvelTrash/TrashInfoFile.h"

namespace quarvel {
namespace {

constexpr std::size_t receiptLimit = RecoveryFolder::leftoverFileLimit;
constexpr std::size_t sizeWalkLimit = 1'000'000;  // entries counted for one item's size
constexpr std::string_view deletionOperation = "delete-with-backup";
constexpr std::string_view backupPrefix = "Quarvel-Backup-";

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
  std::optional<std::uint64_t> expectedInode;  // none in a Maven marker's receipt
  std::string backupPath;

  std::string originalPath() const { return childPath(originalParent, originalName); }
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
  Receipt receipt{*parent, *name, textOf("operation").value_or(""),
                  textOf("itemType").value_or("") == "directory", std::nullopt,
                  textOf("backupPath").value_or("")};
  if (const auto inode = textOf("expectedInode")) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(inode->data(), inode->data() + inode->size(), value);
    if (error == std::errc{} && end == inode->data() + inode->size() && !inode->empty()) {
      receipt.expectedInode = value;
    }
  }
  if (!receipt.backupPath.starts_with('/')) receipt.backupPath.clear();
  return receipt;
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
struct OpenedStaging {
  FileDescriptor parent;
  FileDescriptor staging;
  struct statx status {};
  SplitPath path;
};

// Orphan info files are ours to remove only for a move to the Trash whose
// receipt names the folder that holds its staging folder.
bool movesToTrash(const Receipt& receipt) {
  return receipt.operation == "move-to-trash" || receipt.operation == "verified-batch-to-trash";
}

// The status of the staging folder at `path`, read without following a link.
std::optional<struct statx> folderAt(const std::string& path) {
  const auto pieces = split(path);
  if (!pieces) return std::nullopt;
  auto parent = openNoLinks(pieces->parent, O_RDONLY | O_DIRECTORY);
  if (!parent) return std::nullopt;
  const auto status = statxAt(parent->get(), pieces->name);
  if (!status || !S_ISDIR(status->stx_mode)) return std::nullopt;
  return *status;
}

// Whether the staging folder at `path` is the one of `record`: by identity,
// by its name while none is recorded.
bool holdsFolderOf(const MoveRecord& record, const std::string& path) {
  const auto status = folderAt(path);
  if (!status) return false;
  if (record.staging) return FileIdentity::of(*status) == *record.staging;
  const auto pieces = split(path);
  return pieces && RecoveryFolder::idOf(pieces->name) == record.id;
}

// Where the staging folder of `record` is now: at its recorded path while
// that holds it (the recorded folder, by identity, when the record has
// one), else, by identity (by its name while none is recorded), among the
// sightings, then below the nearest folder of its path that still exists.
std::optional<std::string> locateNear(const MoveRecord& record,
                                      const std::vector<std::string>& sightings) {
  if (holdsFolderOf(record, record.stagingPath)) return record.stagingPath;
  for (const std::string& sighting : sightings) {
    if (sighting != record.stagingPath && holdsFolderOf(record, sighting)) return sighting;
  }
  const auto pieces = split(record.stagingPath);
  if (!pieces) return std::nullopt;
  auto found = FolderByIdentity::find(FolderByIdentity::nearestExisting(pieces->parent),
                                      record.staging, pieces->name);
  if (found && holdsFolderOf(record, *found)) return found;
  return std::nullopt;
}

// The wider pass for the records the near search missed (`found` none),
// in one walk of the whole home, by identity alone: the staging folder's
// own when recorded, else the recorded folder that held the item, with the
// staging folder under its name there. A folder moved out of the home stays
// unfound.
void locateInHome(const std::vector<const MoveRecord*>& records,
                  std::vector<std::optional<std::string>>& found, const std::string& home) {
  if (home.empty()) return;
  struct Sought {
    std::size_t record;
    bool parent;  // the folder that held the item, not the staging folder
  };
  std::vector<FileIdentity> identities;
  std::vector<Sought> sought;
  for (std::size_t index = 0; index < records.size(); ++index) {
    const MoveRecord& record = *records[index];
    if (found[index]) continue;
    if (record.staging) {
      identities.push_back(*record.staging);
      sought.push_back({index, false});
    }
    if (record.originalParent != FileIdentity{}) {
      identities.push_back(record.originalParent);
      sought.push_back({index, true});
    }
  }
  if (identities.empty()) return;
  const auto met = FolderByIdentity::findEach(home, identities, FolderByIdentity::homeLimits);
  for (std::size_t at = 0; at < sought.size(); ++at) {
    const MoveRecord& record = *records[sought[at].record];
    auto& place = found[sought[at].record];
    if (place || !met[at]) continue;
    std::string path = *met[at];
    if (sought[at].parent) {
      const auto pieces = split(record.stagingPath);
      if (!pieces) continue;
      path = childPath(path, pieces->name);
    }
    if (holdsFolderOf(record, path)) place = std::move(path);
  }
}

// Where the staging folder of `record` is now, the whole home searched when
// it is not near its old place.
std::optional<std::string> locate(const MoveRecord& record,
                                  const std::vector<std::string>& sightings,
                                  const std::string& home) {
  std::vector<std::optional<std::string>> found{locateNear(record, sightings)};
  locateInHome({&record}, found, home);
  return found.front();
}

// The backup folder's UUID, from its name.
std::string backupIdOf(const std::string& backupPath) {
  const auto pieces = split(withoutTrailingSlashes(backupPath));
  if (!pieces || !pieces->name.starts_with(backupPrefix)) return {};
  return pieces->name.substr(backupPrefix.size());
}

}  // namespace

MoveRecovery::MoveRecovery(std::string movesFolder, std::string homeTrash,
                           std::vector<std::string> sightings, std::string home)
    : movesFolder_(std::move(movesFolder)),
      homeTrash_(withoutTrailingSlashes(std::move(homeTrash))),
      sightings_(std::move(sightings)),
      home_(std::move(home)) {}

namespace {

// The staging folder at `stagingPath` opened again: its parent without
// links, its status, the hook, then the folder itself compared by identity.
// `expected` is the record's identity of it, when there is one.
std::expected<OpenedStaging, RecoveryFailure> reopen(const std::string& stagingPath,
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
  return OpenedStaging{std::move(*parent), std::move(*staging), *opened, *path};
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
bool removeFolder(const OpenedStaging& opened, const std::vector<std::string>& files) {
  for (const auto& name : files) ::unlinkat(opened.staging.get(), name.c_str(), 0);
  const auto now = statxAt(opened.parent.get(), opened.path.name);
  if (!now || !RecoveryFolder::sameFolder(opened.status, *now)) return false;
  if (::unlinkat(opened.parent.get(), opened.path.name.c_str(), AT_REMOVEDIR) != 0) return false;
  ::fsync(opened.parent.get());
  return true;
}

// Whether `entry` (read without following a link) is the one the move took
// in: the record's identity and type, else the receipt's inode and kind.
// With neither, a link never is: it would give the user's name to whatever
// it points at.
bool isMovedEntry(const struct statx& entry, const MoveRecord* record,
                  const std::optional<Receipt>& receipt) {
  if (record && record->item) {
    return FileIdentity::of(entry) == record->item->identity &&
           (entry.stx_mode & S_IFMT) == record->item->type;
  }
  if (receipt && receipt->expectedInode) {
    return entry.stx_ino == *receipt->expectedInode &&
           S_ISDIR(entry.stx_mode) == receipt->isDirectory && !S_ISLNK(entry.stx_mode);
  }
  return !S_ISLNK(entry.stx_mode);
}

// Where the item of a move whose staging folder holds nothing of the
// user's is now: still in its place (the entry under its name in the folder
// that holds the staging folder is the one the move would have taken), in
// the Trash, or deleted by a deletion after a backup.
void placeLeftoverItem(InterruptedMove& move, const OpenedStaging& opened, const MoveRecord* record,
                       const std::optional<Receipt>& receipt, const std::string& homeTrash) {
  if (move.itemName.empty()) return;
  if (const auto there = statxAt(opened.parent.get(), move.itemName)) {
    // A record without the entry's identity belongs to a move that never
    // took it: what has the name is the item, untouched by it.
    const bool untaken = record && !record->item;
    if (untaken || ((record || (receipt && receipt->expectedInode)) &&
                    isMovedEntry(*there, record, receipt))) {
      move.item = InterruptedMove::Item::inPlace;
      return;
    }
  }
  if (move.deletion) {
    move.item = InterruptedMove::Item::deleted;
    return;
  }
  if (const auto trashed = TrashInfoFile::placed(move.id, move.originalPath, homeTrash,
                                                 opened.path.parent, opened.status)) {
    move.item = InterruptedMove::Item::inTrash;
    move.trashName = *trashed;
  }
}

// What the staging folder at `stagingPath` holds, looked into after it was
// opened again by identity; `record` is its journal record when it has one.
std::expected<InterruptedMove, RecoveryFailure> inspect(
    const std::string& stagingPath, const MoveRecord* record, const std::string& homeTrash,
    const std::function<void(const std::string&)>& hook) {
  auto opened = reopen(stagingPath, record ? record->staging : std::nullopt, hook);
  if (!opened) return std::unexpected(opened.error());
  InterruptedMove move;
  move.id = std::string(RecoveryFolder::idOf(opened->path.name));
  move.stagingPath = stagingPath;
  move.recorded = record != nullptr;
  const bool leftover = ownFilesOnly(opened->staging.get()).has_value();
  move.kind = leftover ? InterruptedMove::Kind::leftover : InterruptedMove::Kind::holdsItem;
  const auto receipt = receiptIn(opened->staging.get());
  if (record) {
    move.area = record->area;
    move.originalPath = record->originalPath;
    move.isDirectory = record->isDirectory;
    move.startedAt = record->startedAt;
    move.itemName = record->itemName();
    move.deletion = record->area == MoveArea::deleteWithBackup;
    move.backupPath = record->backupPath;
    if (stagingPath != record->stagingPath) {
      move.folder = InterruptedMove::Folder::moved;
      move.recordedStagingPath = record->stagingPath;
    }
  } else if (receipt) {
    move.originalPath = receipt->originalPath();
    move.isDirectory = receipt->isDirectory;
    move.itemName = receipt->originalName;
    move.deletion = receipt->operation == deletionOperation;
  }
  if (move.backupPath.empty() && receipt) move.backupPath = receipt->backupPath;
  move.backupId = backupIdOf(move.backupPath);
  if (!move.itemName.empty()) move.putBackPath = childPath(opened->path.parent, move.itemName);
  if (!leftover && !move.itemName.empty()) {
    move.bytes = bytesOf(opened->staging.get(), move.itemName);
    if (statxAt(opened->staging.get(), move.itemName)) move.item = InterruptedMove::Item::staged;
  } else if (leftover) {
    placeLeftoverItem(move, *opened, record, receipt, homeTrash);
  }
  return move;
}

// A recorded move as its record alone tells it, its folder not looked into.
InterruptedMove fromRecord(const MoveRecord& record, InterruptedMove::Kind kind) {
  InterruptedMove move;
  move.id = record.id;
  move.kind = kind;
  move.area = record.area;
  move.originalPath = record.originalPath;
  move.itemName = record.itemName();
  move.isDirectory = record.isDirectory;
  move.startedAt = record.startedAt;
  move.stagingPath = record.stagingPath;
  move.recorded = true;
  move.deletion = record.area == MoveArea::deleteWithBackup;
  move.backupPath = record.backupPath;
  move.backupId = backupIdOf(record.backupPath);
  return move;
}

// A record whose folder was not found, listed with its last known path.
InterruptedMove outOfReach(const MoveRecord& record) {
  InterruptedMove move = fromRecord(record, InterruptedMove::Kind::outOfReach);
  move.folder = InterruptedMove::Folder::unknown;
  if (const auto pieces = split(record.stagingPath)) {
    move.whereItWas = FolderByIdentity::nearestExisting(pieces->parent);
  }
  return move;
}

// A record whose folder, at `stagingPath`, cannot be trusted (open to
// others, or another folder than the recorded one): listed from the record,
// as possibly holding its item. Nothing is looked into; Put back refuses
// until it is the recorded private folder again.
InterruptedMove untrusted(const MoveRecord& record, const std::string& stagingPath) {
  InterruptedMove move = fromRecord(record, InterruptedMove::Kind::holdsItem);
  move.stagingPath = stagingPath;
  return move;
}

// A folder named after the move `record` that is not its recorded folder
// (another identity: copied back from elsewhere, or made anew), at the
// recorded path or where a review found it.
std::optional<std::string> namesake(const MoveRecord& record,
                                    const std::vector<std::string>& sightings) {
  if (folderAt(record.stagingPath)) return record.stagingPath;
  for (const std::string& sighting : sightings) {
    const auto path = split(sighting);
    if (path && RecoveryFolder::idOf(path->name) == record.id && folderAt(sighting)) {
      return sighting;
    }
  }
  return std::nullopt;
}

}  // namespace

SystemResult<RecoveryListing> MoveRecovery::list() const {
  RecoveryListing listing;
  std::set<std::string> seen;         // staging paths listed
  std::set<std::string> running;      // ids of moves still running
  std::vector<std::string> unreadable;  // ids of records that cannot be read
  const auto add = [&](const std::string& stagingPath, const MoveRecord* record) {
    if (!seen.insert(stagingPath).second) return true;
    auto move = inspect(stagingPath, record, homeTrash_, reopenHook_);
    if (move) {
      listing.moves.push_back(std::move(*move));
      return true;
    }
    if (move.error().reason == RecoveryRefusal::changed) {
      // A recorded move stays listed whatever became of its folder.
      if (record) {
        listing.moves.push_back(untrusted(*record, stagingPath));
      } else {
        listing.changed.push_back(stagingPath);
      }
      return true;
    }
    seen.erase(stagingPath);
    return false;
  };

  const MoveJournal::Contents journal = MoveJournal::read(movesFolder_);
  listing.journal.folder = movesFolder_;
  listing.journal.refusal = journal.refusal;
  listing.journal.notRecordCount = journal.notRecordCount;
  for (const auto& name : journal.notRecords) {
    listing.journal.notRecords.push_back(childPath(movesFolder_, name));
  }
  std::vector<const MoveRecord*> records;
  for (const auto& entry : journal.entries) {
    if (entry.running) {
      running.insert(entry.id);
    } else if (!entry.record) {
      unreadable.push_back(entry.id);
    } else {
      records.push_back(&*entry.record);
    }
  }
  // Near each old place first; then one walk of the home for all the rest.
  std::vector<std::optional<std::string>> places;
  for (const MoveRecord* record : records) places.push_back(locateNear(*record, sightings_));
  locateInHome(records, places, home_);
  for (std::size_t index = 0; index < records.size(); ++index) {
    const MoveRecord& record = *records[index];
    const auto& found = places[index];
    if (found && add(*found, &record)) continue;
    if (!found && !record.staging) {
      // Cut short before its staging folder existed: nothing to recover.
      // Removed under its lock, while it still names no folder.
      if (auto claim = MoveJournal::claim(movesFolder_, record.id);
          claim && !claim->record().staging && !folderAt(record.stagingPath)) {
        claim->remove();
      }
      continue;
    }
    // One row per move: a folder of its name stands for it, untrusted.
    if (const auto other = found ? std::nullopt : namesake(record, sightings_)) {
      seen.insert(*other);
      listing.moves.push_back(untrusted(record, *other));
      continue;
    }
    listing.moves.push_back(outOfReach(record));
  }
  // Staging folders reviews met: each one not listed yet, including the
  // folder of a record that cannot be read, which its receipt describes.
  std::set<FileIdentity, decltype([](const FileIdentity& a, const FileIdentity& b) {
             return std::pair(a.device, a.inode) < std::pair(b.device, b.inode);
           })>
      listed;
  for (const auto& path : seen) {
    if (const auto status = folderAt(path)) listed.insert(FileIdentity::of(*status));
  }
  std::set<std::string> described;
  for (const auto& sighting : sightings_) {
    const auto path = split(sighting);
    if (!path || !RecoveryFolder::hasName(path->name)) continue;
    const std::string id(RecoveryFolder::idOf(path->name));
    if (running.contains(id)) continue;
    const auto status = folderAt(sighting);
    if (status && listed.contains(FileIdentity::of(*status))) continue;
    if (add(sighting, nullptr)) described.insert(id);
  }
  for (const auto& id : unreadable) {
    if (described.contains(id)) continue;
    InterruptedMove move;
    move.id = id;
    move.kind = InterruptedMove::Kind::unreadable;
    move.recorded = true;
    move.folder = InterruptedMove::Folder::unknown;
    move.recordPath = childPath(movesFolder_, MoveJournal::fileName(id));
    move.whereItWas = movesFolder_;
    listing.moves.push_back(std::move(move));
  }
  std::ranges::sort(listing.moves, {}, &InterruptedMove::stagingPath);
  return listing;
}

std::expected<InterruptedMove, RecoveryFailure> MoveRecovery::describe(
    const std::string& stagingPath) const {
  const auto path = split(stagingPath);
  if (!path || !RecoveryFolder::hasName(path->name)) return refuse(RecoveryRefusal::notFound);
  const std::string id(RecoveryFolder::idOf(path->name));
  const auto journal = MoveJournal::read(movesFolder_);
  for (const auto& entry : journal.entries) {
    if (entry.id != id) continue;
    if (entry.running) return refuse(RecoveryRefusal::running);
    // A record of another folder than the one found is not this one's.
    if (entry.record && locateNear(*entry.record, {stagingPath}) == stagingPath) {
      return inspect(stagingPath, &*entry.record, homeTrash_, reopenHook_);
    }
  }
  return inspect(stagingPath, nullptr, homeTrash_, reopenHook_);
}

namespace {

// A move to act on: its record held locked when it has one, and where its
// staging folder is now.
struct Target {
  std::optional<MoveJournal::Claim> claim;
  std::string stagingPath;
};

// The move `id`: its record, locked, with its folder wherever it went, or
// else a staging folder of that id a review found.
std::expected<Target, RecoveryFailure> target(const std::string& movesFolder,
                                              const std::vector<std::string>& sightings,
                                              const std::string& home, std::string_view id) {
  if (id.empty()) return refuse(RecoveryRefusal::notFound);
  auto claim = MoveJournal::claim(movesFolder, id);
  if (claim) {
    const MoveRecord& record = claim->record();
    // A folder of its name that is not the recorded one is what Put back
    // is refused on, by identity.
    auto found = locate(record, sightings, home);
    if (!found && record.staging) found = namesake(record, sightings);
    if (!found) {
      const auto pieces = split(record.stagingPath);
      return refuse(RecoveryRefusal::notFound,
                    pieces ? FolderByIdentity::nearestExisting(pieces->parent) : std::string());
    }
    return Target{std::move(*claim), std::move(*found)};
  }
  if (claim.error() == EWOULDBLOCK) return refuse(RecoveryRefusal::running);
  if (claim.error() != ENOENT && claim.error() != EINVAL) return failedWith(claim.error());
  for (const auto& sighting : sightings) {
    const auto path = split(sighting);
    if (path && RecoveryFolder::idOf(path->name) == id) return Target{std::nullopt, sighting};
  }
  return refuse(RecoveryRefusal::notFound);
}

// The staging folder of `target` opened again, the folder that holds it the
// recorded one (by identity, and at the receipt's path unless the record
// found the folder moved), and its receipt naming the same item.
struct Checked {
  OpenedStaging opened;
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
  const bool moved = record && target.stagingPath != record->stagingPath;
  if (record) {
    const auto parent = statxOf(opened->parent.get());
    if (!parent || FileIdentity::of(*parent) != record->originalParent) {
      return refuse(RecoveryRefusal::parentChanged, parentPath);
    }
  }
  auto receipt = receiptIn(opened->staging.get());
  if (receipt) {
    // A folder found elsewhere by its identity keeps the receipt of its old
    // place: only the item's name must agree then.
    const bool samePlace = moved || receipt->originalParent == parentPath;
    if (!samePlace || (record && record->itemName() != receipt->originalName) ||
        (record && !moved && record->originalPath != receipt->originalPath())) {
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
  auto found = target(movesFolder_, sightings_, home_, id);
  if (!found) return std::unexpected(found.error());
  auto ready = checked(*found, reopenHook_, true);
  if (!ready) return std::unexpected(ready.error());
  const OpenedStaging& opened = ready->opened;
  const Receipt& receipt = *ready->receipt;
  const MoveRecord* record = found->claim ? &found->claim->record() : nullptr;
  const std::string& name = receipt.originalName;
  const auto item = statxAt(opened.staging.get(), name);
  if (!item) {
    if (item.error() == ENOENT) return refuse(RecoveryRefusal::noItem, opened.path.parent);
    return failedWith(item.error(), opened.path.parent);
  }
  // Only the entry the move took in gets the user's name back.
  if (!isMovedEntry(*item, record, receipt)) {
    return refuse(RecoveryRefusal::changed, opened.path.parent);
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
  if (found->claim) {
    found->claim->remove();
  } else {
    MoveJournal::discardUnreadable(movesFolder_, id);
  }
  return {};
}

std::expected<void, RecoveryFailure> MoveRecovery::removeLeftover(std::string_view id) const {
  auto found = target(movesFolder_, sightings_, home_, id);
  if (!found) return std::unexpected(found.error());
  auto ready = checked(*found, reopenHook_, false);
  if (!ready) return std::unexpected(ready.error());
  const OpenedStaging& opened = ready->opened;
  const auto own = ownFilesOnly(opened.staging.get());
  if (!own) return refuse(RecoveryRefusal::notLeftover, opened.path.parent);
  if (ready->receipt && movesToTrash(*ready->receipt)) {
    TrashInfoFile::removeOrphans(std::string(id), ready->receipt->originalPath(), homeTrash_,
                                 opened.path.parent, opened.status);
  }
  if (!removeFolder(opened, *own)) return failedWith(ENOTEMPTY, opened.path.parent);
  if (found->claim) {
    found->claim->remove();
  } else {
    MoveJournal::discardUnreadable(movesFolder_, id);
  }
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
