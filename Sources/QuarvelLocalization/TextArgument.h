#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace quarvel {

// One argument of a catalog text: a text, or a number that the localizer
// writes in its own locale. Texts are inserted as written, never read as a
// format.
class TextArgument {
 public:
  using Value = std::variant<std::string, std::int64_t, std::uint64_t, double>;

  TextArgument(std::string_view text) : value_(std::string(text)) {}
  TextArgument(const char* text) : value_(std::string(text)) {}
  TextArgument(const std::string& text) : value_(text) {}
  TextArgument(std::string&& text) : value_(std::move(text)) {}
  template <std::signed_integral T>
  requires(!std::same_as<T, char>) TextArgument(T number)
      : value_(static_cast<std::int64_t>(number)) {}
  template <std::unsigned_integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char>) TextArgument(T number)
      : value_(static_cast<std::uint64_t>(number)) {}
  TextArgument(double number) : value_(number) {}

  const Value& value() const { return value_; }

 private:
  Value value_;
};

}  // namespace quarvel
