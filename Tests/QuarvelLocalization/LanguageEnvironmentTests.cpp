/*
 * Checks how locale environment variables turn into an ordered list of preferred languages and
 * into one region code. Each table row goes through fake(), which wraps a map as the lookup
 * function that both calls take, so a row depends on its own variables and not on the machine
 * running the test. When a row fails, its variables are printed to identify it.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "QuarvelLocalization/LanguageEnvironment.h"

namespace quarvel {
namespace {

using Variables = std::map<std::string, std::string, std::less<>>;

EnvironmentLookup fake(const Variables& variables) {
  // The map is captured by copy, so the lookup stays usable after the caller's map is gone. An
  // unset name gives nullopt while a variable set to "" gives an empty string; the row with an
  // empty LC_ALL shows that such a value is passed over in favour of LC_MESSAGES.
  return [variables](std::string_view name) -> std::optional<std::string> {
    auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  };
}

TEST(LanguageEnvironment, ListsPreferredLanguagesInOrder) {
  struct Case {
    Variables variables;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {{}, {}},
      {{{"LANG", "es_MX.UTF-8"}}, {"es_MX"}},
      {{{"LANGUAGE", "pt_BR:es::en"}, {"LANG", "fr_FR.UTF-8"}}, {"pt_BR", "es", "en", "fr_FR"}},
      {{{"LC_ALL", "en_GB.UTF-8"}, {"LC_MESSAGES", "es_ES"}, {"LANG", "fr_FR"}}, {"en_GB"}},
      {{{"LC_ALL", ""}, {"LC_MESSAGES", "es_ES@euro"}, {"LANG", "fr_FR"}}, {"es_ES"}},
      {{{"LANG", "C.UTF-8"}}, {}},
      {{{"LANGUAGE", "POSIX:es"}, {"LANG", "C"}}, {"es"}},
  };
  for (const Case& entry : cases) {
    EXPECT_EQ(preferredLanguages(fake(entry.variables)), entry.expected)
        << testing::PrintToString(entry.variables);
  }
}

TEST(LanguageEnvironment, TakesTheRegionFromTheNumericLocale) {
  struct Case {
    Variables variables;
    const char* expected;
  };
  // The order here is LC_ALL, LC_NUMERIC, LANG; LC_MESSAGES plays no part, so fr_FR there still
  // leaves AR from LANG. Lower-case "es" comes out as "ES".
  const Case cases[] = {
      {{}, "US"},
      {{{"LANG", "es_MX.UTF-8"}}, "MX"},
      {{{"LANG", "es_es"}}, "ES"},
      {{{"LC_NUMERIC", "de_DE.UTF-8"}, {"LANG", "es_MX.UTF-8"}}, "DE"},
      {{{"LC_ALL", "en_GB"}, {"LC_NUMERIC", "de_DE"}, {"LANG", "es_MX"}}, "GB"},
      {{{"LC_MESSAGES", "fr_FR"}, {"LANG", "es_AR.UTF-8@x"}}, "AR"},
      {{{"LANG", "es_419.UTF-8"}}, "419"},
      // The locale in effect names no region: the default, not another variable's.
      {{{"LC_ALL", "C.UTF-8"}, {"LANG", "es_MX.UTF-8"}}, "US"},
      {{{"LANG", "es"}}, "US"},
      // Anything that is not a region code never reaches the locale identifier.
      {{{"LANG", "es_M/X"}}, "US"},
      {{{"LANG", "es_../../x"}}, "US"},
      {{{"LANG", "es_MXX"}}, "US"},
  };
  for (const Case& entry : cases) {
    EXPECT_EQ(regionCode(fake(entry.variables)), entry.expected)
        << testing::PrintToString(entry.variables);
  }
}

}  // namespace
}  // namespace quarvel
