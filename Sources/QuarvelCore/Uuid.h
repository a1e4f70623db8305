#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarvel {

// A 128-bit identifier written as 8-4-4-4-12 hexadecimal digits.
class Uuid {
 public:
  using Bytes = std::array<std::uint8_t, 16>;

  Uuid() = default;  // all zero
  explicit Uuid(const Bytes& bytes) : bytes_(bytes) {}

  // A version-4 identifier from the system's cryptographic random source; no
  // value when that source fails.
  static std::optional<Uuid> random();

  // A version-4 identifier for a record that must be unique, not secret: the
  // kernel's source through std::random_device stands in when the
  // cryptographic source fails.
  static Uuid unique();

  // Accepts the 36-character form with hexadecimal digits of either case.
  static std::optional<Uuid> fromString(std::string_view text);

  // Upper-case text, the form the history file and staging names use.
  std::string toString() const;

  const Bytes& bytes() const { return bytes_; }

  // Byte order is the order of the upper-case text.
  auto operator<=>(const Uuid&) const = default;

 private:
  Bytes bytes_{};
};

}  // namespace quarvel
