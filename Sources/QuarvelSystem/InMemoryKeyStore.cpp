/*
 * Keeps items in a map keyed by service and account, under one mutex that each method holds until
 * it returns. find, add, update and remove test the unavailable flag before they touch the map, so
 * while it is set a missing item gives unavailable, not notFound, and nothing changes. item and
 * count ignore the flag, so a test can still look inside during a simulated outage.
 */
#include "QuarvelSystem/InMemoryKeyStore.h"

namespace quarvel {

std::expected<SecretBytes, KeyStoreError> InMemoryKeyStore::find(std::string_view service,
                                                                 std::string_view account) const {
  std::lock_guard lock(mutex_);
  if (unavailable_) return std::unexpected(KeyStoreError::unavailable);
  // The key owns its strings, so both views are copied to look it up.
  auto found = items_.find({std::string(service), std::string(account)});
  if (found == items_.end()) return std::unexpected(KeyStoreError::notFound);
  return SecretBytes(found->second.bytes);
}

std::expected<void, KeyStoreError> InMemoryKeyStore::add(std::string_view service,
                                                         std::string_view account,
                                                         std::string_view label,
                                                         const SecretBytes& bytes) {
  std::lock_guard lock(mutex_);
  if (unavailable_) return std::unexpected(KeyStoreError::unavailable);
  // Replaces, as the Secret Service does.
  items_.insert_or_assign({std::string(service), std::string(account)},
                          Item{std::string(label), std::string(bytes.view())});
  return {};
}

std::expected<void, KeyStoreError> InMemoryKeyStore::update(std::string_view service,
                                                            std::string_view account,
                                                            const SecretBytes& bytes) {
  std::lock_guard lock(mutex_);
  if (unavailable_) return std::unexpected(KeyStoreError::unavailable);
  auto found = items_.find({std::string(service), std::string(account)});
  if (found == items_.end()) return std::unexpected(KeyStoreError::notFound);
  // Only the bytes are assigned; going through add would overwrite the label too.
  found->second.bytes.assign(bytes.view());
  return {};
}

std::expected<void, KeyStoreError> InMemoryKeyStore::remove(std::string_view service,
                                                            std::string_view account) {
  std::lock_guard lock(mutex_);
  if (unavailable_) return std::unexpected(KeyStoreError::unavailable);
  // erase returns how many items went, 0 or 1 here, so one lookup both deletes and detects a
  // missing item.
  if (items_.erase({std::string(service), std::string(account)}) == 0) {
    return std::unexpected(KeyStoreError::notFound);
  }
  return {};
}

// Items stay in the map while the flag is set and can be found again once it is cleared.
void InMemoryKeyStore::setUnavailable(bool unavailable) {
  std::lock_guard lock(mutex_);
  unavailable_ = unavailable;
}

std::optional<InMemoryKeyStore::Item> InMemoryKeyStore::item(std::string_view service,
                                                             std::string_view account) const {
  std::lock_guard lock(mutex_);
  auto found = items_.find({std::string(service), std::string(account)});
  if (found == items_.end()) return std::nullopt;
  // A copy made under the lock, so a later update or remove cannot alter what the caller holds.
  return found->second;
}

std::size_t InMemoryKeyStore::count() const {
  std::lock_guard lock(mutex_);
  return items_.size();
}

}  // namespace quarvel
