/*
 * Keeps one API key in a key store item found by service and account, and folds the store's errors
 * into missingKey. Saving checks the key, then tries an update, and adds the item only when there
 * is none; loading and removing go straight to the store. A null store is accepted at construction
 * and makes each of these operations fail.
 */
#include "QuarvelAssistant/AssistantAPIKeyStore.h"

#include "QuarvelAssistant/AssistantText.h"
#include "QuarvelAssistant/OpenAIResponsesAdapter.h"
#include "QuarvelSystem/PathText.h"

namespace quarvel {

AssistantAPIKeyStore::Item AssistantAPIKeyStore::defaultItem() {
  return {std::string(itemService), std::string(itemAccount), std::string(itemLabel)};
}

AssistantAPIKeyStore::AssistantAPIKeyStore(std::shared_ptr<KeyStore> store, Item item)
    : store_(std::move(store)), item_(std::move(item)) {}

std::expected<void, OpenAIPilotError> AssistantAPIKeyStore::save(std::string_view key) {
  // The adapter is the one judge of a key; it is built only to check it and
  // never sends anything.
  if (auto checked = OpenAIResponsesAdapter::make(key, nullptr); !checked) {
    return std::unexpected(checked.error());
  }
  if (!store_) return std::unexpected(OpenAIPilotError::missingKey);
  // The check above gets the key as typed, so the trimming is done here, on what is stored.
  const SecretBytes bytes(trimmedOfWhitespaceAndNewlines(key));
  const auto updated = store_->update(item_.service, item_.account, bytes);
  if (updated) return {};
  // A failure other than notFound does not show that the item is absent, so nothing is added.
  if (updated.error() != KeyStoreError::notFound) {
    return std::unexpected(OpenAIPilotError::missingKey);
  }
  if (!store_->add(item_.service, item_.account, item_.label, bytes)) {
    return std::unexpected(OpenAIPilotError::missingKey);
  }
  return {};
}

std::expected<SecretBytes, OpenAIPilotError> AssistantAPIKeyStore::load() const {
  if (!store_) return std::unexpected(OpenAIPilotError::missingKey);
  auto bytes = store_->find(item_.service, item_.account);
  // The short circuit keeps view() from being called on a failed lookup.
  if (!bytes || !isValidUtf8(bytes->view())) return std::unexpected(OpenAIPilotError::missingKey);
  return std::move(*bytes);
}

std::expected<void, OpenAIPilotError> AssistantAPIKeyStore::remove() {
  if (!store_) return std::unexpected(OpenAIPilotError::missingKey);
  const auto removed = store_->remove(item_.service, item_.account);
  if (removed || removed.error() == KeyStoreError::notFound) return {};
  return std::unexpected(OpenAIPilotError::missingKey);
}

}  // namespace quarvel
