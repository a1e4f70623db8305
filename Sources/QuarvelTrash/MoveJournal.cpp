#include "QuarvelTrash/MoveJournal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "QuarvelCore/Uuid.h"
#include "QuarvelSystem/DurableFile.h"
#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/RecoveryFolder.h"
#include "QuarvelSystem/SmallFileRead.h"

namespace quarvel {
namespace {

constexpr std::string_view suffix = ".json";
constexpr std::size_t recordLimit = 65'536;
constexpr int lockAttempts = 3;

// The id of a record file's name; none for any other name.
std::optional<std::string> idOf(std::string_view name) {
  if (!name.ends_with(suffix)) return std::nullopt;
  const std::string_view id = name.substr(0, name.size() - suffix.size());
  const auto uuid = Uuid::fromString(id);
  if (!uuid || uuid->toString() != id) return std::nullopt;
  return std::string(id);
}

bool sameFile(int folder, std::string_view name, int file) {
  const auto named = statAt(folder, name);
  const auto opened = statOf(file);
  return named && opened && FileIdentity::of(*named) == FileIdentity::of(*opened);
}

struct Locked {
  FileDescriptor file;
  std::optional<MoveRecord> record;
};

// The record file `name` of the open folder, locked with `operation`
// (LOCK_EX or LOCK_SH) without waiting, and read. A file that lost its name
// to a newer write of the same record while it was locked is opened again.
SystemResult<Locked> lockedRecord(int folder, std::string_view name, int operation) {
  for (int attempt = 0; attempt < lockAttempts; ++attempt) {
    auto file = openAt(folder, name, O_RDONLY | O_NOFOLLOW);
    if (!file) return std::unexpected(file.error());
    if (::flock(file->get(), operation | LOCK_NB) != 0) return std::unexpected(errno);
    if (!sameFile(folder, name, file->get())) continue;
    const auto text = readSmallFile(*file, recordLimit);
    std::optional<MoveRecord> record;
    if (text) record = MoveRecord::fromJson(*text);
    return Locked{std::move(*file), std::move(record)};
  }
  return std::unexpected(EWOULDBLOCK);
}

SystemResult<FileDescriptor> openFolder(const std::string& folder) {
  return openNoLinks(folder, O_RDONLY | O_DIRECTORY);
}

}  // namespace

MoveJournal::MoveJournal(std::string folder, MoveArea area)
    : folder_(std::move(folder)), area_(area) {}

std::string MoveJournal::fileName(std::string_view id) {
  return std::string(id) + std::string(suffix);
}

SystemResult<MoveJournal::Lease> MoveJournal::begin(MoveRecord record) const {
  if (!enabled()) return Lease{};
  record.area = area_;
  const auto text = record.json();
  if (!text) return std::unexpected(EILSEQ);
  if (auto made = createFoldersNoLinks(folder_); !made) return std::unexpected(made.error());
  auto folder = openFolder(folder_);
  if (!folder) return std::unexpected(folder.error());
  auto file =
      DurableFile::createLocked(folder->get(), fileName(record.id), *text, 0600, record.id, false);
  if (!file) return std::unexpected(file.error());
  Lease lease;
  lease.folder_ = std::move(*folder);
  lease.record_ = std::move(*file);
  lease.content_ = std::move(record);
  return lease;
}

SystemResult<void> MoveJournal::Lease::stagingMade(const FileIdentity& staging) {
  if (!active()) return {};
  content_.staging = staging;
  const auto text = content_.json();
  if (!text) return std::unexpected(EILSEQ);
  auto file = DurableFile::createLocked(folder_.get(), fileName(content_.id), *text, 0600,
                                        content_.id, true);
  if (!file) return std::unexpected(file.error());
  // The new file is locked and named before the old one lets its lock go.
  record_ = std::move(*file);
  return {};
}

void MoveJournal::Lease::finish() {
  if (!active()) return;
  if (::unlinkat(folder_.get(), fileName(content_.id).c_str(), 0) == 0) ::fsync(folder_.get());
  record_.reset();
  folder_.reset();
}

SystemResult<std::vector<MoveJournal::Entry>> MoveJournal::entries(const std::string& folder) {
  std::vector<Entry> found;
  auto opened = openFolder(folder);
  if (!opened) {
    if (opened.error() == ENOENT) return found;
    return std::unexpected(opened.error());
  }
  const auto names = RecoveryFolder::listing(opened->get());
  if (!names) return std::unexpected(names.error());
  for (const auto& name : *names) {
    const auto id = idOf(name);
    if (!id) continue;
    Entry entry{*id, std::nullopt, false};
    auto locked = lockedRecord(opened->get(), name, LOCK_SH);
    if (!locked) {
      if (locked.error() == ENOENT) continue;  // finished meanwhile
      entry.running = locked.error() == EWOULDBLOCK;
      // A running move's record is read without its lock: only to name it.
      if (const auto text = readSmallFile(opened->get(), name, recordLimit)) {
        entry.record = MoveRecord::fromJson(*text);
      }
    } else {
      entry.record = std::move(locked->record);
    }
    if (entry.record && entry.record->id != entry.id) entry.record.reset();
    found.push_back(std::move(entry));
  }
  return found;
}

SystemResult<MoveJournal::Claim> MoveJournal::claim(const std::string& folder,
                                                    std::string_view id) {
  auto opened = openFolder(folder);
  if (!opened) return std::unexpected(opened.error());
  const std::string name = fileName(id);
  auto locked = lockedRecord(opened->get(), name, LOCK_EX);
  if (!locked) return std::unexpected(locked.error());
  if (!locked->record || locked->record->id != id) return std::unexpected(EINVAL);
  Claim claim;
  claim.folder_ = std::move(*opened);
  claim.file_ = std::move(locked->file);
  claim.name_ = name;
  claim.record_ = std::move(*locked->record);
  return claim;
}

void MoveJournal::Claim::remove() {
  if (!file_) return;
  if (sameFile(folder_.get(), name_, file_.get()) &&
      ::unlinkat(folder_.get(), name_.c_str(), 0) == 0) {
    ::fsync(folder_.get());
  }
  file_.reset();
}

}  // namespace quarvel
