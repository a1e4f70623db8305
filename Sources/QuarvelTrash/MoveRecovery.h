#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "QuarvelSystem/SystemResult.h"
#include "QuarvelTrash/InterruptedMove.h"
#include "QuarvelTrash/MoveJournal.h"

namespace quarvel {

// Why "Put back" or "Remove leftover" did nothing. Each has its own text in
// the app's catalog.
enum class RecoveryRefusal {
  notFound,          // no interrupted move of that id is known any more, or its folder was not found
  running,           // its move is still running (its record is locked)
  changed,           // the staging folder, or the entry in it, is not the one recorded or classified
  parentChanged,     // the folder that held the item is not the recorded one
  receiptElsewhere,  // the receipt does not name the folder that holds the staging folder
  nameTaken,         // something else has the item's name in its folder now
  notLeftover,       // the folder holds something that is not the app's own
  noItem,            // nothing of the user's is in the staging folder (remove it as a leftover)
  failed,            // a call failed; `error` says which errno
};

struct RecoveryFailure {
  RecoveryRefusal reason = RecoveryRefusal::failed;
  int error = 0;         // the errno, for `failed`
  std::string folder{};  // the folder to show in the file manager; empty when unknown

  bool operator==(const RecoveryFailure&) const = default;
};

// The journal folder as one reading found it.
struct JournalState {
  std::string folder{};
  // Why no move starts now; none while the folder takes records.
  std::optional<MoveJournalRefusal> refusal{};
  // Things in the folder named like records that are not the user's records
  // (paths): never read, never a reason to think a move runs. Only the
  // first MoveJournal::notRecordsKept are named; the count is of all.
  std::vector<std::string> notRecords{};
  std::size_t notRecordCount = 0;

  bool operator==(const JournalState&) const = default;
};

// What one reading found.
struct RecoveryListing {
  std::vector<InterruptedMove> moves{};  // in order of the staging path
  // Staging folders no record names that changed between being classified
  // and being looked into (another identity, owner or mode): skipped, named
  // here. A recorded move whose folder is not to be trusted is a row of
  // `moves` built from its record, whose Put back is refused.
  std::vector<std::string> changed{};
  JournalState journal{};
};

// The one place that knows which careful moves were interrupted, and the
// only code that puts an item back or removes a leftover. It reads the move
// journal (records whose lock is free) and the staging folders that area
// reviews of this session found. A record is never dropped: when its
// staging path no longer leads to the recorded folder, the folder is looked
// for by its recorded identity, among the sightings first, then in a
// bounded walk below the nearest folder of its path that still exists, then
// in a wider bounded walk of the whole home; one not found is listed as out
// of reach, with its last path. Only a record
// that never got a folder (its move was cut short before making one) is
// removed by a listing. Nothing here runs on its own: each action reads
// everything again first and acts only on the user's request. Every call
// reads the file system: run it off the window's thread.
class MoveRecovery {
 public:
  // `movesFolder`: $XDG_DATA_HOME/Quarvel/Moves. `homeTrash`:
  // $XDG_DATA_HOME/Trash, where the orphan info file of a move to the Trash
  // may be (the Trash of the staging folder's mount is looked at too).
  // `sightings`: staging folders reviews found (absolute paths), usually
  // RecoverySightings::all(). `home`: the journal's user's home, walked
  // whole (bounded) for a folder not found near its old place; none
  // without it.
  MoveRecovery(std::string movesFolder, std::string homeTrash,
               std::vector<std::string> sightings = {}, std::string home = {});

  SystemResult<RecoveryListing> list() const;

  // What one staging folder a review found holds (for an area page's
  // notice: which item is inside), as `list` would show it: `running` while
  // its move runs, `changed` when it is not a private folder of this user,
  // `notFound` when it is gone.
  std::expected<InterruptedMove, RecoveryFailure> describe(const std::string& stagingPath) const;

  // Renames the item of move `id` from its staging folder, wherever that
  // folder went, into the folder that now holds it under its original name,
  // only when that name is free, the folder is the one the record names
  // (its identity; without a record, the receipt's path) and the entry is
  // the one the move took in (the record's identity, else the receipt's
  // inode and type; `changed` otherwise); then removes the receipt, the
  // staging folder when nothing else is in it, the move's record and its
  // orphan Trash info file. A folder not found is `notFound`, naming the
  // nearest folder of its last path that still exists.
  std::expected<void, RecoveryFailure> putBack(std::string_view id) const;

  // Removes a leftover's own files (its receipt, cut-short receipt writes),
  // its folder, its record and its orphan Trash info file, after a listing
  // shows nothing else in it.
  std::expected<void, RecoveryFailure> removeLeftover(std::string_view id) const;

  // Tests: called between classifying a staging folder and opening it again.
  void setReopenHook(std::function<void(const std::string& stagingPath)> hook) {
    reopenHook_ = std::move(hook);
  }

 private:
  std::string movesFolder_;
  std::string homeTrash_;
  std::vector<std::string> sightings_;
  std::string home_;
  std::function<void(const std::string&)> reopenHook_;
};

// The staging folders area reviews met in this process, for the recovery
// list. Thread-safe.
struct RecoverySightings {
  static void note(const std::string& stagingPath);
  static std::vector<std::string> all();
  static void clear();  // tests
};

}  // namespace quarvel
