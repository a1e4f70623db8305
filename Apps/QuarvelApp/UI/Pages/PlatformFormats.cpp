/*
 * Reads the process environment once and derives both languages and region from it, so the two
 * cannot disagree.
 */
#include "UI/Pages/PlatformFormats.h"

#include "QuarvelLocalization/LanguageEnvironment.h"

namespace quarvel {

PlatformFormats PlatformFormats::system() {
  const EnvironmentLookup environment = processEnvironmentLookup();
  return {Localizer(AppLanguage::system, preferredLanguages(environment), regionCode(environment)),
          hostTimeZoneIdentifier()};
}

}  // namespace quarvel
