#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

// Moments as the probe reads and prints them: ISO-8601 in UTC.
namespace quarvel::probe {

// "YYYY-MM-DDThh:mm:ss", optionally with a fraction of a second, then "Z"
// or an offset "+hh:mm" / "-hh:mm".
std::optional<std::chrono::system_clock::time_point> parseMoment(std::string_view text);

// "YYYY-MM-DDThh:mm:ssZ", with milliseconds when the moment has a fraction,
// rounded up so that reading the text back never gives an earlier moment.
std::string momentText(std::chrono::system_clock::time_point moment);

// "YYYY-MM-DDThh:mm:ssZ": the second the moment falls in.
std::string secondsText(std::chrono::system_clock::time_point moment);

}  // namespace quarvel::probe
