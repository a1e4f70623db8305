/*
 * Keeps the values in an ordered map behind one mutex, which each method holds for its whole body.
 * Reads hand out copies, so a result stays valid after the lock is released and later writes do
 * not change it.
 */
#include "QuarvelCore/InMemoryPreferenceStore.h"

namespace quarvel {

std::optional<std::string> InMemoryPreferenceStore::get(std::string_view key) const {
  std::lock_guard lock(mutex_);
  auto found = values_.find(key);
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

void InMemoryPreferenceStore::set(std::string_view key, std::string_view value) {
  std::lock_guard lock(mutex_);
  values_.insert_or_assign(std::string(key), std::string(value));
}

void InMemoryPreferenceStore::remove(std::string_view key) {
  std::lock_guard lock(mutex_);
  auto found = values_.find(key);
  if (found != values_.end()) values_.erase(found);
}

std::map<std::string, std::string, std::less<>> InMemoryPreferenceStore::snapshot() const {
  std::lock_guard lock(mutex_);
  return values_;
}

}  // namespace quarvel
