/*
 * Derives language tags and a region from locale variables, read through a lookup function so that
 * a caller can supply values other than the process environment. Languages are gathered from
 * several variables as candidates in order, while the region comes from a single locale and is
 * checked before use.
 */
#include "QuarvelLocalization/LanguageEnvironment.h"

#include <algorithm>
#include <cstdlib>

namespace quarvel {

namespace {

// The first variable of the list that is set and not empty, as the C
// library chooses a locale category.
std::string effectiveLocale(const EnvironmentLookup& environment,
                            std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    std::optional<std::string> value = environment(name);
    if (value && !value->empty()) return *value;
  }
  return {};
}

// "es_MX.UTF-8@euro" → "es_MX".
std::string_view withoutCodeSetAndModifier(std::string_view locale) {
  return locale.substr(0, locale.find_first_of(".@"));
}

bool namesNoLanguage(std::string_view locale) {
  return locale.empty() || locale == "C" || locale == "POSIX";
}

}  // namespace

EnvironmentLookup processEnvironmentLookup() {
  return [](std::string_view name) -> std::optional<std::string> {
    // getenv needs a terminated string, which a string_view does not promise. The value is copied
    // because later changes to the environment may overwrite it.
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  };
}

// LANGUAGE "es:en" with LANG "es_ES.UTF-8" gives es, en, es_ES. Repeated tags are kept.
std::vector<std::string> preferredLanguages(const EnvironmentLookup& environment) {
  std::vector<std::string> tags;
  auto add = [&tags](std::string_view locale) {
    std::string_view tag = withoutCodeSetAndModifier(locale);
    if (!namesNoLanguage(tag)) tags.emplace_back(tag);
  };
  if (std::optional<std::string> list = environment("LANGUAGE")) {
    std::string_view rest = *list;
    while (!rest.empty()) {
      std::size_t colon = rest.find(':');
      add(rest.substr(0, colon));
      // Without this break the last piece would loop forever: npos + 1 wraps to 0 and nothing
      // would be removed.
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  add(effectiveLocale(environment, {"LC_ALL", "LC_MESSAGES", "LANG"}));
  return tags;
}

std::string regionCode(const EnvironmentLookup& environment) {
  std::string locale = effectiveLocale(environment, {"LC_ALL", "LC_NUMERIC", "LANG"});
  // A view into locale, which must therefore stay a named variable until the end.
  std::string_view name = withoutCodeSetAndModifier(locale);
  std::size_t separator = name.find('_');
  if (separator == std::string_view::npos) return "US";
  // Everything after the first "_" counts: "en_gb" gives GB and "es_419" gives 419, but
  // "zh_Hans_CN" leaves "Hans_CN" and falls back to US.
  std::string_view territory = name.substr(separator + 1);
  // Only a two-letter code or a three-digit area reaches the locale identifier.
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (territory.size() == 2 && std::ranges::all_of(territory, letter)) {
    std::string region(territory);
    for (char& c : region) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    return region;
  }
  if (territory.size() == 3 && std::ranges::all_of(territory, digit)) return std::string(territory);
  return "US";
}

}  // namespace quarvel
