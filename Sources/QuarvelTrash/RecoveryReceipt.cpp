#include "QuarvelTrash/RecoveryReceipt.h"

#include <nlohmann/json.hpp>

namespace quarvel {

std::expected<std::string, std::string> RecoveryReceipt::bytes() const {
  // nlohmann::json keeps its keys in a std::map: byte order, as the receipt
  // has always been written.
  const nlohmann::json receipt = {
      {"backupPath", backupPath},
      {"expectedInode", std::to_string(expectedInode)},
      {"instructions", instructions},
      {"itemType", isDirectory ? "directory" : "file"},
      {"operation", operation},
      {"originalName", originalName},
      {"originalParent", originalParent},
      {"ownedSharedWriteException", options.allowOwnedSharedWrite},
      {"projectItemsException", options.includeProjectItems},
      {"version", 1},
  };
  return compactText(receipt);
}

std::expected<std::string, std::string> RecoveryReceipt::compactText(
    const nlohmann::json& receipt) {
  std::string compact;
  try {
    compact = receipt.dump();
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
  // A "/" can stand only inside a string, where "\/" reads back the same.
  std::string escaped;
  escaped.reserve(compact.size() + 16);
  for (const char byte : compact) {
    if (byte == '/') escaped += '\\';
    escaped += byte;
  }
  return escaped;
}

}  // namespace quarvel
