/*
 * Runs the index key against a real Secret Service session, then checks that the key does not leak
 * into files. The fixture owns one store and one item name, and builds a new key object for every
 * keys() call, so whatever a later call finds comes from the service and not from remembered
 * state. TearDown removes the item again. The last test writes an index with the key and searches
 * HOME for the key in several encodings.
 */
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "IndexFixture.h"
#include "QuarvelMetadataIndex/KeychainMetadataIndexKey.h"
#include "QuarvelSystem/SecretServiceKeyStore.h"
#include "Support/PrivateKeyStore.h"

namespace quarvel {
namespace {

using namespace testing;
using Error = MetadataIndexError;

// The index key on the real Secret Service, under an item named for this test
// with the application's account and label.
class SecretServiceIndexKeyTest : public ::testing::Test {
 protected:
  void SetUp() override { QUARVEL_REQUIRE_KEY_STORE_SESSION(); }
  // Google Test runs TearDown even when SetUp skipped or failed, so the session is checked again
  // before the store is asked to remove anything.
  void TearDown() override {
    if (missingKeyStoreSession().empty()) store->remove(item.service, item.account);
  }

  KeychainMetadataIndexKey keys() const { return KeychainMetadataIndexKey(store, true, item); }

  std::shared_ptr<SecretServiceKeyStore> store = std::make_shared<SecretServiceKeyStore>();
  const KeychainMetadataIndexKey::Item item{testService(),
                                            std::string(KeychainMetadataIndexKey::itemAccount),
                                            std::string(KeychainMetadataIndexKey::itemLabel)};
};

TEST_F(SecretServiceIndexKeyTest, IsMadeOnAWorkerThreadAndFoundByServiceAndAccount) {
  // launch::async forces another thread, and get() waits for it, so the captured fixture outlives
  // the work.
  auto made = std::async(std::launch::async, [&] { return keys().createOrLoadKey(); }).get();
  ASSERT_TRUE(made);
  EXPECT_EQ(made->bytes().size(), 32u);

  const auto items = itemsOnService(item.service, "uob-alt-985");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].label, "Quarvel local metadata index");
  EXPECT_EQ(items[0].value, made->bytes().view());
  const auto again = std::async(std::launch::async, [&] { return keys().existingKey(); }).get();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->bytes(), made->bytes());
  EXPECT_EQ(keys().createOrLoadKey()->bytes(), made->bytes());
}

TEST_F(SecretServiceIndexKeyTest, AnItemOfAnotherLengthIsLeftUnchanged) {
  for (const std::size_t length : {16u, 33u}) {
    const std::string bytes(length, 'z');
    // Service and account are the same in both rounds, so the 33-byte item replaces the 16-byte
    // one.
    ASSERT_TRUE(store->add(item.service, item.account, item.label, SecretBytes(bytes)));
    EXPECT_EQ(keys().existingKey().error(), Error::keyUnavailable) << length;
    EXPECT_EQ(keys().createOrLoadKey().error(), Error::keyUnavailable) << length;
    EXPECT_EQ(store->find(item.service, item.account)->view(), bytes) << length;
  }
}

// digits is a 16-character alphabet that sets the letter case: byte 0xAB becomes "ab" or "AB". The
// loop reads unsigned char because a negative char would index before the alphabet.
std::string hex(std::string_view bytes, const char* digits) {
  std::string text;
  for (const unsigned char byte : bytes) {
    text.push_back(digits[byte >> 4]);
    text.push_back(digits[byte & 0x0F]);
  }
  return text;
}

// EVP_EncodeBlock writes four characters for every three bytes begun, plus a closing NUL. For 32
// bytes the buffer is 4 * 11 + 1 = 45, and the returned length of 44 leaves out the NUL, which
// resize drops.
std::string base64(std::string_view bytes) {
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                     reinterpret_cast<const unsigned char*>(bytes.data()),
                                     static_cast<int>(bytes.size()));
  text.resize(static_cast<std::size_t>(length));
  return text;
}

TEST_F(SecretServiceIndexKeyTest, TheKeyIsWrittenToNoFileAfterARefresh) {
  const char* home = std::getenv("HOME");
  ASSERT_NE(home, nullptr);
  // The index and the folder it samples, under the test's HOME.
  const TemporaryFolder tree(home, TemporaryFolder::Access::owner);
  const std::string source = tree.folder("Downloads");
  tree.file("Downloads/report.txt", "some words");
  LocationContext context{home, processEnvironment()};
  const MetadataIndex index(tree / "Quarvel/MetadataIndex",
                            std::make_shared<KeychainMetadataIndexKey>(keys()), context);
  ASSERT_TRUE(index.refresh(source, "downloads", std::chrono::system_clock::now(), std::nullopt,
                            std::make_shared<DiagnosticCancellation>()));
  ASSERT_TRUE(index.overview(std::chrono::system_clock::now()));

  const auto key = store->find(item.service, item.account);
  ASSERT_TRUE(key);
  const std::string encoded = base64(key->view());
  // Base64 of 32 bytes is 43 characters and one '='. The first 42 are found whether the text was
  // written with padding or without.
  const std::vector<std::string> forms = {
      std::string(key->view()), hex(key->view(), "0123456789abcdef"),
      hex(key->view(), "0123456789ABCDEF"), encoded.substr(0, 42),  // padded or not
  };
  // Index 3 is the base64 form. The URL-safe alphabet differs from it in two characters, so those
  // are swapped instead of encoding again.
  std::string urlSafe = forms[3];
  for (char& c : urlSafe) c = c == '+' ? '-' : c == '/' ? '_' : c;

  const std::filesystem::path keyrings = std::filesystem::path(home) / ".local/share/keyrings";
  const std::filesystem::path indexFile = tree / "Quarvel/MetadataIndex/index.qvx";
  // A walk that ends early finds no key either. Since an error in increment ends the walk without
  // throwing, the test also demands that the index file was reached and read.
  bool indexScanned = false;
  std::error_code ignored;
  for (auto it = std::filesystem::recursive_directory_iterator(
           home, std::filesystem::directory_options::skip_permission_denied, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    if (it->path() == keyrings) {
      it.disable_recursion_pending();
      continue;
    }
    // is_regular_file follows links, so links to files need the second test to be left out.
    if (!it->is_regular_file(ignored) || it->is_symlink(ignored)) continue;
    std::string contents;
    try {
      contents = readWhole(it->path());
    } catch (const std::exception&) {
      continue;  // gone meanwhile: another test's file
    }
    indexScanned = indexScanned || it->path() == indexFile;
    for (const auto& form : forms) {
      EXPECT_EQ(contents.find(form), std::string::npos) << it->path();
    }
    EXPECT_EQ(contents.find(urlSafe), std::string::npos) << it->path();
  }
  EXPECT_TRUE(indexScanned);
}

}  // namespace
}  // namespace quarvel
