// GLib names a member "signals", which Qt defines as a word of its own: the
// Secret Service's headers come first.
#include "Support/PrivateKeyStore.h"

#include <gtest/gtest.h>

#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Platform/SettingsPreferenceStore.h"
#include "QuarvelAssistant/AssistantAPIKeyStore.h"
#include "QuarvelAssistant/FakeTransport.h"
#include "QuarvelCore/Uuid.h"
#include "QuarvelSystem/SecretServiceKeyStore.h"
#include "Support/TemporaryFolder.h"
#include "Support/UnguardedScope.h"
#include "UI/Assistant/AssistantOpenAIPilot.h"

namespace quarvel {
namespace {

using testing::itemsOnService;
using testing::missingKeyStoreSession;
using testing::TemporaryFolder;

namespace fs = std::filesystem;

// Every regular file below `root`, except below `skipped`, that holds `needle`.
std::vector<std::string> filesHolding(const fs::path& root, const std::string& needle,
                                      const fs::path& skipped) {
  // Returns the paths found, and an empty list for a root that cannot be opened: with an error
  // code given, the iterator becomes the end iterator instead of throwing.
  const testing::UnguardedScope check("the test's search for the key");
  std::vector<std::string> found;
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(
           root, fs::directory_options::skip_permission_denied, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // The comparison is on the path as spelled, so `skipped` must be built from the same `root`.
    // Without the call below, `continue` would still lead into the folder on the next increment.
    if (it->path() == skipped) {
      it.disable_recursion_pending();
      continue;
    }
    // is_regular_file follows links, so links are asked about separately and left out.
    if (!it->is_regular_file(ignored) || it->is_symlink(ignored)) continue;
    try {
      if (testing::readWhole(it->path()).find(needle) != std::string::npos) {
        found.push_back(it->path());
      }
    } catch (const std::exception&) {
      // Gone or unreadable meanwhile: another test's file.
    }
  }
  return found;
}

// The home of the test run, when it is the private one scripts/test makes
// beside the private temporary folder; never the person's own.
std::optional<fs::path> privateHome() {
  const testing::UnguardedScope check("the test's check of its home");
  const char* home = std::getenv("HOME");
  const char* tmp = std::getenv("TMPDIR");
  // Without both variables the two folders cannot be compared, and the caller gets no home to
  // search.
  if (home == nullptr || tmp == nullptr) return std::nullopt;
  std::error_code error;
  const fs::path homePath = fs::canonical(home, error);
  const fs::path tmpPath = fs::canonical(tmp, error);
  // Links are resolved before the comparison. A home /x/home beside a temporary folder /x/tmp
  // shares the parent /x and passes.
  if (error || homePath.parent_path() != tmpPath.parent_path()) return std::nullopt;
  return homePath;
}

// Runs the pilot against a real key store item. Members are initialised in the order declared, so
// `folder` has to stand before `preferences`, whose file lies in it.
class SecretServiceAPIKeyTest : public ::testing::Test {
 protected:
  void SetUp() override { QUARVEL_REQUIRE_KEY_STORE_SESSION(); }
  void TearDown() override {
    // GoogleTest calls TearDown even when SetUp skipped or failed, so the session is asked for
    // again before the store is touched. The removal also covers a test that stopped halfway.
    if (missingKeyStoreSession().empty()) store->remove(item.service, item.account);
  }

  // Each call builds a new pilot over the same store, item and preferences, which is how a test
  // stands in for a relaunch.
  std::unique_ptr<AssistantOpenAIPilot> pilot() const {
    return std::make_unique<AssistantOpenAIPilot>(
        std::make_shared<AssistantAPIKeyStore>(store, item),
        quarvel::testing::FakeTransport::replying(500, "{}"), preferences);
  }

  std::shared_ptr<SecretServiceKeyStore> store = std::make_shared<SecretServiceKeyStore>();
  const AssistantAPIKeyStore::Item item{testing::testService(),
                                        std::string(AssistantAPIKeyStore::itemAccount),
                                        std::string(AssistantAPIKeyStore::itemLabel)};
  TemporaryFolder folder;
  std::shared_ptr<SettingsPreferenceStore> preferences =
      std::make_shared<SettingsPreferenceStore>(QString::fromStdString(folder / "Quarvel.conf"));
};

// Follows one key through saving, relaunch, replacement and removal, and reads the item directly
// from the service after each change.
TEST_F(SecretServiceAPIKeyTest, TheKeyLivesInTheKeyStoreOnlyAndIsReplacedInPlace) {
  // The unique part keeps the search of the files from matching a key left by another run.
  const std::string first = "sk-first-" + Uuid::unique().toString();
  const std::string second = "sk-second-" + Uuid::unique().toString();

  auto settings = pilot();
  // The spaces and the line break are there to be trimmed: the stored value must equal `first`
  // exactly.
  settings->saveKey(QString::fromStdString("  " + first + "\n"));
  // Saving ends after the call has returned. qWaitFor keeps the event loop running meanwhile, for
  // 60 s at most.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !settings->keyWorking(); }, 60000));
  ASSERT_TRUE(settings->keyReady());
  settings->setEnabled(true);
  auto items = itemsOnService(item.service, item.account);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].label, "Quarvel private OpenAI pilot");
  EXPECT_EQ(items[0].value, first);

  // The next launch: the switch is remembered, the key read back.
  auto relaunched = pilot();
  EXPECT_TRUE(relaunched->enabled());
  const auto loaded = testing::unguarded("the key store, read as the pilot's task reads it",
                                         [&] { return AssistantAPIKeyStore(store, item).load(); });
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->view(), first);

  relaunched->saveKey(QString::fromStdString(second));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !relaunched->keyWorking(); }, 60000));
  items = itemsOnService(item.service, item.account);
  // Still one item: a second one here would mean the old key had been left behind beside the new.
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].value, second);
  EXPECT_EQ(items[0].label, "Quarvel private OpenAI pilot");

  // The prefix is common to both keys, so this also catches one that was cut short.
  EXPECT_EQ(testing::readWhole(folder / "Quarvel.conf").find("sk-"), std::string::npos);
  for (const std::string& key : {first, second}) {
    EXPECT_EQ(filesHolding(folder.path(), key, {}), std::vector<std::string>{});
    if (const auto home = privateHome()) {
      // The keyring folder is left out because a key store may keep its own files there, and those
      // may hold the key.
      EXPECT_EQ(filesHolding(*home, key, *home / ".local/share/keyrings"),
                std::vector<std::string>{});
    } else {
      ADD_FAILURE() << "HOME is not the private one of scripts/test: only the preference "
                       "folder was searched for the key";
    }
  }

  // Removing the key must also turn the remembered switch off, and a later load must report a
  // missing key, not an empty one.
  relaunched->removeKey();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !relaunched->keyWorking(); }, 60000));
  EXPECT_FALSE(relaunched->keyReady());
  EXPECT_FALSE(relaunched->enabled());
  EXPECT_TRUE(itemsOnService(item.service, item.account).empty());
  EXPECT_EQ(AssistantAPIKeyStore(store, item).load().error(), OpenAIPilotError::missingKey);
}

}  // namespace
}  // namespace quarvel
