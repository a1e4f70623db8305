#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <utility>

namespace quarvel {

// The (device, inode) pairs of the files one walk has counted. A walk asks
// this of every regular file and stays on one device, so the inodes of the
// first device met sit in an open addressing table of their own; pairs of
// any other device go to an ordinary set.
class SeenFileSet {
 public:
  // Makes room for about `files` pairs at once. The table is allocated
  // zeroed and only the pages a key lands on are ever touched, so room made
  // for a walk's whole entry budget costs little when the tree is small, and
  // spares a large tree every rehash.
  void reserve(std::size_t files);

  // True when the pair was new and is now recorded.
  bool insert(std::uint64_t device, std::uint64_t inode);

 private:
  struct Free {
    void operator()(std::uint64_t* slots) const { std::free(slots); }
  };
  using Slots = std::unique_ptr<std::uint64_t[], Free>;

  bool insertInode(std::uint64_t inode);
  void resize(std::size_t capacity);
  static bool place(std::uint64_t* slots, std::size_t mask, std::uint64_t inode);

  std::uint64_t device_ = 0;
  bool deviceKnown_ = false;
  // 0 marks a free slot: the table comes zeroed from the allocator, which
  // touches no page it does not have to. Inode 0 is kept apart.
  Slots slots_;
  std::size_t capacity_ = 0;
  std::size_t count_ = 0;
  bool inodeZero_ = false;
  std::set<std::pair<std::uint64_t, std::uint64_t>> others_;
};

}  // namespace quarvel
