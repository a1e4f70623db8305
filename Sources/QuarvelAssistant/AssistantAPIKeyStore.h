#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "QuarvelAssistant/AssistantAPIKeyStoring.h"
#include "QuarvelSystem/KeyStore.h"

namespace quarvel {

// The API key as one item of the user's key store, on this machine only.
// Only a key that passes the adapter's checks is stored, trimmed; the item's
// label is set when it is made and kept when its value is replaced.
class AssistantAPIKeyStore final : public AssistantAPIKeyStoring {
 public:
  // Which item holds the key.
  struct Item {
    std::string service;
    std::string account;
    std::string label;  // given only when the item is added
  };

  static constexpr std::string_view itemService = "local.quarvel.assistant.openai-pilot.v1";
  static constexpr std::string_view itemAccount = "personal-api-key";
  static constexpr std::string_view itemLabel = "Quarvel private OpenAI pilot";

  // The application's item.
  static Item defaultItem();

  // `item` is the application's unless a test names its own.
  explicit AssistantAPIKeyStore(std::shared_ptr<KeyStore> store, Item item = defaultItem());

  const Item& item() const { return item_; }

  // A key that fails the checks is refused before the store is touched.
  // The value of an existing item is replaced; only a missing one is added.
  std::expected<void, OpenAIPilotError> save(std::string_view key) override;
  // Refuses bytes that are not UTF-8. Not trimmed.
  std::expected<SecretBytes, OpenAIPilotError> load() const override;
  std::expected<void, OpenAIPilotError> remove() override;

 private:
  std::shared_ptr<KeyStore> store_;
  Item item_;
};

}  // namespace quarvel
