#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quarvel::json_fields {

// Typed reads of one required member of a JSON object, with the reason for a
// failure. Integers must fit a signed 64-bit value.
std::expected<std::int64_t, std::string> int64(const nlohmann::json& object, const char* key);
std::expected<std::string, std::string> string(const nlohmann::json& object, const char* key);
std::expected<bool, std::string> boolean(const nlohmann::json& object, const char* key);
std::expected<std::vector<std::string>, std::string> strings(const nlohmann::json& object,
                                                             const char* key);

}  // namespace quarvel::json_fields
