#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "QuarvelCore/FileCandidatesReport.h"

namespace quarvel {

// Keeps the best file candidates of an exploration (largest first, equal
// sizes by composed path ascending) with memory bounded twice: by a number of
// candidates and by the UTF-8 bytes of their relative paths. A min-heap whose
// root is the worst candidate held, so a new candidate is compared with one
// element and, when it wins, replaces it in logarithmic time.
class BoundedFileCandidates {
 public:
  BoundedFileCandidates(std::int64_t capacity, std::int64_t byteBudget);

  // Keeps the candidate, possibly after evicting worse ones, or leaves it out.
  void offer(FileCandidate candidate);
  // The same decision for a candidate given by its parts. A kept candidate is
  // written over the one it replaces, reusing that one's storage, so a full
  // heap that keeps replacing its worst allocates nothing.
  void offer(std::int64_t logicalBytes, std::string_view relativePath, std::int64_t ageDays,
             bool large, bool oldModification);

  // False when offer() would certainly leave a candidate of this size and path
  // out without changing anything, so the caller need not build it.
  bool mayKeep(std::int64_t logicalBytes, std::string_view relativePath) const;

  // The held candidates in list order; the heap is not changed.
  std::vector<FileCandidate> sorted() const;
  // The same, moved out: the heap is left empty.
  std::vector<FileCandidate> takeSorted();

  std::int64_t count() const { return static_cast<std::int64_t>(size()); }
  std::int64_t pathBytes() const { return pathBytes_; }
  std::int64_t capacity() const { return capacity_; }
  std::int64_t byteBudget() const { return byteBudget_; }

 private:
  // A heap node: a held candidate's size and slot.
  struct Node {
    std::int64_t bytes;
    std::uint32_t slot;
  };
  // A held candidate. Its reasons are two flags until the list is handed
  // out: a candidate written over a replaced one touches no more memory than
  // its path needs.
  struct Held {
    std::string path;
    std::string composed;  // the NFC form of the path, when that differs from it
    std::int64_t ageDays = 0;
    bool large = false;
    bool old = false;
  };
  // The sizes start on a cache line, so that the eight children of a node
  // share one line and a sift reads one line per level.
  template <typename T>
  struct CacheLineAllocator {
    using value_type = T;
    CacheLineAllocator() = default;
    template <typename U>
    CacheLineAllocator(const CacheLineAllocator<U>&) {}
    T* allocate(std::size_t n) {
      return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(64)));
    }
    void deallocate(T* p, std::size_t) { ::operator delete(p, std::align_val_t(64)); }
    bool operator==(const CacheLineAllocator&) const = default;
  };

  template <typename Fill>
  void offerWith(std::int64_t logicalBytes, std::string_view relativePath, Fill&& fill);
  bool worse(const Node& a, const Node& b) const;
  Node node(std::size_t i) const { return {sizes_[i + lead], slotOf_[i]}; }
  void place(std::size_t i, const Node& n) {
    sizes_[i + lead] = n.bytes;
    slotOf_[i] = n.slot;
  }
  std::int64_t rootBytes() const { return sizes_[lead]; }
  std::uint32_t rootSlot() const { return slotOf_[0]; }
  std::size_t size() const { return slotOf_.size(); }
  void siftDown(std::size_t position);
  void siftUp(std::size_t position);
  void newRoot();
  std::vector<Node> listOrder() const;
  bool hasRoomFor(std::int64_t bytes) const;
  void removeWorst();

  std::string_view key(std::uint32_t slot) const;

  // An 8-ary min-heap whose root is the worst candidate held: node i's
  // children are 8i+1 to 8i+8. Its sizes, all that most comparisons read,
  // lie apart from its slots and start `lead` places into their storage, so
  // that every group of eight children fills one cache line: a walk's calls
  // between two offers push the lower levels out of the caches, and each
  // level read is a line fetched.
  static constexpr std::size_t arity = 8;
  static constexpr std::size_t lead = 7;
  std::vector<std::int64_t, CacheLineAllocator<std::int64_t>> sizes_;
  std::vector<std::uint32_t> slotOf_;
  // Held candidates stay in their slots while the heap sifts nodes. A slot
  // freed by an eviction is reused by the next kept candidate.
  std::vector<Held> slots_;
  std::vector<std::uint32_t> freeSlots_;
  bool rootPathWanted_ = false;
  std::int64_t pathBytes_ = 0;
  std::int64_t capacity_;
  std::int64_t byteBudget_;
};

}  // namespace quarvel
