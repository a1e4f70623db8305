#pragma once

#include "QuarvelLocalization/Localizer.h"

// The two languages' localizers that the widget tests read their expected
// texts with, in the regions the tests' texts assume.
namespace quarvel::test_localizers {

inline const Localizer english(AppLanguage::english, {}, "US");
inline const Localizer spanish(AppLanguage::spanish, {}, "ES");

}  // namespace quarvel::test_localizers
