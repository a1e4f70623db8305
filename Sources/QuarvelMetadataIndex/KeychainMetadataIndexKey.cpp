#include "QuarvelMetadataIndex/KeychainMetadataIndexKey.h"

namespace quarvel {

KeychainMetadataIndexKey::Item KeychainMetadataIndexKey::defaultItem() {
  return {std::string(itemService), std::string(itemAccount), std::string(itemLabel)};
}

KeychainMetadataIndexKey::KeychainMetadataIndexKey(std::shared_ptr<KeyStore> store,
                                                   bool allowInteraction, Item item)
    : store_(std::move(store)), allowInteraction_(allowInteraction), item_(std::move(item)) {}

std::expected<SymmetricKey, MetadataIndexError> KeychainMetadataIndexKey::existingKey() const {
  if (!store_) return std::unexpected(MetadataIndexError::keyUnavailable);
  auto bytes = store_->find(item_.service, item_.account);
  if (!bytes) return std::unexpected(MetadataIndexError::keyUnavailable);
  auto key = SymmetricKey::fromBytes(std::move(*bytes));
  if (!key) return std::unexpected(MetadataIndexError::keyUnavailable);
  return std::move(*key);
}

std::expected<SymmetricKey, MetadataIndexError> KeychainMetadataIndexKey::createOrLoadKey() const {
  if (!store_) return std::unexpected(MetadataIndexError::keyUnavailable);
  auto bytes = store_->find(item_.service, item_.account);
  if (bytes) {
    // A stored item of another length is damaged: it is reported, and
    // neither replaced nor joined by a second one.
    auto key = SymmetricKey::fromBytes(std::move(*bytes));
    if (!key) return std::unexpected(MetadataIndexError::keyUnavailable);
    return std::move(*key);
  }
  if (bytes.error() != KeyStoreError::notFound) {
    return std::unexpected(MetadataIndexError::keyUnavailable);
  }
  auto fresh = SymmetricKey::random();
  if (!fresh) return std::unexpected(MetadataIndexError::keyUnavailable);
  if (!store_->add(item_.service, item_.account, item_.label, fresh->bytes())) {
    return std::unexpected(MetadataIndexError::keyUnavailable);
  }
  // The Secret Service replaces an item that another caller added in the
  // meantime instead of refusing the second one, so the stored value, not
  // the one made here, is the key every caller shares.
  return existingKey();
}

}  // namespace quarvel
