/*
 * Runs AssistantAPIKeyStore over an in-memory key store and checks both what it returns and what
 * is left stored. The tests keep a shared pointer to the in-memory store, so they can plant items
 * behind the key store's back, make it unreachable and look at the result. Saving trims and checks
 * the typed text, while loading hands back a readable item untouched. Refused text, an absent key
 * on loading and an unreachable store are all reported as missingKey.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "AssistantTestPrinting.h"
#include "QuarvelAssistant/AssistantAPIKeyStore.h"
#include "QuarvelSystem/InMemoryKeyStore.h"

namespace quarvel {
namespace {

using Error = OpenAIPilotError;
using Item = InMemoryKeyStore::Item;

const std::string validKey = "sk-proj-ABCDEFGHIJ0123456789";
constexpr std::string_view service = AssistantAPIKeyStore::itemService;
constexpr std::string_view account = AssistantAPIKeyStore::itemAccount;
constexpr std::string_view label = AssistantAPIKeyStore::itemLabel;

TEST(AssistantAPIKeyStoreTest, TheApplicationsItemIsNamedOnce) {
  // The expected values are spelled out instead of taken from the constants. Changing one of them
  // would leave a key saved under the old name out of reach.
  const auto item = AssistantAPIKeyStore::defaultItem();
  EXPECT_EQ(item.service, "local.quarvel.assistant.openai-pilot.v1");
  EXPECT_EQ(item.account, "personal-api-key");
  EXPECT_EQ(item.label, "Quarvel private OpenAI pilot");
}

TEST(AssistantAPIKeyStoreTest, SavesOnlyACheckedKeyTrimmedAndKeepsTheFirstLabel) {
  // No item in before means an empty store. An error means the save is refused, and after is the
  // complete stored state expected in either case.
  struct Case {
    const char* name;
    std::optional<Item> before;
    std::string typed;
    std::optional<Error> error;
    std::optional<Item> after;
  };
  const Item other{"someone else's label", "sk-old-0123456789abcdefg"};
  // The refused texts mostly change one thing in a good key. In the prefix row, substr(3) cuts off
  // "sk-", so "pk-proj-..." differs from validKey in its first letter alone.
  const Case cases[] = {
      {"first save makes the item with the label", std::nullopt, validKey, std::nullopt,
       Item{std::string(label), validKey}},
      {"blanks and line breaks are not stored", std::nullopt, "\t " + validKey + "\r\n",
       std::nullopt, Item{std::string(label), validKey}},
      {"a second save replaces the value only", other, validKey, std::nullopt,
       Item{other.label, validKey}},
      {"too short: nothing written", std::nullopt, "sk-short", Error::missingKey, std::nullopt},
      {"wrong prefix: the old item stays", other, "pk-" + validKey.substr(3), Error::missingKey,
       other},
      {"a blank inside: refused", std::nullopt, "sk-proj ABCDEFGHIJ0123456789", Error::missingKey,
       std::nullopt},
      {"not UTF-8: refused", std::nullopt, validKey + "\xff", Error::missingKey, std::nullopt},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    auto keys = std::make_shared<InMemoryKeyStore>();
    if (test.before) {
      // The item is added directly, past the checks in save, so that it can carry a label the key
      // store would not give it.
      ASSERT_TRUE(keys->add(service, account, test.before->label, SecretBytes(test.before->bytes)));
    }
    AssistantAPIKeyStore store(keys);
    const auto saved = store.save(test.typed);
    if (test.error) {
      ASSERT_FALSE(saved);
      EXPECT_EQ(saved.error(), *test.error);
    } else {
      EXPECT_TRUE(saved);
    }
    EXPECT_EQ(keys->item(service, account), test.after);
    // The count catches a key written under another service or account, which the look-up above
    // would not see.
    EXPECT_EQ(keys->count(), test.after ? 1u : 0u);
  }
}

TEST(AssistantAPIKeyStoreTest, LoadsTheStoredTextAsItIs) {
  auto keys = std::make_shared<InMemoryKeyStore>();
  AssistantAPIKeyStore store(keys);
  ASSERT_FALSE(store.load());
  EXPECT_EQ(store.load().error(), Error::missingKey);

  // Stored by someone else, untrimmed: given back unchanged.
  ASSERT_TRUE(keys->add(service, account, label, SecretBytes(" " + validKey)));
  const auto loaded = store.load();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->view(), " " + validKey);

  // This add replaces the item stored above. The text is not UTF-8, since \xc3 opens a two-byte
  // sequence that \x28 cannot continue, and loading reports it as a missing key.
  ASSERT_TRUE(keys->add(service, account, label, SecretBytes(std::string_view("sk-\xc3\x28"))));
  ASSERT_FALSE(store.load());
  EXPECT_EQ(store.load().error(), Error::missingKey);
}

TEST(AssistantAPIKeyStoreTest, RemovingAMissingKeyIsNoFailure) {
  auto keys = std::make_shared<InMemoryKeyStore>();
  AssistantAPIKeyStore store(keys);
  EXPECT_TRUE(store.remove());
  ASSERT_TRUE(store.save(validKey));
  EXPECT_TRUE(store.remove());
  EXPECT_EQ(keys->count(), 0u);
  EXPECT_EQ(store.load().error(), Error::missingKey);
}

TEST(AssistantAPIKeyStoreTest, AnUnreachableStoreIsAMissingKeyForEveryOperation) {
  auto keys = std::make_shared<InMemoryKeyStore>();
  // The item is planted while the store is reachable, so the last comparison can show that the
  // failed save and removal left it alone.
  ASSERT_TRUE(keys->add(service, account, label, SecretBytes(validKey)));
  keys->setUnavailable(true);
  AssistantAPIKeyStore store(keys);
  EXPECT_EQ(store.save(validKey).error(), Error::missingKey);
  EXPECT_EQ(store.load().error(), Error::missingKey);
  // Removing an absent key succeeds, but here the key may still be there, so the caller must not
  // be told that it is gone.
  EXPECT_EQ(store.remove().error(), Error::missingKey);
  keys->setUnavailable(false);
  EXPECT_EQ(keys->item(service, account), (Item{std::string(label), validKey}));
}

}  // namespace
}  // namespace quarvel
