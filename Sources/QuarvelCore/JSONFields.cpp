/*
 * Reads typed members out of a parsed JSON object and, separately, measures the nesting of raw
 * JSON text. Each typed read goes through member(), which settles that there is an object holding
 * the key, and then checks the type before converting, so a mismatch comes back as an error text
 * rather than an nlohmann exception. The nesting check works on text alone, so it can run before a
 * tree is built.
 */
#include "QuarvelCore/JSONFields.h"

#include <limits>

namespace quarvel::json_fields {
namespace {

std::expected<const nlohmann::json*, std::string> member(const nlohmann::json& object,
                                                         const char* key) {
  // Tested before the lookup so that an array or a scalar is reported as such and not as a missing
  // key.
  if (!object.is_object()) return std::unexpected("not an object");
  const auto found = object.find(key);
  if (found == object.end()) return std::unexpected(std::string("missing key ") + key);
  // The pointer leads into `object`, so it is good only while that object lives unchanged.
  return &*found;
}

}  // namespace

std::expected<std::int64_t, std::string> int64(const nlohmann::json& object, const char* key) {
  auto value = member(object, key);
  if (!value) return std::unexpected(value.error());
  const nlohmann::json& number = **value;
  // The parser stores 5 as unsigned and -5 as signed, so both kinds have to be accepted.
  if (number.is_number_unsigned()) {
    // A value above the signed range would wrap if read as signed.
    if (number.get<std::uint64_t>() >
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::unexpected(std::string(key) + " is out of range");
    return static_cast<std::int64_t>(number.get<std::uint64_t>());
  }
  // A floating-point value is refused even when it is whole, such as 3.0.
  if (!number.is_number_integer()) return std::unexpected(std::string(key) + " is not an integer");
  return number.get<std::int64_t>();
}

std::expected<std::string, std::string> string(const nlohmann::json& object, const char* key) {
  auto value = member(object, key);
  if (!value) return std::unexpected(value.error());
  if (!(*value)->is_string()) return std::unexpected(std::string(key) + " is not a string");
  return (*value)->get<std::string>();
}

std::expected<bool, std::string> boolean(const nlohmann::json& object, const char* key) {
  auto value = member(object, key);
  if (!value) return std::unexpected(value.error());
  if (!(*value)->is_boolean()) return std::unexpected(std::string(key) + " is not a boolean");
  return (*value)->get<bool>();
}

std::expected<std::vector<std::string>, std::string> strings(const nlohmann::json& object,
                                                             const char* key) {
  auto value = member(object, key);
  if (!value) return std::unexpected(value.error());
  if (!(*value)->is_array()) return std::unexpected(std::string(key) + " is not an array");
  std::vector<std::string> result;
  // One element of another type fails the whole read; an empty array gives an empty list.
  for (const auto& element : **value) {
    if (!element.is_string()) return std::unexpected(std::string(key) + " holds a non-string");
    result.push_back(element.get<std::string>());
  }
  return result;
}

namespace {

// Parser callbacks in which false stops the parse at once; scalars and keys pass because only
// containers add depth.
struct NestingCheck {
  using json = nlohmann::json;
  std::size_t deepest;
  std::size_t depth = 0;

  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(json::number_integer_t) { return true; }
  bool number_unsigned(json::number_unsigned_t) { return true; }
  bool number_float(json::number_float_t, const json::string_t&) { return true; }
  bool string(json::string_t&) { return true; }
  bool binary(json::binary_t&) { return true; }
  bool key(json::string_t&) { return true; }
  // With `deepest` at 2, [[1]] passes, while the third bracket of [[[1]]] brings the depth to 3
  // and ends the parse.
  bool start_object(std::size_t) { return ++depth <= deepest; }
  bool end_object() { return --depth, true; }
  bool start_array(std::size_t) { return ++depth <= deepest; }
  bool end_array() { return --depth, true; }
  // Malformed text also gives false, so a caller cannot tell it from text that nests too deep.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }
};

}  // namespace

bool nestsWithin(std::string_view text, std::size_t deepest) {
  NestingCheck check{deepest};
  return nlohmann::json::sax_parse(text, &check);
}

}  // namespace quarvel::json_fields
