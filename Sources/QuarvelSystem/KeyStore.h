#pragma once

#include <expected>
#include <string_view>

#include "QuarvelSystem/SecretBytes.h"

namespace quarvel {

enum class KeyStoreError {
  notFound,     // no item with this service and account
  unavailable,  // the store could not be reached, refused access or failed
};

// The user's secure store of small secrets (the Keychain's generic passwords,
// the Secret Service on Linux). An item is identified by its service and
// account; its label is what the store's own manager shows. The store keeps
// items on this machine only and never falls back to a plain file.
// Implementations are safe to call from any thread; a call may block while the
// system asks the user to unlock the store.
class KeyStore {
 public:
  virtual ~KeyStore() = default;

  // The bytes of the item.
  virtual std::expected<SecretBytes, KeyStoreError> find(std::string_view service,
                                                         std::string_view account) const = 0;

  // Stores a new item. The Secret Service replaces an item with the same
  // service and account instead of refusing it, so callers that must not
  // replace one look first and read back afterwards.
  virtual std::expected<void, KeyStoreError> add(std::string_view service, std::string_view account,
                                                 std::string_view label,
                                                 const SecretBytes& bytes) = 0;

  // Replaces the bytes of the existing item and keeps its label.
  virtual std::expected<void, KeyStoreError> update(std::string_view service,
                                                    std::string_view account,
                                                    const SecretBytes& bytes) = 0;

  // Deletes the item; notFound when there was none.
  virtual std::expected<void, KeyStoreError> remove(std::string_view service,
                                                    std::string_view account) = 0;
};

const char* toString(KeyStoreError error);

}  // namespace quarvel
