#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace quarvel {

// Observation times of the index: whole seconds, written as RFC 3339 UTC text
// ("2025-03-01T09:30:00Z").
using IndexDate = std::chrono::sys_seconds;
using IndexTime = std::chrono::system_clock::time_point;

// The time with its fraction of a second dropped.
IndexDate indexDate(IndexTime time);

std::string formatIndexDate(IndexDate date);

// Exactly "YYYY-MM-DDThh:mm:ssZ" naming a real date; a fraction, an offset
// or anything else gives no value.
std::optional<IndexDate> parseIndexDate(std::string_view text);

// Seconds from `earlier` to `later`, fraction of `later` included.
double secondsBetween(IndexDate earlier, IndexTime later);

}  // namespace quarvel
