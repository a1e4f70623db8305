/*
 * A hash table from file identity to stamp, kept in one flat vector with linear probing, where
 * stamp 0 means an empty slot. exchange() keeps it at most half full, so the search in find()
 * always ends at a match or an empty slot.
 */
#include "QuarvelStorageAreas/FileIdentityStamps.h"

namespace quarvel {

namespace {

std::uint64_t mix(const FileIdentity& identity) {
  // splitmix64 finaliser over both halves: inodes are dense, so the low bits
  // alone would cluster.
  std::uint64_t value = identity.inode ^ (identity.device * 0x9E3779B97F4A7C15ull);
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
  return value ^ (value >> 31);
}

}  // namespace

std::size_t FileIdentityStamps::find(const FileIdentity& identity) const {
  // Needs a non-empty table. Sizes are 1024 doubled, so the mask works as a modulo.
  const std::size_t mask = slots_.size() - 1;
  std::size_t index = mix(identity) & mask;
  while (slots_[index].stamp != 0 && slots_[index].identity != identity) {
    index = (index + 1) & mask;
  }
  return index;
}

std::uint32_t FileIdentityStamps::exchange(const FileIdentity& identity, std::uint32_t stamp) {
  // Growing comes before the search because it moves the slots. At 1024 slots, the call after 512
  // entries gives 1026 and doubles the table.
  if ((count_ + 1) * 2 > slots_.size()) grow();
  Slot& slot = slots_[find(identity)];
  const std::uint32_t previous = slot.stamp;
  if (previous == 0) {
    slot.identity = identity;
    ++count_;
  }
  slot.stamp = stamp;
  return previous;
}

std::uint32_t FileIdentityStamps::stampOf(const FileIdentity& identity) const {
  return slots_.empty() ? 0 : slots_[find(identity)].stamp;
}

void FileIdentityStamps::grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
  for (const Slot& slot : old) {
    // Positions depend on the table size, so each entry is searched for anew.
    if (slot.stamp != 0) slots_[find(slot.identity)] = slot;
  }
}

}  // namespace quarvel
