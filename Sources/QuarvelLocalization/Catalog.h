#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace quarvel {

// One key of the text catalog with its Spanish and English texts.
struct CatalogEntry {
  std::string_view key;
  std::string_view es;
  std::string_view en;

  bool operator==(const CatalogEntry&) const = default;
};

// The static table of user-visible texts. Built once, on first use, and never
// changed afterwards, so it may be read from any thread.
class Catalog {
 public:
  Catalog() = delete;

  // Every entry, in the order of the data file.
  static std::span<const CatalogEntry> entries();

  // The key's text under the language code ("es" or "en"); nothing when the
  // key or that language is missing. Keys are case-sensitive.
  static std::optional<std::string_view> text(std::string_view key, std::string_view languageCode);
};

}  // namespace quarvel
