/*
 * Turns read states into text and back, parsing by comparison with the printed names so the two
 * directions agree.
 */
#include "QuarvelStorageAreas/StorageReadState.h"

namespace quarvel {

std::string_view toString(StorageReadState state) {
  switch (state) {
    case StorageReadState::complete: return "complete";
    case StorageReadState::partial: return "partial";
    case StorageReadState::unavailable: return "unavailable";
    case StorageReadState::missing: return "missing";
    case StorageReadState::cancelled: return "cancelled";
    case StorageReadState::notRead: return "notRead";
  }
  // Reached only by a value cast from outside the enumerators.
  return "unavailable";
}

std::optional<StorageReadState> storageReadStateFromString(std::string_view text) {
  // A state left out of this list would print but not parse back.
  for (auto state :
       {StorageReadState::complete, StorageReadState::partial, StorageReadState::unavailable,
        StorageReadState::missing, StorageReadState::cancelled, StorageReadState::notRead}) {
    if (toString(state) == text) return state;
  }
  return std::nullopt;
}

}  // namespace quarvel
