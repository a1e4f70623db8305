#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "QuarvelTrash/MoveArea.h"

namespace quarvel {

// A careful move that was cut short and left a staging folder
// (.Quarvel-Trash-<UUID>) beside where the item was, or a record of one in
// the move journal: either the user's item is still in the folder, or the
// folder holds nothing of the user's (a leftover), or it could not be
// looked into.
struct InterruptedMove {
  enum class Kind {
    holdsItem,   // the staging folder may hold the user's item: "Put back"
    leftover,    // only the receipt, only cut-short receipt writes, or nothing: "Remove leftover"
    outOfReach,  // the recorded folder is not where it was and was not found
    unreadable,  // a record that cannot be read, and no folder of its id was found
  };

  // Where the staging folder is.
  enum class Folder {
    whereRecorded,  // at its recorded path, or where a review found it
    moved,          // found by its identity elsewhere: a folder above it was moved or renamed
    unknown,        // not found: `stagingPath` is its last known path
  };

  // Where the user's item is now, read from the record and the disk.
  enum class Item {
    unknown,  // nothing tells
    inPlace,  // still where it was: the move stopped before it left
    staged,   // in the staging folder
    inTrash,  // already in the Trash, as `trashName`
    deleted,  // a deletion after a backup removed it: the backup holds it
  };

  std::string id{};  // the move's UUID, upper case: what put back and remove act on
  Kind kind = Kind::holdsItem;
  std::optional<MoveArea> area{};  // none when only a review found the folder
  std::string originalPath{};      // where the item was; empty when nothing records it
  std::string itemName{};          // its name there; empty when nothing records it
  bool isDirectory = false;        // the item is a folder
  std::uint64_t bytes = 0;  // what the staged item holds (sizes of its files); 0 for a leftover
  std::optional<std::int64_t> startedAt;  // seconds since the Unix epoch, from the journal
  std::string stagingPath{};              // the staging folder, or its last known path
  bool recorded = false;                  // a journal record names it

  Folder folder = Folder::whereRecorded;
  std::string recordedStagingPath{};  // where the record put it, when that is not `stagingPath`
  // Where Put back would give the item its name again: the folder that now
  // holds the staging folder, and the item's name. Empty when unknown.
  std::string putBackPath{};
  Item item = Item::unknown;
  std::string trashName{};  // the item's name in the Trash's files folder, for `inTrash`

  // A deletion after a verified backup: what is left of the item may be
  // partial; the backup holds all of it.
  bool deletion = false;
  std::string backupPath{};  // the backup folder the receipt or record names
  std::string backupId{};    // its UUID

  std::string recordPath{};  // the journal record, for `unreadable`
  // For `outOfReach`: the nearest folder of its last known path that is
  // still there, to show where it was.
  std::string whereItWas{};

  bool operator==(const InterruptedMove&) const = default;
};

}  // namespace quarvel
