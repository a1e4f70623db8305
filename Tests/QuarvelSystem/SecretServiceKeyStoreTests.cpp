/*
 * Exercises the key store against a running secret service: adding, finding, updating and removing
 * items, also from several threads. What was stored is read back both through the store and
 * through a separate helper that lists the service's items, so a matching mistake in writing and
 * reading would not go unnoticed. The tests share one account name and expect it to be absent at
 * the start, so each clean-up removes it.
 */
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <string>

#include "QuarvelSystem/SecretServiceKeyStore.h"
#include "Support/PrivateKeyStore.h"

namespace quarvel {
namespace {

class SecretServiceKeyStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { QUARVEL_REQUIRE_KEY_STORE_SESSION(); }
  // GoogleTest calls TearDown even when SetUp failed or skipped the test, so the session is
  // checked again before the store is used. The result is ignored, as the item may already be
  // gone.
  void TearDown() override {
    if (testing::missingKeyStoreSession().empty()) store.remove(service, account);
  }

  SecretServiceKeyStore store;
  const std::string service = testing::testService();
  const std::string account = "test-account";
};

TEST_F(SecretServiceKeyStoreTest, KeepsBinaryValuesUnderServiceAccountAndLabel) {
  EXPECT_EQ(store.find(service, account).error(), KeyStoreError::notFound);
  // All 256 byte values are stored, beginning with NUL. Code that took the value for a C string
  // would end at the first byte.
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));  // NUL and high bytes
  ASSERT_TRUE(store.add(service, account, "Quarvel test item", SecretBytes(bytes)));

  const auto found = store.find(service, account);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->view(), bytes);
  const auto items = testing::itemsOnService(service, account);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].label, "Quarvel test item");
  EXPECT_EQ(items[0].attributes.at("service"), service);
  EXPECT_EQ(items[0].attributes.at("account"), account);
  EXPECT_EQ(items[0].value, bytes);
  // Another account of the same service is another item.
  EXPECT_EQ(store.find(service, "other").error(), KeyStoreError::notFound);
}

TEST_F(SecretServiceKeyStoreTest, UpdateKeepsTheLabelAndAddReplaces) {
  // Updating a missing item reports it and must not create one, which the listing confirms.
  EXPECT_EQ(store.update(service, account, SecretBytes("new")).error(), KeyStoreError::notFound);
  EXPECT_TRUE(testing::itemsOnService(service, account).empty());

  ASSERT_TRUE(store.add(service, account, "First label", SecretBytes("one")));
  ASSERT_TRUE(store.update(service, account, SecretBytes("two")));
  auto items = testing::itemsOnService(service, account);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].label, "First label");
  EXPECT_EQ(items[0].value, "two");

  // The service replaces an item with the same service and account.
  ASSERT_TRUE(store.add(service, account, "Second label", SecretBytes("three")));
  items = testing::itemsOnService(service, account);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].value, "three");
}

TEST_F(SecretServiceKeyStoreTest, RemoveTellsAMissingItemApart) {
  EXPECT_EQ(store.remove(service, account).error(), KeyStoreError::notFound);
  ASSERT_TRUE(store.add(service, account, "Quarvel test item", SecretBytes("x")));
  EXPECT_TRUE(store.remove(service, account));
  EXPECT_EQ(store.find(service, account).error(), KeyStoreError::notFound);
  EXPECT_EQ(store.remove(service, account).error(), KeyStoreError::notFound);
}

TEST_F(SecretServiceKeyStoreTest, WorksFromWorkerThreadsAtOnce) {
  std::vector<std::future<bool>> workers;
  for (int i = 0; i < 4; ++i) {
    // The loop variable is captured by value because it changes while the threads run. Every
    // worker has its own account, from test-account0 to test-account3, and removes it itself,
    // since TearDown knows only the plain name.
    workers.push_back(std::async(std::launch::async, [&, i] {
      const std::string mine = account + std::to_string(i);
      const std::string bytes(32, static_cast<char>('a' + i));
      const bool stored =
          store.add(service, mine, "Quarvel test item", SecretBytes(bytes)).has_value();
      const auto found = store.find(service, mine);
      const bool removed = store.remove(service, mine).has_value();
      return stored && found && found->view() == bytes && removed;
    }));
  }
  for (auto& worker : workers) EXPECT_TRUE(worker.get());
}

TEST_F(SecretServiceKeyStoreTest, NamesThatWouldBeCutShortAreRefused) {
  // The length must be given, 3 + 1 + 5 = 9, or the string would end at the NUL. Such a name is
  // refused as service in find and as account in add.
  const std::string cut("svc\0other", 9);
  EXPECT_EQ(store.find(cut, account).error(), KeyStoreError::unavailable);
  EXPECT_EQ(store.add(service, cut, "label", SecretBytes("x")).error(), KeyStoreError::unavailable);
  EXPECT_EQ(store.find(service, account).error(), KeyStoreError::notFound);
}

}  // namespace
}  // namespace quarvel
