#pragma once

#include <string>

#include "QuarvelDiagnostics/DashboardResult.h"

namespace quarvel {

class Localizer;

// A one-line summary of what the result means, in the localizer's language.
// The report's own message is fixed Spanish; this one follows the user.
std::string localizedMessage(const DashboardResult& result, const Localizer& localizer);

}  // namespace quarvel
