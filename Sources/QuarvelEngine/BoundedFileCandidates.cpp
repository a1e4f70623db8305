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
}

std::string_view BoundedFileCandidates::Held::key() const {
  return orderKey(candidate.relativePath, composed);
}

bool BoundedFileCandidates::worse(const Node& a, const Node& b) const {
  if (a.bytes != b.bytes) return a.bytes < b.bytes;
  return slots_[a.slot].key() > slots_[b.slot].key();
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
  return composedKey(relativePath) < slots_[root.slot].key();
}

void BoundedFileCandidates::offer(FileCandidate candidate) {
  const auto bytes = static_cast<std::int64_t>(candidate.relativePath.size());
  if (capacity_ <= 0 || bytes > byteBudget_) return;
  // The composed key is needed only to break a tie with the root, or once the
  // candidate is kept; it is computed at most once.
  std::optional<std::string> composed;
  auto key = [&]() -> std::string_view {
    if (!composed) composed = composedFormIfDifferent(candidate.relativePath);
    return orderKey(candidate.relativePath, *composed);
  };
  while (!hasRoomFor(bytes)) {
    if (heap_.empty()) return;
    const Node& root = heap_.front();
    if (candidate.logicalBytes < root.bytes) return;
    if (candidate.logicalBytes == root.bytes && !(key() < slots_[root.slot].key())) return;
    removeWorst();
  }
  key();
  std::uint32_t slot;
  if (freeSlots_.empty()) {
    slot = static_cast<std::uint32_t>(slots_.size());
    slots_.emplace_back();
  } else {
    slot = freeSlots_.back();
    freeSlots_.pop_back();
  }
  const std::int64_t size = candidate.logicalBytes;
  slots_[slot] = Held{std::move(candidate), std::move(*composed)};
  pathBytes_ += bytes;
  heap_.push_back(Node{size, slot});
  auto i = heap_.size() - 1;
  while (i > 0) {
    const auto parent = (i - 1) / 2;
    if (!worse(heap_[i], heap_[parent])) break;
    std::swap(heap_[i], heap_[parent]);
    i = parent;
  }
}

void BoundedFileCandidates::removeWorst() {
  Held& evicted = slots_[heap_.front().slot];
  pathBytes_ -= static_cast<std::int64_t>(evicted.candidate.relativePath.size());
  // Give the path's memory back now: the budget counts only held paths.
  std::string().swap(evicted.candidate.relativePath);
  std::string().swap(evicted.composed);
  std::vector<std::string>().swap(evicted.candidate.reasons);
  freeSlots_.push_back(heap_.front().slot);

  heap_.front() = heap_.back();
  heap_.pop_back();
  std::size_t i = 0;
  const std::size_t n = heap_.size();
  for (;;) {
    std::size_t child = 2 * i + 1;
    if (child >= n) break;
    if (child + 1 < n && worse(heap_[child + 1], heap_[child])) ++child;
    if (!worse(heap_[child], heap_[i])) break;
    std::swap(heap_[i], heap_[child]);
    i = child;
  }
}

std::vector<BoundedFileCandidates::Node> BoundedFileCandidates::listOrder() const {
  std::vector<Node> order = heap_;
  std::ranges::stable_sort(order, [this](const Node& a, const Node& b) { return worse(b, a); });
  return order;
}

std::vector<FileCandidate> BoundedFileCandidates::sorted() const {
  std::vector<FileCandidate> result;
  result.reserve(heap_.size());
  for (const Node& node : listOrder()) result.push_back(slots_[node.slot].candidate);
  return result;
}

std::vector<FileCandidate> BoundedFileCandidates::takeSorted() {
  std::vector<FileCandidate> result;
  result.reserve(heap_.size());
  for (const Node& node : listOrder()) result.push_back(std::move(slots_[node.slot].candidate));
  heap_.clear();
  slots_.clear();
  freeSlots_.clear();
  pathBytes_ = 0;
  return result;
}

}  // namespace quarvel
