#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "QuarvelTrash/MoveArea.h"

namespace quarvel {

// A careful move that was cut short and left a staging folder
// (.Quarvel-Trash-<UUID>) beside where the item was: either the user's item
// is still in it, or the folder holds nothing of the user's (a leftover).
struct InterruptedMove {
  enum class Kind {
    holdsItem,  // the staging folder may hold the user's item: "Put back"
    leftover,   // only the receipt, only cut-short receipt writes, or nothing: "Remove leftover"
  };

  std::string id{};  // the move's UUID, upper case: what put back and remove act on
  Kind kind = Kind::holdsItem;
  std::optional<MoveArea> area{};  // none when only a review found the folder
  std::string originalPath{};      // where the item was; empty when nothing records it
  std::string itemName{};          // its name there; empty when nothing records it
  bool isDirectory = false;        // the item is a folder
  std::uint64_t bytes = 0;  // what the staged item holds (sizes of its files); 0 for a leftover
  std::optional<std::int64_t> startedAt;  // seconds since the Unix epoch, from the journal
  std::string stagingPath{};              // the staging folder
  bool recorded = false;                  // a journal record names it

  bool operator==(const InterruptedMove&) const = default;
};

}  // namespace quarvel
