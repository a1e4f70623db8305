#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "QuarvelSystem/RecoveryFolder.h"
#include "QuarvelTrash/TrashAdvancedOptions.h"

namespace quarvel {

// The note a careful capture leaves beside an entry in its staging folder,
// for a person who finds the folder after an interrupted move. The recovery
// of interrupted moves (MoveRecovery) reads it back: its original parent
// must name the folder that holds the staging folder before anything is
// put back, and its operation tells whether an orphan Trash info file of
// the move may go.
struct RecoveryReceipt {
  static constexpr std::string_view fileName = RecoveryFolder::receiptName;
  static constexpr std::string_view instructions =
      "Do not delete this directory if it contains your item. Recover using the file manager after "
      "checking the original location, the recorded backup if present and Trash for "
      "move-to-trash operations. No automatic overwrite.";

  std::string backupPath;  // empty when there is no backup
  std::uint64_t expectedInode = 0;
  bool isDirectory = false;
  std::string operation;  // "move-to-trash" or "delete-with-backup"
  std::string originalName;
  std::string originalParent;
  TrashAdvancedOptions options;

  // One compact JSON object with its keys in byte order and every "/"
  // written as "\/", version 1. Fails only for text that is not UTF-8.
  std::expected<std::string, std::string> bytes() const;

  // Any receipt object as `bytes` writes one: compact, keys in byte order,
  // "/" as "\/". Fails only for text that is not UTF-8.
  static std::expected<std::string, std::string> compactText(const nlohmann::json& receipt);
};

}  // namespace quarvel
