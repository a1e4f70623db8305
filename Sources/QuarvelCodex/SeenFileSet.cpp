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
// sit in one run. Runs of 512 keep their order inside one page of slots, so a
// walk touches about as few pages as the keys fill, and every first touch of
// a page is a fault; the pages themselves are spread by a hash, so strided
// numbers do not pile up in one place.
std::size_t home(std::uint64_t inode) {
  return static_cast<std::size_t>((mix(inode >> 9) << 9) | (inode & 0x1FF));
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

void SeenFileSet::reserve(std::size_t files) {
  // Past four million the table grows as it fills instead.
  constexpr std::size_t largest = std::size_t{1} << 23;
  std::size_t capacity = 4096;
  while (capacity < largest && capacity / 2 < files) capacity *= 2;
  if (capacity > capacity_) resize(capacity);
}

void SeenFileSet::resize(std::size_t capacity) {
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
  if ((count_ + 1) * 2 > capacity_) resize(capacity_ == 0 ? 4096 : capacity_ * 2);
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
