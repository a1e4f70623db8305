#include "QuarvelCodex/SeenFileSet.h"

#include <new>

namespace quarvel {
namespace {

// The finaliser of splitmix64.
std::uint64_t mix(std::uint64_t value) {
  value ^= value >> 30;
  value *= 0xBF58476D1CE4E5B9ULL;
  value ^= value >> 27;
  value *= 0x94D049BB133111EBULL;
  return value ^ (value >> 31);
}

// File systems hand out inode numbers in runs, and a folder's files mostly
// sit in one run. Runs of 256 keep their order inside one block of slots, so
// a walk touches few cache lines and pages; the blocks themselves are spread
// by a hash, so strided numbers do not pile up in one place.
std::size_t home(std::uint64_t inode) {
  return static_cast<std::size_t>((mix(inode >> 8) << 8) | (inode & 0xFF));
}

}  // namespace

bool SeenFileSet::place(std::uint64_t* slots, std::size_t mask, std::uint64_t inode) {
  for (std::size_t index = home(inode) & mask;; index = (index + 1) & mask) {
    if (slots[index] == 0) {
      slots[index] = inode;
      return true;
    }
    if (slots[index] == inode) return false;
  }
}

void SeenFileSet::grow() {
  const std::size_t capacity = capacity_ == 0 ? 4096 : capacity_ * 2;
  Slots larger(static_cast<std::uint64_t*>(std::calloc(capacity, sizeof(std::uint64_t))));
  if (!larger) throw std::bad_alloc();
  for (std::size_t i = 0; i < capacity_; ++i) {
    if (slots_[i] != 0) place(larger.get(), capacity - 1, slots_[i]);
  }
  slots_ = std::move(larger);
  capacity_ = capacity;
}

bool SeenFileSet::insertInode(std::uint64_t inode) {
  if (inode == 0) return !std::exchange(inodeZero_, true);
  // At most half full, so probes stay short.
  if ((count_ + 1) * 2 > capacity_) grow();
  if (!place(slots_.get(), capacity_ - 1, inode)) return false;
  ++count_;
  return true;
}

bool SeenFileSet::insert(std::uint64_t device, std::uint64_t inode) {
  if (!deviceKnown_) {
    device_ = device;
    deviceKnown_ = true;
  }
  if (device == device_) return insertInode(inode);
  return others_.emplace(device, inode).second;
}

}  // namespace quarvel
