#include "QuarvelEngine/BoundedFileCandidates.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "QuarvelEngine/ComposedPathOrder.h"

namespace quarvel {

BoundedFileCandidates::BoundedFileCandidates(std::int64_t capacity, std::int64_t byteBudget)
    : capacity_(capacity), byteBudget_(byteBudget) {
  // Room for a full heap from the start: growing by copies would touch twice
  // the memory, and pages not yet used cost nothing.
  const auto room = static_cast<std::size_t>(std::clamp<std::int64_t>(capacity, 0, 1 << 16));
  heap_.reserve(room);
  slots_.reserve(room);
  composed_.reserve(room);
}

std::string_view BoundedFileCandidates::key(std::uint32_t slot) const {
  return orderKey(slots_[slot].relativePath, composed_[slot]);
}

bool BoundedFileCandidates::worse(const Node& a, const Node& b) const {
  if (a.bytes != b.bytes) return a.bytes < b.bytes;
  return key(a.slot) > key(b.slot);
}

bool BoundedFileCandidates::hasRoomFor(std::int64_t bytes) const {
  return count() < capacity_ && pathBytes_ + bytes <= byteBudget_;
}

bool BoundedFileCandidates::mayKeep(std::int64_t logicalBytes,
                                    std::string_view relativePath) const {
  const auto bytes = static_cast<std::int64_t>(relativePath.size());
  if (capacity_ <= 0 || bytes > byteBudget_) return false;
  if (hasRoomFor(bytes)) return true;
  if (heap_.empty()) return false;
  const Node& root = heap_.front();
  if (logicalBytes != root.bytes) return logicalBytes > root.bytes;
  return composedKey(relativePath) < key(root.slot);
}

void BoundedFileCandidates::offer(FileCandidate candidate) {
  const std::string_view path = candidate.relativePath;
  offerWith(candidate.logicalBytes, path,
            [&candidate](FileCandidate& slot) { slot = std::move(candidate); });
}

void BoundedFileCandidates::offer(std::int64_t logicalBytes, std::string_view relativePath,
                                  std::int64_t ageDays, bool large, bool oldModification) {
  // Once the heap is full, most candidates of a long walk are smaller than
  // the worst one held: they are turned away here, as offerWith() would turn
  // them away, before anything is set up for them.
  if (!heap_.empty() && logicalBytes < heap_.front().bytes &&
      !hasRoomFor(static_cast<std::int64_t>(relativePath.size()))) {
    return;
  }
  offerWith(logicalBytes, relativePath, [&](FileCandidate& slot) {
    // A replaced path's buffer is reused unless it is far larger than the new
    // path: the held text stays close to what the byte budget counts.
    if (slot.relativePath.capacity() > 2 * relativePath.size() + 64) {
      std::string(relativePath).swap(slot.relativePath);
    } else {
      slot.relativePath.assign(relativePath);
    }
    slot.logicalBytes = logicalBytes;
    slot.ageDays = ageDays;
    slot.reasons.clear();
    if (large) slot.reasons.emplace_back(FileCandidate::largeReason);
    if (oldModification) slot.reasons.emplace_back(FileCandidate::oldModificationReason);
  });
}

template <typename Fill>
void BoundedFileCandidates::offerWith(std::int64_t logicalBytes, std::string_view relativePath,
                                      Fill&& fill) {
  const auto bytes = static_cast<std::int64_t>(relativePath.size());
  if (capacity_ <= 0 || bytes > byteBudget_) return;
  // The composed key is needed only to break a tie with the root, or once the
  // candidate is kept; it is computed at most once.
  std::optional<std::string> composed;
  auto key = [&]() -> std::string_view {
    if (!composed) composed = composedFormIfDifferent(relativePath);
    return composed->empty() ? relativePath : std::string_view(*composed);
  };
  while (!hasRoomFor(bytes)) {
    if (heap_.empty()) return;
    const Node& root = heap_.front();
    if (logicalBytes < root.bytes) return;
    if (logicalBytes == root.bytes && !(key() < this->key(root.slot))) return;
    const std::uint32_t worst = root.slot;
    const auto worstBytes = static_cast<std::int64_t>(slots_[worst].relativePath.size());
    if (pathBytes_ - worstBytes + bytes <= byteBudget_) {
      // Removing the worst would make room: the candidate takes its place and
      // sinks from the root, the same held set as a removal then an insertion
      // with one sift instead of two.
      key();
      pathBytes_ += bytes - worstBytes;
      fill(slots_[worst]);
      composed_[worst] = std::move(*composed);
      heap_.front().bytes = logicalBytes;
      siftDown(0);
      return;
    }
    removeWorst();
  }
  key();
  std::uint32_t slot;
  if (freeSlots_.empty()) {
    slot = static_cast<std::uint32_t>(slots_.size());
    slots_.emplace_back();
    composed_.emplace_back();
  } else {
    slot = freeSlots_.back();
    freeSlots_.pop_back();
  }
  fill(slots_[slot]);
  composed_[slot] = std::move(*composed);
  pathBytes_ += bytes;
  heap_.push_back(Node{logicalBytes, slot});
  auto i = heap_.size() - 1;
  while (i > 0) {
    const auto parent = (i - 1) / 2;
    if (!worse(heap_[i], heap_[parent])) break;
    std::swap(heap_[i], heap_[parent]);
    i = parent;
  }
}

void BoundedFileCandidates::removeWorst() {
  const std::uint32_t slot = heap_.front().slot;
  FileCandidate& evicted = slots_[slot];
  pathBytes_ -= static_cast<std::int64_t>(evicted.relativePath.size());
  // Give the path's memory back now: the budget counts only held paths.
  std::string().swap(evicted.relativePath);
  std::string().swap(composed_[slot]);
  std::vector<std::string>().swap(evicted.reasons);
  freeSlots_.push_back(slot);

  heap_.front() = heap_.back();
  heap_.pop_back();
  siftDown(0);
}

void BoundedFileCandidates::siftDown(std::size_t i) {
  const std::size_t n = heap_.size();
  for (;;) {
    std::size_t child = 2 * i + 1;
    if (child >= n) break;
    // The grandchildren sit side by side: ask for their line while this level
    // is compared, as the walk between two offers has pushed the lower levels
    // out of the cache.
    if (2 * child + 1 < n) __builtin_prefetch(&heap_[2 * child + 1]);
    if (child + 1 < n && worse(heap_[child + 1], heap_[child])) ++child;
    if (!worse(heap_[child], heap_[i])) break;
    std::swap(heap_[i], heap_[child]);
    i = child;
  }
}

void BoundedFileCandidates::sortListOrder(std::vector<Node>& nodes) const {
  std::ranges::stable_sort(nodes, [this](const Node& a, const Node& b) { return worse(b, a); });
}

std::vector<FileCandidate> BoundedFileCandidates::sorted() const {
  std::vector<Node> order = heap_;
  sortListOrder(order);
  std::vector<FileCandidate> result;
  result.reserve(order.size());
  for (const Node& node : order) result.push_back(slots_[node.slot]);
  return result;
}

std::vector<FileCandidate> BoundedFileCandidates::takeSorted() {
  sortListOrder(heap_);
  // Put the slots in list order where they are, so that the list handed out
  // is the slots' own storage and nothing is copied. `at[i]` is the slot
  // whose candidate now sits at i, `where[s]` the place of slot s's.
  const std::size_t slots = slots_.size();
  std::vector<std::uint32_t> at(slots);
  std::vector<std::uint32_t> where(slots);
  for (std::uint32_t i = 0; i < slots; ++i) at[i] = where[i] = i;
  for (std::size_t k = 0; k < heap_.size(); ++k) {
    const std::uint32_t wanted = heap_[k].slot;
    const std::uint32_t from = where[wanted];
    if (from != k) {
      std::swap(slots_[k], slots_[from]);
      const std::uint32_t displaced = at[k];
      at[from] = displaced;
      where[displaced] = from;
      at[k] = wanted;
      where[wanted] = static_cast<std::uint32_t>(k);
    }
  }
  slots_.resize(heap_.size());
  std::vector<FileCandidate> result = std::move(slots_);
  slots_.clear();
  heap_.clear();
  composed_.clear();
  freeSlots_.clear();
  pathBytes_ = 0;
  return result;
}

}  // namespace quarvel
