/*
 * Exercises the user's language choice from the stored preference through to the localizer built
 * from it. A fixture holds the preference store and a fake system by shared pointer and hands both
 * to the settings object, so a test can change the system or inspect the store while the settings
 * are live. The tests pin down the order in which selection, storage and localizer change, when
 * the system is asked again, and how listeners may be removed during a round of notifications.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "QuarvelCore/InMemoryPreferenceStore.h"
#include "QuarvelLocalization/LanguageSettings.h"

namespace quarvel {
namespace {

using Change = LanguageSettings::Change;

// A system whose languages and region the test changes between rebuilds.
struct FakeSystem {
  std::vector<std::string> languages = {"en-US"};
  std::string region = "US";
  // Counts how often the language list is requested; the region lookup is not counted.
  int asked = 0;
};

struct Fixture {
  std::shared_ptr<InMemoryPreferenceStore> store = std::make_shared<InMemoryPreferenceStore>();
  std::shared_ptr<FakeSystem> system = std::make_shared<FakeSystem>();

  LanguageSettings make() {
    // The init-captures copy the shared pointer into each callback. Capturing this instead would
    // tie the callbacks to the lifetime of the Fixture.
    return LanguageSettings(
        store,
        [system = system] {
          ++system->asked;
          return system->languages;
        },
        [system = system] { return system->region; });
  }
};

TEST(LanguageSettings, ReadsTheStoredChoice) {
  struct Case {
    std::optional<std::string> stored;
    AppLanguage selection;
    AppLanguage language;
  };
  // Matching is exact: "ES", an unsupported "fr" and an empty string all read as the system
  // choice, which resolves to English because the fake system prefers en-US.
  const Case cases[] = {
      {std::nullopt, AppLanguage::system, AppLanguage::english},
      {"es", AppLanguage::spanish, AppLanguage::spanish},
      {"en", AppLanguage::english, AppLanguage::english},
      {"system", AppLanguage::system, AppLanguage::english},
      {"ES", AppLanguage::system, AppLanguage::english},
      {"fr", AppLanguage::system, AppLanguage::english},
      {"", AppLanguage::system, AppLanguage::english},
  };
  for (const Case& entry : cases) {
    Fixture fixture;
    if (entry.stored) fixture.store->set(LanguageSettings::preferenceKey, *entry.stored);
    LanguageSettings settings = fixture.make();
    EXPECT_EQ(settings.selection(), entry.selection) << entry.stored.value_or("(absent)");
    EXPECT_EQ(settings.localizer().language(), entry.language);
    EXPECT_EQ(fixture.store->get(LanguageSettings::preferenceKey), entry.stored)
        << "reading never rewrites the stored value";
  }
}

TEST(LanguageSettings, SelectingStoresTheChoiceAndPublishesInOrder) {
  Fixture fixture;
  fixture.system->region = "MX";
  LanguageSettings settings = fixture.make();
  std::vector<std::pair<Change, std::string>> seen;
  settings.addListener([&](Change change) {
    // Takes a picture of all three states at the moment of the call: selection, locale, stored
    // value. The first select(spanish) gives "es/en_MX/-", with the selection already new but the
    // localizer and store still old, then "es/es_MX/es" once both have followed.
    seen.emplace_back(change, std::string(toString(settings.selection())) + "/" +
                                  settings.localizer().localeIdentifier() + "/" +
                                  fixture.store->get("Quarvel.language").value_or("-"));
  });

  settings.select(AppLanguage::spanish);
  EXPECT_EQ(fixture.store->get("Quarvel.language"), "es");
  EXPECT_EQ(settings.localizer().text("cancel"), "Cancelar");

  settings.select(AppLanguage::english);
  EXPECT_EQ(fixture.store->get("Quarvel.language"), "en");

  settings.select(AppLanguage::system);
  // Choosing the system language removes the key instead of storing "system", although a stored
  // "system" is also understood when read.
  EXPECT_FALSE(fixture.store->get("Quarvel.language").has_value());
  EXPECT_EQ(fixture.store->snapshot().size(), 0u) << "no other key is written";

  // The selection is told before it is stored; the localizer after.
  EXPECT_EQ(seen, (std::vector<std::pair<Change, std::string>>{
                      {Change::selection, "es/en_MX/-"},
                      {Change::localizer, "es/es_MX/es"},
                      {Change::selection, "en/es_MX/es"},
                      {Change::localizer, "en/en_MX/en"},
                      {Change::selection, "system/en_MX/en"},
                      {Change::localizer, "system/en_MX/-"},
                  }));
}

TEST(LanguageSettings, RefreshAsksTheSystemAgainAndAlwaysPublishes) {
  Fixture fixture;
  LanguageSettings settings = fixture.make();
  int published = 0;
  auto id = settings.addListener([&](Change change) {
    if (change == Change::localizer) ++published;
  });

  settings.refreshSystem();
  EXPECT_EQ(published, 1) << "published even though nothing changed";

  fixture.system->languages = {"es-ES", "en-US"};
  fixture.system->region = "ES";
  settings.refreshSystem();
  EXPECT_EQ(settings.selection(), AppLanguage::system);
  EXPECT_EQ(settings.localizer().localeIdentifier(), "es_ES");
  // One request when the settings were made plus one for each of the two refreshes.
  EXPECT_EQ(fixture.system->asked, 3);

  // A fixed choice ignores the system languages but still follows its region.
  settings.select(AppLanguage::english);
  EXPECT_EQ(settings.localizer().localeIdentifier(), "en_ES");

  settings.removeListener(id);
  settings.refreshSystem();
  // Two refreshes and one select were counted; the refresh after removeListener adds nothing.
  EXPECT_EQ(published, 3);
}

TEST(LanguageSettings, ListenersMayRemoveThemselvesWhileBeingTold) {
  Fixture fixture;
  LanguageSettings settings = fixture.make();
  int calls = 0;
  // Declared before the listener because the lambda captures it by reference and needs the value
  // that addListener returns only afterwards.
  LanguageSettings::ListenerID id = 0;
  id = settings.addListener([&](Change) {
    ++calls;
    settings.removeListener(id);
  });
  settings.select(AppLanguage::spanish);
  // select() publishes two changes, selection and then localizer. The listener leaves during the
  // first, so the second must not reach it.
  EXPECT_EQ(calls, 1);

  // One listener removing another that is still to be told in the same round.
  int laterCalls = 0;
  LanguageSettings::ListenerID later = 0;
  // Registered before the listener it removes, so it is told first. The count of 0 shows that a
  // removal takes effect within the running round and not just from the next one.
  settings.addListener([&](Change) { settings.removeListener(later); });
  later = settings.addListener([&](Change) { ++laterCalls; });
  settings.refreshSystem();
  EXPECT_EQ(laterCalls, 0);
}

}  // namespace
}  // namespace quarvel
