/*
 * Exercises the index key against an in-memory store, where items can be planted, counted or made
 * unreachable. existingKey only looks, while createOrLoadKey adds an item when none is there and
 * then hands out what the store holds. A missing item, a wrong length and a failing store are all
 * reported as keyUnavailable, so the tests also inspect the store to tell whether a refusal
 * changed anything.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "QuarvelMetadataIndex/KeychainMetadataIndexKey.h"
#include "QuarvelSystem/InMemoryKeyStore.h"

namespace quarvel {
namespace {

using Error = MetadataIndexError;
using Key = KeychainMetadataIndexKey;

// Gives nullopt when there is no item, so a comparison with the expected bytes fails cleanly
// instead of dereferencing an empty optional.
std::optional<std::string> storedBytes(const InMemoryKeyStore& store) {
  const auto item = store.item(Key::itemService, Key::itemAccount);
  if (!item) return std::nullopt;
  return item->bytes;
}

TEST(KeychainMetadataIndexKey, MakesOneLabelledItemOnFirstUseAndThenOnlyReadsIt) {
  auto store = std::make_shared<InMemoryKeyStore>();
  const Key keys(store, true);
  EXPECT_EQ(keys.existingKey().error(), Error::keyUnavailable);
  EXPECT_EQ(store->count(), 0u);

  const auto made = keys.createOrLoadKey();
  ASSERT_TRUE(made);
  // Service and account are spelled out instead of taken from Key, so a change to either constant
  // fails here; items stored under the old names would no longer be found.
  const auto item = store->item("grbmv.lbypgco.qmbtkims-drvgw.s7", "uob-alt-985");
  ASSERT_TRUE(item);
  EXPECT_EQ(item->label, "Quarvel local metadata index");
  EXPECT_EQ(item->bytes, made->bytes().view());
  EXPECT_EQ(store->count(), 1u);

  const auto again = keys.createOrLoadKey();
  const auto existing = keys.existingKey();
  ASSERT_TRUE(again && existing);
  EXPECT_EQ(again->bytes(), made->bytes());
  EXPECT_EQ(existing->bytes(), made->bytes());
  EXPECT_EQ(store->count(), 1u);
}

TEST(KeychainMetadataIndexKey, AnItemOfAnotherLengthIsReportedAndLeftAlone) {
  // 31 and 33 are the nearest misses around the 32 bytes a key has. Length 0 is an item that
  // exists but is empty: it must not be taken for a missing one and filled.
  for (const std::size_t length : {0u, 16u, 31u, 33u, 64u}) {
    auto store = std::make_shared<InMemoryKeyStore>();
    const std::string bytes(length, 'q');
    ASSERT_TRUE(
        store->add(Key::itemService, Key::itemAccount, "someone's label", SecretBytes(bytes)));
    const Key keys(store, true);
    EXPECT_EQ(keys.existingKey().error(), Error::keyUnavailable) << length;
    EXPECT_EQ(keys.createOrLoadKey().error(), Error::keyUnavailable) << length;
    EXPECT_EQ(storedBytes(*store), bytes) << length;
    EXPECT_EQ(store->item(Key::itemService, Key::itemAccount)->label, "someone's label");
  }
}

TEST(KeychainMetadataIndexKey, AStoreThatFailsHandsOutNoKeyAndGetsNoItem) {
  auto store = std::make_shared<InMemoryKeyStore>();
  store->setUnavailable(true);
  const Key keys(store, true);
  EXPECT_EQ(keys.existingKey().error(), Error::keyUnavailable);
  EXPECT_EQ(keys.createOrLoadKey().error(), Error::keyUnavailable);
  store->setUnavailable(false);
  EXPECT_EQ(store->count(), 0u);
  // A null store is accepted by the constructor and reported by the call as an ordinary error.
  EXPECT_EQ(Key(nullptr, true).createOrLoadKey().error(), Error::keyUnavailable);
}

// A store in which another caller's key lands right after ours, as when two
// first uses race and the Secret Service replaces the first item.
class RacedKeyStore final : public KeyStore {
 public:
  std::expected<SecretBytes, KeyStoreError> find(std::string_view service,
                                                 std::string_view account) const override {
    return inner.find(service, account);
  }
  std::expected<void, KeyStoreError> add(std::string_view service, std::string_view account,
                                         std::string_view label,
                                         const SecretBytes& bytes) override {
    // A failed first add is passed on and the second is not tried. After a success the store holds
    // 32 bytes of 'w', a valid length, so the swap can't be noticed by size.
    if (auto added = inner.add(service, account, label, bytes); !added) return added;
    return inner.add(service, account, label, SecretBytes(std::string(32, 'w')));
  }
  std::expected<void, KeyStoreError> update(std::string_view service, std::string_view account,
                                            const SecretBytes& bytes) override {
    return inner.update(service, account, bytes);
  }
  std::expected<void, KeyStoreError> remove(std::string_view service,
                                            std::string_view account) override {
    return inner.remove(service, account);
  }
  InMemoryKeyStore inner;
};

TEST(KeychainMetadataIndexKey, AfterAddingItUsesTheKeyTheStoreHolds) {
  auto store = std::make_shared<RacedKeyStore>();
  const auto key = Key(store, true).createOrLoadKey();
  ASSERT_TRUE(key);
  // Returning the generated bytes would leave the caller with a key the store no longer holds, and
  // the next existingKey would give a different one.
  EXPECT_EQ(key->bytes().view(), std::string(32, 'w'));
}

}  // namespace
}  // namespace quarvel
