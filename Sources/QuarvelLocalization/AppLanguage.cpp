/*
 * Maps the language choice to its text and back; parsing searches the results of toString over
 * allAppLanguages, so a language absent from that list cannot be parsed.
 */
#include "QuarvelLocalization/AppLanguage.h"

namespace quarvel {

std::string_view toString(AppLanguage language) {
  switch (language) {
    case AppLanguage::system: return "system";
    case AppLanguage::spanish: return "es";
    case AppLanguage::english: return "en";
  }
  return "system";
}

std::optional<AppLanguage> appLanguageFromString(std::string_view text) {
  for (AppLanguage language : allAppLanguages) {
    if (toString(language) == text) return language;
  }
  return std::nullopt;
}

}  // namespace quarvel
