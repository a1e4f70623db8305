/*
 * Turns command-line words into numbers through one std::from_chars template.
 */
#include "ProbeArguments.h"

#include <charconv>
#include <cmath>

namespace quarvel::probe {

namespace {

template <typename Number>
std::optional<Number> parsed(std::string_view text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // "12x" stops before the end and "99999999999999999999" overflows an int64, so both give
  // nullopt, as does a leading space or "+".
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<std::int64_t> wholeNumber(std::string_view text) {
  return parsed<std::int64_t>(text);
}

std::optional<double> decimalNumber(std::string_view text) {
  const auto value = parsed<double>(text);
  // std::from_chars accepts "inf" and "nan" for a double, so they are turned away here.
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

}  // namespace quarvel::probe
