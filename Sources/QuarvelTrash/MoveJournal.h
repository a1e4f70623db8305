#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuarvelEngine/FileIdentity.h"
#include "QuarvelSystem/FileDescriptor.h"
#include "QuarvelSystem/SystemResult.h"
#include "QuarvelTrash/MoveArea.h"
#include "QuarvelTrash/MoveRecord.h"

namespace quarvel {

// Why the journal folder takes no record: no move starts then.
enum class MoveJournalProblem {
  missing,     // no folder was given
  link,        // the folder, or one on its path, is a symbolic link
  notFolder,   // something that is not a folder has its name
  notOwned,    // the folder is not the user's
  shared,      // group or others may write in it
  readOnly,    // it is on a file system mounted read-only
  full,        // its drive, or the user's quota there, has no room for a record
  unwritable,  // it cannot be made, opened or written otherwise (`error` says why)
};

// "missing", "link", ...: for the probe and test output.
std::string_view toString(MoveJournalProblem problem);

struct MoveJournalRefusal {
  MoveJournalProblem problem = MoveJournalProblem::unwritable;
  int error = 0;         // the errno, for `readOnly`, `full` and `unwritable`
  std::string folder{};  // the journal folder

  bool operator==(const MoveJournalRefusal&) const = default;
};

// The journal of careful moves: one file <UUID>.json per move in the app's
// data folder (Quarvel/Moves, a parameter), written whole before the move
// makes its staging folder and removed, with its folder flushed, once the
// move's own clean-up has finished. Every mover is given one: there is no
// journal without a folder, and a folder that cannot be trusted with the
// records (not the user's, writable by others, a link) or written takes
// none, so the move does not start.
//
// The move holds an exclusive flock on its record from the moment the
// record has its name until the record is gone, so a record whose lock can
// be taken at once belongs to a move that is no longer running. Whoever
// acts on a record takes that lock without waiting and holds it while
// acting. Only regular files of the user, of a bounded size, are records:
// anything else in the folder is never opened for reading, and a lock held
// on it means nothing.
class MoveJournal {
 public:
  MoveJournal(std::string folder, MoveArea area);

  const std::string& folder() const { return folder_; }
  MoveArea area() const { return area_; }

  // This journal for another area's moves.
  MoveJournal forArea(MoveArea area) const { return {folder_, area}; }

  // The largest record read.
  static constexpr std::size_t recordLimit = 65'536;

  // A running move's record, locked while this object lives. Dropping it
  // without `finish` leaves the record for the recovery list.
  class Lease {
   public:
    Lease() = default;
    Lease(Lease&&) noexcept = default;
    Lease& operator=(Lease&&) noexcept = default;

    bool active() const { return static_cast<bool>(record_); }

    // Writes the record again, whole and under the same lock, with the
    // staging folder's identity and the entry it is about to take in.
    SystemResult<void> stagingMade(const FileIdentity& staging,
                                   const std::optional<MovedEntry>& item);

    // The move's clean-up has finished: the record goes, the folder is
    // flushed, and the lock is let go.
    void finish();

   private:
    friend class MoveJournal;
    FileDescriptor folder_;
    FileDescriptor record_;
    MoveRecord content_;
  };

  // Writes `record` (its area is this journal's) and locks it, after making
  // the folder (0700) when it is missing and checking that it may hold
  // records. Nothing is written on a refusal.
  std::expected<Lease, MoveJournalRefusal> begin(MoveRecord record) const;

  // Whether the folder takes a record now: none when it does. A missing
  // folder is made (0700), as the first record would make it, and a trial
  // file is written in it and removed, so that a read-only or full drive,
  // or a folder the user may not write in, refuses before a move makes
  // anything. The trial file proves what a check of permission bits cannot:
  // the file system's own answer, for root as for anyone.
  static std::optional<MoveJournalRefusal> refusal(const std::string& folder);

  // One record found in the journal folder.
  struct Entry {
    std::string id;
    std::optional<MoveRecord> record;  // none when it cannot be read as one
    bool running = false;              // its lock is held by a move
  };

  // The most names of things that are not records kept by a read: a folder
  // others may write in can hold any number of them.
  static constexpr std::size_t notRecordsKept = 20;

  // What the folder holds, read without taking any lock for longer than
  // the read, whatever its state: the records it holds as far as they can
  // be trusted (regular files of the user named after a move), the names of
  // anything else (the first notRecordsKept, and how many there are), and
  // why it would take no new record. A folder that is a link, or cannot be
  // opened, lists nothing.
  struct Contents {
    std::vector<Entry> entries;
    std::vector<std::string> notRecords;  // names, at most notRecordsKept
    std::size_t notRecordCount = 0;       // all of them
    std::optional<MoveJournalRefusal> refusal;
  };
  static Contents read(const std::string& folder);

  // A record taken for acting on: its lock held, the name checked to still
  // be the locked file.
  class Claim {
   public:
    const MoveRecord& record() const { return record_; }
    // Removes the record and flushes the folder; the lock goes with it.
    void remove();

   private:
    friend class MoveJournal;
    FileDescriptor folder_;
    FileDescriptor file_;
    std::string name_;
    MoveRecord record_;
  };

  // The record of move `id`, locked without waiting: EWOULDBLOCK while its
  // move runs, ENOENT when there is none (nor a record file of the user
  // under its name), EINVAL when it cannot be read.
  static SystemResult<Claim> claim(const std::string& folder, std::string_view id);

  // Removes the record of move `id` when it is one of the user's that no
  // move holds and that cannot be read as a record: once its move was dealt
  // with through the receipt of its staging folder, nothing else names it.
  static void discardUnreadable(const std::string& folder, std::string_view id);

  // The file name of a move's record.
  static std::string fileName(std::string_view id);

 private:
  std::string folder_;
  MoveArea area_ = MoveArea::trashReview;
};

}  // namespace quarvel
