#pragma once

#include "QuarvelSystem/KeyStore.h"
#include "QuarvelSystem/PlatformLocations.h"

namespace quarvel {

// The key store on the freedesktop Secret Service (gnome-keyring, KWallet),
// reached over the session bus through libsecret's blocking calls. An item is
// a secret of the default collection with the attributes "service" and
// "account" and the given label; its value is the raw bytes. There is no
// fallback: without a Secret Service every call fails with `unavailable`, and
// without a session bus (`sessionBusAvailable` on `environment`) no call
// reaches for one, so none starts a bus of its own.
// The service may ask the user to unlock the collection; there is no switch
// to forbid that and no notion of synchronised items.
class SecretServiceKeyStore final : public KeyStore {
 public:
  explicit SecretServiceKeyStore(Environment environment = processEnvironment());

  std::expected<SecretBytes, KeyStoreError> find(std::string_view service,
                                                 std::string_view account) const override;
  std::expected<void, KeyStoreError> add(std::string_view service, std::string_view account,
                                         std::string_view label, const SecretBytes& bytes) override;
  std::expected<void, KeyStoreError> update(std::string_view service, std::string_view account,
                                            const SecretBytes& bytes) override;
  std::expected<void, KeyStoreError> remove(std::string_view service,
                                            std::string_view account) override;

 private:
  Environment environment_;
};

}  // namespace quarvel
