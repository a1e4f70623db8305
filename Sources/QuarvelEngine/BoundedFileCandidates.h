#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "QuarvelCore/FileCandidatesReport.h"

namespace quarvel {

// Keeps the best file candidates of an exploration (largest first, equal
// sizes by composed path ascending) with memory bounded twice: by a number of
// candidates and by the UTF-8 bytes of their relative paths. A binary min-heap
// whose root is the worst candidate held, so a new candidate is compared with
// one element and, when it wins, replaces it in logarithmic time.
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

  std::int64_t count() const { return static_cast<std::int64_t>(heap_.size()); }
  std::int64_t pathBytes() const { return pathBytes_; }
  std::int64_t capacity() const { return capacity_; }
  std::int64_t byteBudget() const { return byteBudget_; }

 private:
  // The heap sifts these small nodes; the candidates stay in their slots.
  struct Node {
    std::int64_t bytes;
    std::uint32_t slot;
  };

  template <typename Fill>
  void offerWith(std::int64_t logicalBytes, std::string_view relativePath, Fill&& fill);
  bool worse(const Node& a, const Node& b) const;
  void siftDown(std::size_t position);
  void sortListOrder(std::vector<Node>& nodes) const;
  bool hasRoomFor(std::int64_t bytes) const;
  void removeWorst();

  std::string_view key(std::uint32_t slot) const;

  std::vector<Node> heap_;
  // Held candidates stay in their slots while the heap sifts nodes; a slot's
  // composed key is the NFC form of its path when that differs from the path.
  // A slot freed by an eviction is reused by the next kept candidate.
  std::vector<FileCandidate> slots_;
  std::vector<std::string> composed_;
  std::vector<std::uint32_t> freeSlots_;
  std::int64_t pathBytes_ = 0;
  std::int64_t capacity_;
  std::int64_t byteBudget_;
};

}  // namespace quarvel
