#pragma once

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

// The journal of careful moves: one file <UUID>.json per move in the app's
// data folder (Quarvel/Moves, a parameter), written whole before the move
// makes its staging folder and removed, with its folder flushed, once the
// move's own clean-up has finished. The move holds an exclusive flock on
// its record from the moment the record has its name until the record is
// gone, so a record whose lock can be taken at once belongs to a move that
// is no longer running. Whoever acts on a record takes that lock without
// waiting and holds it while acting.
//
// A default-made journal writes nothing: moves made without one (tests of
// other behaviour, the probe without a data folder) keep no record.
class MoveJournal {
 public:
  MoveJournal() = default;
  MoveJournal(std::string folder, MoveArea area);

  bool enabled() const { return !folder_.empty(); }
  const std::string& folder() const { return folder_; }
  MoveArea area() const { return area_; }

  // This journal for another area's moves.
  MoveJournal forArea(MoveArea area) const { return {folder_, area}; }

  // A running move's record, locked while this object lives. Dropping it
  // without `finish` leaves the record for the recovery list.
  class Lease {
   public:
    Lease() = default;
    Lease(Lease&&) noexcept = default;
    Lease& operator=(Lease&&) noexcept = default;

    bool active() const { return static_cast<bool>(record_); }

    // Writes the record again with the staging folder's identity, whole,
    // under the same lock.
    SystemResult<void> stagingMade(const FileIdentity& staging);

    // The move's clean-up has finished: the record goes, the folder is
    // flushed, and the lock is let go.
    void finish();

   private:
    friend class MoveJournal;
    FileDescriptor folder_;
    FileDescriptor record_;
    MoveRecord content_;
  };

  // Writes `record` (its area is this journal's) and locks it. A journal
  // that is not enabled gives an inactive lease and writes nothing.
  SystemResult<Lease> begin(MoveRecord record) const;

  // One record found in the journal folder.
  struct Entry {
    std::string id;
    std::optional<MoveRecord> record;  // none when it cannot be read as one
    bool running = false;              // its lock is held by a move
  };

  // Every record of the folder, read without taking any lock for longer
  // than the read; none when the folder does not exist.
  static SystemResult<std::vector<Entry>> entries(const std::string& folder);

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
  // move runs, ENOENT when there is none, EINVAL when it cannot be read.
  static SystemResult<Claim> claim(const std::string& folder, std::string_view id);

  // The file name of a move's record.
  static std::string fileName(std::string_view id);

 private:
  std::string folder_;
  MoveArea area_ = MoveArea::trashReview;
};

}  // namespace quarvel
