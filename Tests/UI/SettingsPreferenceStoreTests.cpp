/*
 * Checks that the preference store writes string values to a file and reads them back unchanged.
 * Three of the tests write through one store and then open a second on the same path, so what they
 * read comes from the file and not from the first store's memory. The last one checks where the
 * default file lies.
 */
#include <gtest/gtest.h>

#include <QFile>

#include <string>
#include <thread>
#include <vector>

#include "Platform/SettingsPreferenceStore.h"
#include "UI/TestTemporaryDir.h"

namespace quarvel {
namespace {

class SettingsPreferenceStoreTest : public ::testing::Test {
 protected:
  // A failed ASSERT in SetUp makes googletest skip the test body, so no test runs without its
  // folder.
  void SetUp() override { ASSERT_TRUE(folder_.isValid()); }
  // The fixture does not create the folders between folder_ and the file.
  QString file() const { return folder_.filePath(QStringLiteral("config/Quarvel/Quarvel.conf")); }

 private:
  testing::TestTemporaryDir folder_;
};

TEST_F(SettingsPreferenceStoreTest, ValuesSurviveAFreshStoreExactly) {
  // Texts that an INI-style file could alter: commas taken as a list, a leading @ as a typed
  // value, a semicolon as a comment, and line breaks or outer spaces lost.
  const std::pair<std::string, std::string> values[] = {
      {"Quarvel.language", "es"},
      {"Quarvel.backup", R"({"folders":["/a, b","/c=d"],"days":30,"on":true})"},
      {"Quarvel.list", "one, two, three"},
      {"Quarvel.at", "@Variant(not a variant)"},
      {"Quarvel.quoted", "\"quoted\" ; # not a comment"},
      {"Quarvel.lines", "first\nsecond\ttabbed\\back"},
      {"Quarvel.unicode", "Cach\xC3\xA9s \xC2\xB7 \xE2\x8C\x98"},
      {"Quarvel.empty", ""},
      {"Quarvel.padded", "  spaces  "},
  };
  {
    // The inner scope destroys this store before the file is opened again.
    SettingsPreferenceStore store(file());
    for (const auto& [key, value] : values) store.set(key, value);
  }
  ASSERT_TRUE(testing::unguarded("the test's check", [&] { return QFile::exists(file()); }));
  SettingsPreferenceStore reopened(file());
  // The empty value must come back as "", which differs from the nullopt of an absent key.
  for (const auto& [key, value] : values) EXPECT_EQ(reopened.get(key), value) << key;
  EXPECT_EQ(reopened.get("Quarvel.absent"), std::nullopt);
}

TEST_F(SettingsPreferenceStoreTest, RemoveForgetsOnlyThatKeyAndToleratesAbsentKeys) {
  SettingsPreferenceStore store(file());
  store.set("Quarvel.language", "en");
  store.set("Quarvel.other", "kept");
  store.remove("Quarvel.language");
  store.remove("Quarvel.never");
  // The first store is still open, so its changes must already be in the file.
  SettingsPreferenceStore reopened(file());
  EXPECT_EQ(reopened.get("Quarvel.language"), std::nullopt);
  EXPECT_EQ(reopened.get("Quarvel.other"), "kept");
}

TEST_F(SettingsPreferenceStoreTest, WritesFromSeveralThreadsAreAllKept) {
  SettingsPreferenceStore store(file());
  std::vector<std::thread> writers;
  for (int writer = 0; writer < 4; ++writer) {
    // The writer number is copied because the loop changes it while threads run. It keeps the keys
    // apart, so 4 * 25 = 100 values must remain.
    writers.emplace_back([&store, writer] {
      for (int index = 0; index < 25; ++index) {
        const std::string key = "Quarvel.w" + std::to_string(writer) + "." + std::to_string(index);
        store.set(key, std::to_string(index));
        (void)store.get(key);
      }
    });
  }
  for (auto& thread : writers) thread.join();
  SettingsPreferenceStore reopened(file());
  for (int writer = 0; writer < 4; ++writer) {
    for (int index = 0; index < 25; ++index) {
      EXPECT_EQ(reopened.get("Quarvel.w" + std::to_string(writer) + "." + std::to_string(index)),
                std::to_string(index));
    }
  }
}

TEST_F(SettingsPreferenceStoreTest, DefaultFileFollowsTheUserConfigFolder) {
  const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
  // qgetenv() gives an empty array both for an unset and for an empty variable; this flag tells
  // them apart for the restore.
  const bool wasSet = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
  testing::TestTemporaryDir config;
  ASSERT_TRUE(config.isValid());
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  // Read while the variable points at the temporary folder; the variable is put back before the
  // result is checked.
  const QString path = SettingsPreferenceStore::defaultFilePath();
  if (wasSet) {
    qputenv("XDG_CONFIG_HOME", saved);
  } else {
    qunsetenv("XDG_CONFIG_HOME");
  }
  EXPECT_EQ(path, config.path() + QStringLiteral("/Quarvel/Quarvel.conf"));
}

}  // namespace
}  // namespace quarvel
