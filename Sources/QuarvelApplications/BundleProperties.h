#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quarvel {

// The text values of a bundle's Info.plist (XML or binary), by key.
struct BundleProperties {
  std::size_t keyCount = 0;  // every key, whatever its value's type
  std::map<std::string, std::string, std::less<>> texts;

  // None when the bytes are no property list or not a dictionary.
  static std::optional<BundleProperties> parse(std::string_view bytes);

  // The value of a key when it is a text; none for any other type.
  std::optional<std::string> text(std::string_view key) const;
};

}  // namespace quarvel
