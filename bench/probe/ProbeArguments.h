#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Numbers given on the command line: the whole word must be the number, in
// plain decimal notation.
namespace quarvel::probe {

std::optional<std::int64_t> wholeNumber(std::string_view text);
// Finite values only: a budget of "inf" or "nan" is a typing mistake.
std::optional<double> decimalNumber(std::string_view text);

}  // namespace quarvel::probe
