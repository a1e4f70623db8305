#include "QuarvelTrash/MoveJournal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

#include "QuarvelCore/Uuid.h"
#include "QuarvelSystem/DurableFile.h"
#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/PathText.h"
#include "QuarvelSystem/RecoveryFolder.h"
#include "QuarvelSystem/SmallFileRead.h"

namespace quarvel {
namespace {

constexpr std::string_view suffix = ".json";
constexpr int lockAttempts = 3;

// The id of a record file's name; none for any other name.
std::optional<std::string> idOf(std::string_view name) {
  if (!name.ends_with(suffix)) return std::nullopt;
  const std::string_view id = name.substr(0, name.size() - suffix.size());
  const auto uuid = Uuid::fromString(id);
  if (!uuid || uuid->toString() != id) return std::nullopt;
  return std::string(id);
}

// Only a regular file of the user, small enough to be a record, is read as
// one: a FIFO, a device, a link or another user's file never is.
bool mayBeRecord(const struct stat& status) {
  return S_ISREG(status.st_mode) && status.st_uid == ::geteuid() &&
         static_cast<std::uint64_t>(status.st_size) <= MoveJournal::recordLimit;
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

enum class Found { locked, running, gone, notRecord, failed };

struct Opened {
  Found found = Found::failed;
  int error = 0;
  Locked locked;
};

// The record file `name` of the open folder, looked at before it is opened
// and opened without blocking or following a link, then locked with
// `operation` (LOCK_EX or LOCK_SH) without waiting, and read. A running
// move's record is read under no lock, only to name it. A file that lost
// its name to a newer write of the same record while it was locked is
// opened again.
Opened lockedRecord(int folder, std::string_view name, int operation) {
  for (int attempt = 0; attempt < lockAttempts; ++attempt) {
    const auto named = statAt(folder, name);
    if (!named) return {named.error() == ENOENT ? Found::gone : Found::failed, named.error(), {}};
    if (!mayBeRecord(*named)) return {Found::notRecord, 0, {}};
    auto file = openAt(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (!file) {
      if (file.error() == ENOENT) return {Found::gone, ENOENT, {}};
      if (file.error() == ELOOP) return {Found::notRecord, 0, {}};
      return {Found::failed, file.error(), {}};
    }
    const auto opened = statOf(file->get());
    if (!opened || !mayBeRecord(*opened) || FileIdentity::of(*opened) != FileIdentity::of(*named)) {
      continue;  // replaced between the look and the open
    }
    const auto read = [&] {
      std::optional<MoveRecord> record;
      if (const auto text = readSmallFile(*file, MoveJournal::recordLimit)) {
        record = MoveRecord::fromJson(*text);
      }
      return record;
    };
    if (::flock(file->get(), operation | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK) return {Found::failed, errno, {}};
      auto record = read();
      return {Found::running, EWOULDBLOCK, Locked{std::move(*file), std::move(record)}};
    }
    if (!sameFile(folder, name, file->get())) continue;
    auto record = read();
    return {Found::locked, 0, Locked{std::move(*file), std::move(record)}};
  }
  return {Found::running, EWOULDBLOCK, {}};
}

std::unexpected<MoveJournalRefusal> refused(MoveJournalProblem problem, const std::string& folder,
                                            int error = 0) {
  return std::unexpected(MoveJournalRefusal{problem, error, folder});
}

// A write into the folder that failed with `error`.
std::unexpected<MoveJournalRefusal> refusedWrite(int error, const std::string& folder) {
  switch (error) {
    case EROFS: return refused(MoveJournalProblem::readOnly, folder, error);
    case ENOSPC:
    case EDQUOT: return refused(MoveJournalProblem::full, folder, error);
    default: return refused(MoveJournalProblem::unwritable, folder, error);
  }
}

// About the size of a record: room for this is room for the record.
constexpr std::size_t trialBytes = 4'096;

// Writes a trial file the size of a record into the open folder and removes
// it. Named like a record write cut short, so that a read of the folder
// meanwhile, or after a crash, takes it for the journal's own.
SystemResult<void> writeTrial(int folder) {
  const std::string name = std::string(DurableFile::stagingPrefix) + "check-" +
                           Uuid::unique().toString();
  auto file = openAt(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, 0600);
  if (!file) return std::unexpected(file.error());
  const auto written = writeAll(file->get(), std::string(trialBytes, '\n'));
  ::unlinkat(folder, name.c_str(), 0);
  if (!written) return std::unexpected(written.error());
  return {};
}

// Why an open of the folder's path failed: the first piece of the path,
// from "/", that is a link or no folder (only read, to say why).
std::unexpected<MoveJournalRefusal> refusedFor(int error, const std::string& folder) {
  if (error == ELOOP || error == ENOTDIR) {
    std::string path;
    for (const std::string_view piece : pathPieces(folder)) {
      path.append("/").append(piece);
      struct stat status {};
      if (::lstat(path.c_str(), &status) != 0) break;
      if (S_ISLNK(status.st_mode)) return refused(MoveJournalProblem::link, folder);
      if (!S_ISDIR(status.st_mode)) return refused(MoveJournalProblem::notFolder, folder);
    }
  }
  return refused(MoveJournalProblem::unwritable, folder, error);
}

// The status of the open folder judged for holding records: the user's,
// nobody else's to write in.
std::optional<MoveJournalRefusal> judged(const struct stat& status, const std::string& folder) {
  if (!S_ISDIR(status.st_mode)) return MoveJournalRefusal{MoveJournalProblem::notFolder, 0, folder};
  if (status.st_uid != ::geteuid()) {
    return MoveJournalRefusal{MoveJournalProblem::notOwned, 0, folder};
  }
  if ((status.st_mode & 022) != 0) return MoveJournalRefusal{MoveJournalProblem::shared, 0, folder};
  return std::nullopt;
}

// The folder, opened without a link anywhere in its path and judged; with
// `make`, made first (0700) when missing.
std::expected<FileDescriptor, MoveJournalRefusal> openFolder(const std::string& folder, bool make) {
  if (folder.empty()) return refused(MoveJournalProblem::missing, folder);
  auto opened = openNoLinks(folder, O_RDONLY | O_DIRECTORY);
  if (!opened && opened.error() == ENOENT && make) {
    if (auto made = createFoldersNoLinks(folder); !made && made.error() != EEXIST) {
      return refusedWrite(made.error(), folder);
    }
    opened = openNoLinks(folder, O_RDONLY | O_DIRECTORY);
  }
  if (!opened) return refusedFor(opened.error(), folder);
  const auto status = statOf(opened->get());
  if (!status) return refused(MoveJournalProblem::unwritable, folder, status.error());
  if (auto problem = judged(*status, folder)) return std::unexpected(std::move(*problem));
  // The records name the user's items: nobody else reads them either.
  if ((status->st_mode & 077) != 0) ::fchmod(opened->get(), 0700);
  return std::move(*opened);
}

}  // namespace

std::string_view toString(MoveJournalProblem problem) {
  switch (problem) {
    case MoveJournalProblem::missing: return "missing";
    case MoveJournalProblem::link: return "link";
    case MoveJournalProblem::notFolder: return "notFolder";
    case MoveJournalProblem::notOwned: return "notOwned";
    case MoveJournalProblem::shared: return "shared";
    case MoveJournalProblem::readOnly: return "readOnly";
    case MoveJournalProblem::full: return "full";
    case MoveJournalProblem::unwritable: return "unwritable";
  }
  return "unwritable";
}

MoveJournal::MoveJournal(std::string folder, MoveArea area)
    : folder_(std::move(folder)), area_(area) {}

std::string MoveJournal::fileName(std::string_view id) {
  return std::string(id) + std::string(suffix);
}

std::expected<MoveJournal::Lease, MoveJournalRefusal> MoveJournal::begin(MoveRecord record) const {
  record.area = area_;
  const auto text = record.json();
  if (!text) return refused(MoveJournalProblem::unwritable, folder_, EILSEQ);
  auto folder = openFolder(folder_, true);
  if (!folder) return std::unexpected(folder.error());
  auto file =
      DurableFile::createLocked(folder->get(), fileName(record.id), *text, 0600, record.id, false);
  if (!file) return refusedWrite(file.error(), folder_);
  Lease lease;
  lease.folder_ = std::move(*folder);
  lease.record_ = std::move(*file);
  lease.content_ = std::move(record);
  return lease;
}

std::optional<MoveJournalRefusal> MoveJournal::refusal(const std::string& folder) {
  auto opened = openFolder(folder, true);
  if (!opened) return std::move(opened.error());
  if (auto written = writeTrial(opened->get()); !written) {
    return refusedWrite(written.error(), folder).error();
  }
  return std::nullopt;
}

SystemResult<void> MoveJournal::Lease::stagingMade(const FileIdentity& staging,
                                                   const std::optional<MovedEntry>& item) {
  if (!active()) return std::unexpected(EBADF);
  content_.staging = staging;
  content_.item = item;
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
  if (sameFile(folder_.get(), fileName(content_.id), record_.get()) &&
      ::unlinkat(folder_.get(), fileName(content_.id).c_str(), 0) == 0) {
    ::fsync(folder_.get());
  }
  record_.reset();
  folder_.reset();
}

MoveJournal::Contents MoveJournal::read(const std::string& folder) {
  Contents contents;
  contents.refusal = refusal(folder);
  if (folder.empty()) return contents;
  auto opened = openNoLinks(folder, O_RDONLY | O_DIRECTORY);
  if (!opened) return contents;
  const auto names = RecoveryFolder::listing(opened->get());
  if (!names) {
    if (!contents.refusal) {
      contents.refusal = MoveJournalRefusal{MoveJournalProblem::unwritable, names.error(), folder};
    }
    return contents;
  }
  const auto notRecord = [&contents](const std::string& name) {
    if (contents.notRecords.size() < notRecordsKept) contents.notRecords.push_back(name);
    ++contents.notRecordCount;
  };
  for (const auto& name : *names) {
    const auto id = idOf(name);
    if (!id) {
      // A record write cut short is the journal's own; anything else is
      // named, since nothing but records belongs here.
      if (!name.starts_with(DurableFile::stagingPrefix)) notRecord(name);
      continue;
    }
    Opened found = lockedRecord(opened->get(), name, LOCK_SH);
    switch (found.found) {
      case Found::gone: continue;  // finished meanwhile
      case Found::notRecord:
      case Found::failed: notRecord(name); continue;
      case Found::running:
      case Found::locked: break;
    }
    Entry entry{*id, std::move(found.locked.record), found.found == Found::running};
    if (entry.record && entry.record->id != entry.id) entry.record.reset();
    contents.entries.push_back(std::move(entry));
  }
  return contents;
}

SystemResult<MoveJournal::Claim> MoveJournal::claim(const std::string& folder,
                                                    std::string_view id) {
  if (folder.empty()) return std::unexpected(ENOENT);
  auto opened = openNoLinks(folder, O_RDONLY | O_DIRECTORY);
  if (!opened) {
    // A link is no journal folder: nothing in it is a record of this user's.
    if (opened.error() == ELOOP || opened.error() == ENOTDIR) return std::unexpected(ENOENT);
    return std::unexpected(opened.error());
  }
  const std::string name = fileName(id);
  Opened found = lockedRecord(opened->get(), name, LOCK_EX);
  switch (found.found) {
    case Found::gone:
    case Found::notRecord: return std::unexpected(ENOENT);
    case Found::running: return std::unexpected(EWOULDBLOCK);
    case Found::failed: return std::unexpected(found.error);
    case Found::locked: break;
  }
  if (!found.locked.record || found.locked.record->id != id) return std::unexpected(EINVAL);
  Claim claim;
  claim.folder_ = std::move(*opened);
  claim.file_ = std::move(found.locked.file);
  claim.name_ = name;
  claim.record_ = std::move(*found.locked.record);
  return claim;
}

void MoveJournal::discardUnreadable(const std::string& folder, std::string_view id) {
  if (folder.empty()) return;
  auto opened = openNoLinks(folder, O_RDONLY | O_DIRECTORY);
  if (!opened) return;
  const std::string name = fileName(id);
  Opened found = lockedRecord(opened->get(), name, LOCK_EX);
  if (found.found != Found::locked || found.locked.record) return;
  if (sameFile(opened->get(), name, found.locked.file.get()) &&
      ::unlinkat(opened->get(), name.c_str(), 0) == 0) {
    ::fsync(opened->get());
  }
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
