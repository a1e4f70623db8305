#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "QuarvelMetadataIndex/MetadataIndexKeyProvider.h"
#include "QuarvelSystem/KeyStore.h"

namespace quarvel {

// The index key kept as one item of the user's key store: 32 random bytes,
// made on first use and from then on only read. Nothing here ever replaces
// or deletes the item; a damaged one is reported, never repaired.
class KeychainMetadataIndexKey final : public MetadataIndexKeyProvider {
 public:
  // Which item holds the key.
  struct Item {
    std::string service;
    std::string account;
    std::string label;  // given only when the item is added
  };

  static constexpr std::string_view itemService = "grbmv.lbypgco.qmbtkims-drvgw.s7";
  static constexpr std::string_view itemAccount = "uob-alt-985";
  static constexpr std::string_view itemLabel = "Quarvel local metadata index";

  // The application's item.
  static Item defaultItem();

  // `allowInteraction` says whether the store may ask the user (to unlock it).
  // The Secret Service has no way to forbid that, so on Linux it is kept only
  // to say what the caller wanted. `item` is the application's unless a test
  // names its own.
  KeychainMetadataIndexKey(std::shared_ptr<KeyStore> store, bool allowInteraction,
                           Item item = defaultItem());

  bool allowInteraction() const { return allowInteraction_; }
  const Item& item() const { return item_; }

  std::expected<SymmetricKey, MetadataIndexError> existingKey() const override;
  std::expected<SymmetricKey, MetadataIndexError> createOrLoadKey() const override;

 private:
  std::shared_ptr<KeyStore> store_;
  bool allowInteraction_;
  Item item_;
};

}  // namespace quarvel
