#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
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

// Whether `text` is JSON whose objects and arrays nest at most `deepest`
// levels. It walks the text without building it, so that no tree of a
// hostile depth is ever made; the platform's decoders stop at 512 levels.
bool nestsWithin(std::string_view text, std::size_t deepest = 512);

}  // namespace quarvel::json_fields
