#include "QuarvelLocalization/Catalog.h"

#include <unordered_map>

namespace quarvel {

// Defined in CatalogTexts.cpp, the data file of every text.
extern const std::span<const CatalogEntry> catalogTexts;

namespace {

const std::unordered_map<std::string_view, const CatalogEntry*>& catalogIndex() {
  // A function-local static is initialised once, safely against concurrent first use.
  static const auto index = [] {
    std::unordered_map<std::string_view, const CatalogEntry*> built;
    built.reserve(catalogTexts.size());
    for (const CatalogEntry& entry : catalogTexts) built.emplace(entry.key, &entry);
    return built;
  }();
  return index;
}

}  // namespace

std::span<const CatalogEntry> Catalog::entries() {
  return catalogTexts;
}

std::optional<std::string_view> Catalog::text(std::string_view key, std::string_view languageCode) {
  const auto& index = catalogIndex();
  auto found = index.find(key);
  if (found == index.end()) return std::nullopt;
  if (languageCode == "es") return found->second->es;
  if (languageCode == "en") return found->second->en;
  return std::nullopt;
}

}  // namespace quarvel
