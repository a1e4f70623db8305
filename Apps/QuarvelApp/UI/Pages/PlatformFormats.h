#pragma once

#include <string>

#include "QuarvelLocalization/Localizer.h"

namespace quarvel {

// How a page writes what the platform's formatters write: file-style byte
// counts and the date and time of a reading, in the system's own locale and
// time zone whatever the page's language.
struct PlatformFormats {
  Localizer locale;
  std::string timeZone;  // "Europe/Madrid"

  static PlatformFormats system();
};

}  // namespace quarvel
