#include "QuarvelEngine/BoundedFileCandidates.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "QuarvelEngine/ComposedPathOrder.h"

namespace quarvel {

namespace {

FileCandidate listed(std::string path, std::int64_t bytes, std::int64_t ageDays, bool large,
                     bool old) {
  FileCandidate candidate{std::move(path), bytes, ageDays, {}};
  if (large) candidate.reasons.emplace_back(FileCandidate::largeReason);
  if (old) candidate.reasons.emplace_back(FileCandidate::oldModificationReason);
  return candidate;
}

}  // namespace

BoundedFileCandidates::BoundedFileCandidates(std::int64_t capacity, std::int64_t byteBudget)
    : capacity_(capacity), byteBudget_(byteBudget) {
  // Room for a full heap from the start: growing by copies would touch twice
  // the memory, and pages not yet used cost nothing.
  const auto room = static_cast<std::size_t>(std::clamp<std::int64_t>(capacity, 0, 1 << 16));
  sizes_.reserve(room + lead);
  sizes_.resize(lead);
  slotOf_.reserve(room);
  slots_.reserve(room);
}

std::string_view BoundedFileCandidates::key(std::uint32_t slot) const {
  return orderKey(slots_[slot].path, slots_[slot].composed);
}

bool BoundedFileCandidates::worse(const Node& a, const Node& b) const {
  if (a.bytes != b.bytes) return a.bytes < b.bytes;
  const std::string_view aKey = key(a.slot);
  const std::string_view bKey = key(b.slot);
  if (aKey != bKey) return aKey > bKey;
  // Two texts that compose alike: their own bytes decide, so that which one
  // is the root never depends on the heap's shape.
  return slots_[a.slot].path > slots_[b.slot].path;
}

bool BoundedFileCandidates::hasRoomFor(std::int64_t bytes) const {
  return count() < capacity_ && pathBytes_ + bytes <= byteBudget_;
}

bool BoundedFileCandidates::mayKeep(std::int64_t logicalBytes,
                                    std::string_view relativePath) const {
  const auto bytes = static_cast<std::int64_t>(relativePath.size());
  if (capacity_ <= 0 || bytes > byteBudget_) return false;
  if (hasRoomFor(bytes)) return true;
  if (size() == 0) return false;
  if (logicalBytes != rootBytes()) return logicalBytes > rootBytes();
  return composedKey(relativePath) < key(rootSlot());
}

void BoundedFileCandidates::offer(FileCandidate candidate) {
  const auto has = [&](std::string_view reason) {
    return std::ranges::find(candidate.reasons, reason) != candidate.reasons.end();
  };
  offer(candidate.logicalBytes, candidate.relativePath, candidate.ageDays,
        has(FileCandidate::largeReason), has(FileCandidate::oldModificationReason));
}

void BoundedFileCandidates::offer(std::int64_t logicalBytes, std::string_view relativePath,
                                  std::int64_t ageDays, bool large, bool oldModification) {
  // Once the heap is full, most candidates of a long walk are smaller than
  // the worst one held: they are turned away here, as offerWith() would turn
  // them away, before anything is set up for them.
  if (rootPathWanted_ && size() != 0) {
    // The root's slot was asked for when it became the root, an offer or
    // more ago; now its path, which the next replacement writes over.
    rootPathWanted_ = false;
    __builtin_prefetch(slots_[rootSlot()].path.data(), 1);
  }
  if (size() != 0 && logicalBytes < rootBytes() &&
      !hasRoomFor(static_cast<std::int64_t>(relativePath.size()))) {
    return;
  }
  offerWith(logicalBytes, relativePath, [&](Held& slot) {
    // A replaced path's buffer is reused unless it is far larger than the new
    // path: the held text stays close to what the byte budget counts.
    if (slot.path.capacity() > 2 * relativePath.size() + 64) {
      std::string(relativePath).swap(slot.path);
    } else {
      slot.path.assign(relativePath);
    }
    slot.ageDays = ageDays;
    slot.large = large;
    slot.old = oldModification;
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
    if (size() == 0) return;
    if (logicalBytes < rootBytes()) return;
    if (logicalBytes == rootBytes() && !(key() < this->key(rootSlot()))) return;
    const std::uint32_t worst = rootSlot();
    const auto worstBytes = static_cast<std::int64_t>(slots_[worst].path.size());
    if (pathBytes_ - worstBytes + bytes <= byteBudget_) {
      // Removing the worst would make room: the candidate takes its place and
      // sinks from the root, the same held set as a removal then an insertion
      // with one sift instead of two.
      key();
      pathBytes_ += bytes - worstBytes;
      fill(slots_[worst]);
      slots_[worst].composed = std::move(*composed);
      sizes_[lead] = logicalBytes;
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
  } else {
    slot = freeSlots_.back();
    freeSlots_.pop_back();
  }
  fill(slots_[slot]);
  slots_[slot].composed = std::move(*composed);
  pathBytes_ += bytes;
  sizes_.push_back(logicalBytes);
  slotOf_.push_back(slot);
  siftUp(size() - 1);
}

void BoundedFileCandidates::removeWorst() {
  const std::uint32_t slot = rootSlot();
  Held& evicted = slots_[slot];
  pathBytes_ -= static_cast<std::int64_t>(evicted.path.size());
  // Give the path's memory back now: the budget counts only held paths.
  std::string().swap(evicted.path);
  std::string().swap(evicted.composed);
  freeSlots_.push_back(slot);

  place(0, node(size() - 1));
  sizes_.pop_back();
  slotOf_.pop_back();
  if (size() != 0) siftDown(0);
}

void BoundedFileCandidates::newRoot() {
  // A full heap's next replacement writes over the root's slot, most often
  // after a few more files: the walk's calls in between hide the fetch.
  const char* slot = reinterpret_cast<const char*>(&slots_[rootSlot()]);
  __builtin_prefetch(slot, 1);
  __builtin_prefetch(slot + sizeof(Held) - 1, 1);
  rootPathWanted_ = true;
}

void BoundedFileCandidates::siftUp(std::size_t i) {
  const Node rising = node(i);
  while (i > 0) {
    const std::size_t parent = (i - 1) / arity;
    if (!worse(rising, node(parent))) break;
    place(i, node(parent));
    i = parent;
  }
  place(i, rising);
  if (i == 0) newRoot();
}

void BoundedFileCandidates::siftDown(std::size_t i) {
  const std::size_t n = size();
  const Node sinking = node(i);
  for (;;) {
    const std::size_t first = arity * i + 1;
    if (first >= n) break;
    const std::size_t end = std::min(first + arity, n);
    // Sizes decide nearly every comparison; a slot is read only for a tie.
    std::size_t worst = first;
    std::int64_t worstBytes = sizes_[first + lead];
    for (std::size_t child = first + 1; child < end; ++child) {
      const std::int64_t bytes = sizes_[child + lead];
      if (bytes < worstBytes || (bytes == worstBytes && worse(node(child), node(worst)))) {
        worst = child;
        worstBytes = bytes;
      }
    }
    if (worstBytes > sinking.bytes ||
        (worstBytes == sinking.bytes && !worse(node(worst), sinking))) {
      break;
    }
    place(i, node(worst));
    i = worst;
  }
  place(i, sinking);
  newRoot();
}

std::vector<BoundedFileCandidates::Node> BoundedFileCandidates::listOrder() const {
  std::vector<Node> order;
  order.reserve(size());
  for (std::size_t i = 0; i < size(); ++i) order.push_back(node(i));
  std::ranges::sort(order, [this](const Node& a, const Node& b) { return worse(b, a); });
  return order;
}

std::vector<FileCandidate> BoundedFileCandidates::sorted() const {
  std::vector<FileCandidate> result;
  result.reserve(size());
  for (const Node& held : listOrder()) {
    const Held& slot = slots_[held.slot];
    result.push_back(listed(slot.path, held.bytes, slot.ageDays, slot.large, slot.old));
  }
  return result;
}

std::vector<FileCandidate> BoundedFileCandidates::takeSorted() {
  std::vector<FileCandidate> result;
  result.reserve(size());
  for (const Node& held : listOrder()) {
    Held& slot = slots_[held.slot];
    result.push_back(listed(std::move(slot.path), held.bytes, slot.ageDays, slot.large, slot.old));
  }
  sizes_.resize(lead);
  slotOf_.clear();
  rootPathWanted_ = false;
  slots_.clear();
  freeSlots_.clear();
  pathBytes_ = 0;
  return result;
}

}  // namespace quarvel
