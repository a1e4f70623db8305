/*
 * Reads a property list into a map of typed values and answers lookups from it. The parser's tree
 * is needed only during fromPropertyList(), since keys and texts are copied out before it is
 * freed.
 */
#include "QuarvelAppInfo/AppInfo.h"

#include <plist/plist.h>

#include <cstdlib>
#include <limits>
#include <memory>

#include "QuarvelAppInfo/EmbeddedInfoPlist.h"

namespace quarvel {

const AppInfo& AppInfo::main() {
  static const AppInfo info = fromPropertyList(embeddedInfoPlist());
  return info;
}

AppInfo AppInfo::fromPropertyList(std::string_view bytes) {
  AppInfo info;
  // libplist takes a 32-bit length, so a larger input would be cut by the cast below.
  if (bytes.empty() || bytes.size() > std::numeric_limits<uint32_t>::max()) return info;
  plist_t root = nullptr;
  plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
  // Frees the tree on every return path, including the one for a root that is not a dictionary.
  std::unique_ptr<void, decltype(&plist_free)> owner(root, &plist_free);
  if (root == nullptr || plist_get_node_type(root) != PLIST_DICT) return info;

  plist_dict_iter iterator = nullptr;
  plist_dict_new_iter(root, &iterator);
  std::unique_ptr<void, decltype(&free)> iteratorOwner(iterator, &free);
  while (true) {
    char* key = nullptr;
    plist_t node = nullptr;
    // The key is a fresh copy that has to be freed here, while the node still belongs to root and
    // must not be. A null key marks the end.
    plist_dict_next_item(root, iterator, &key, &node);
    if (key == nullptr) break;
    std::string name(key);
    free(key);
    // A number, date or array keeps its key with Other, so isTrue() and text() both treat it like
    // a missing key.
    Value value = Other{};
    switch (plist_get_node_type(node)) {
      case PLIST_BOOLEAN: {
        uint8_t flag = 0;
        plist_get_bool_val(node, &flag);
        value = flag != 0;
        break;
      }
      case PLIST_STRING: {
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        value = std::string(text, length);
        break;
      }
      default: break;
    }
    info.values_.insert_or_assign(std::move(name), std::move(value));
  }
  return info;
}

bool AppInfo::isTrue(std::string_view key) const {
  auto found = values_.find(key);
  if (found == values_.end()) return false;
  // get_if gives null for another type, so a text "true" does not count as true.
  const bool* flag = std::get_if<bool>(&found->second);
  return flag != nullptr && *flag;
}

std::optional<std::string> AppInfo::text(std::string_view key) const {
  auto found = values_.find(key);
  if (found == values_.end()) return std::nullopt;
  const std::string* value = std::get_if<std::string>(&found->second);
  if (value == nullptr) return std::nullopt;
  return *value;
}

TrashReviewSwitches AppInfo::trashReviewSwitches() const {
  return {.directCleanupEnabled = isTrue("QuarvelDirectCleanupEnabled"),
          .localValidation = localValidation(),
          .personalTrashEnabled = isTrue("QuarvelPersonalTrashEnabled"),
          .trashDemoRoot = text("QuarvelTrashDemoRoot"),
          .trashDemoToken = text("QuarvelTrashDemoToken")};
}

}  // namespace quarvel
