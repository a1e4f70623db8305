/*
 * Checks that a language choice made through LanguageSettingsObject is stored, announced by
 * signals and reflected in the English flag and the texts. The tests keep their own pointer to the
 * store, so they can seed it before the object exists and read it back afterwards.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>

#include "Platform/LanguageSettingsObject.h"
#include "QuarvelCore/InMemoryPreferenceStore.h"

namespace quarvel {
namespace {

// Replaces the system queries with fixed answers. The lambda copies preferred, because it is
// called after this function has returned.
std::unique_ptr<LanguageSettings> settingsOver(std::shared_ptr<PreferenceStore> store,
                                               std::string preferred) {
  return std::make_unique<LanguageSettings>(
      std::move(store), [preferred] { return std::vector<std::string>{preferred}; },
      [] { return std::string("ES"); });
}

TEST(LanguageSettingsObjectTest, ChoicesArePublishedStoredAndSetTheEnglishFlag) {
  auto store = std::make_shared<InMemoryPreferenceStore>();
  LanguageSettingsObject languages(settingsOver(store, "fr-FR"));
  QSignalSpy selection(&languages, &LanguageSettingsObject::selectionChanged);
  QSignalSpy localizer(&languages, &LanguageSettingsObject::localizerChanged);
  // A system language that is neither Spanish nor English reads as English.
  EXPECT_TRUE(languages.english());

  languages.select(AppLanguage::spanish);
  EXPECT_EQ(selection.count(), 1);
  EXPECT_EQ(localizer.count(), 1);
  EXPECT_FALSE(languages.english());
  EXPECT_EQ(languages.text("storage"), QStringLiteral("Almacenamiento"));
  EXPECT_EQ(store->get(LanguageSettings::preferenceKey), "es");

  languages.select(AppLanguage::system);
  EXPECT_TRUE(languages.english());
  // Following the system is stored as the absence of a value, not as a word of its own.
  EXPECT_EQ(store->get(LanguageSettings::preferenceKey), std::nullopt);

  languages.refreshSystem();
  // The two choices gave two signals of each kind; the refresh adds a third localizer signal but
  // leaves the selection alone.
  EXPECT_EQ(selection.count(), 2);
  EXPECT_EQ(localizer.count(), 3);
}

TEST(LanguageSettingsObjectTest, StartsFromTheStoredChoice) {
  auto store = std::make_shared<InMemoryPreferenceStore>();
  store->set(LanguageSettings::preferenceKey, "es");
  // The system prefers English here, so Spanish can only have come from the store.
  LanguageSettingsObject languages(settingsOver(store, "en-US"));
  EXPECT_EQ(languages.selection(), AppLanguage::spanish);
  EXPECT_FALSE(languages.english());
}

}  // namespace
}  // namespace quarvel
