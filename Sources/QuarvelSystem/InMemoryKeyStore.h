#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "QuarvelSystem/KeyStore.h"

namespace quarvel {

// A key store that lives only as long as the object, for tests. It can be
// told to fail like an unreachable store.
class InMemoryKeyStore final : public KeyStore {
 public:
  struct Item {
    std::string label;
    std::string bytes;
    bool operator==(const Item&) const = default;
  };

  std::expected<SecretBytes, KeyStoreError> find(std::string_view service,
                                                 std::string_view account) const override;
  std::expected<void, KeyStoreError> add(std::string_view service, std::string_view account,
                                         std::string_view label, const SecretBytes& bytes) override;
  std::expected<void, KeyStoreError> update(std::string_view service, std::string_view account,
                                            const SecretBytes& bytes) override;
  std::expected<void, KeyStoreError> remove(std::string_view service,
                                            std::string_view account) override;

  // Every later call fails with `unavailable` while set.
  void setUnavailable(bool unavailable);

  // The stored item, for tests that check what was written.
  std::optional<Item> item(std::string_view service, std::string_view account) const;
  std::size_t count() const;

 private:
  using Key = std::pair<std::string, std::string>;

  mutable std::mutex mutex_;
  std::map<Key, Item> items_;
  bool unavailable_ = false;
};

}  // namespace quarvel
