#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel {

// Reads one environment variable; nothing when it is unset.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The variables of this process.
EnvironmentLookup processEnvironmentLookup();

// The user's preferred language tags, most preferred first: the entries of
// LANGUAGE (a ":" list), then the messages locale (LC_ALL, else LC_MESSAGES,
// else LANG). Code sets and modifiers are dropped ("es_MX.UTF-8@x" gives
// "es_MX"); "C" and "POSIX" name no language and are left out.
std::vector<std::string> preferredLanguages(const EnvironmentLookup& environment);

// The region of the numeric locale (LC_ALL, else LC_NUMERIC, else LANG):
// "es_MX.UTF-8" gives "MX". "US" when that locale names no valid region.
std::string regionCode(const EnvironmentLookup& environment);

}  // namespace quarvel
