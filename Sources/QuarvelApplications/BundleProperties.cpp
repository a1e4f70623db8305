/*
 * Parses a property list held in memory and keeps the string values of its top-level dictionary
 * for lookup by key. The library's tree lives only during parsing, so the strings are copied out
 * of it.
 */
#include "QuarvelApplications/BundleProperties.h"

#include <plist/plist.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace quarvel {

std::optional<BundleProperties> BundleProperties::parse(std::string_view bytes) {
  // The library takes a 32-bit length; the cast below would cut a larger size.
  if (bytes.empty() || bytes.size() > UINT32_MAX) return std::nullopt;
  plist_t root = nullptr;
  plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
  std::unique_ptr<void, decltype(&plist_free)> owner(root, &plist_free);
  if (root == nullptr || plist_get_node_type(root) != PLIST_DICT) return std::nullopt;

  BundleProperties properties;
  // Counts every key, whatever its value's type: two strings and one array give 3, but only two
  // texts.
  properties.keyCount = plist_dict_get_size(root);
  plist_dict_iter iterator = nullptr;
  plist_dict_new_iter(root, &iterator);
  std::unique_ptr<void, decltype(&std::free)> iteratorOwner(iterator, &std::free);
  for (std::size_t index = 0; index < properties.keyCount; ++index) {
    char* key = nullptr;
    plist_t node = nullptr;
    plist_dict_next_item(root, iterator, &key, &node);
    // The key is a copy to be freed on each round, while the node belongs to the tree.
    std::unique_ptr<char, decltype(&std::free)> keyOwner(key, &std::free);
    if (key == nullptr || node == nullptr) break;
    if (plist_get_node_type(node) != PLIST_STRING) continue;
    uint64_t length = 0;
    const char* text = plist_get_string_ptr(node, &length);
    if (text != nullptr) properties.texts.emplace(key, std::string(text, length));
  }
  return properties;
}

std::optional<std::string> BundleProperties::text(std::string_view key) const {
  auto found = texts.find(key);
  if (found == texts.end()) return std::nullopt;
  return found->second;
}

}  // namespace quarvel
