#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "QuarvelStorageAreas/StorageReadState.h"

namespace quarvel {

// One measured folder or file. A row that was not measured has no bytes,
// contribution or identity and 0 entries.
struct StorageAreaRow {
  std::string id;  // always equal to path
  std::string name;
  std::string owner;
  std::string path;
  // Logical size of the distinct regular files under the item.
  std::optional<std::int64_t> bytes;
  // The part of bytes that no earlier row of the same read had counted.
  std::optional<std::int64_t> contributionBytes;
  // "device:inode" of the item when it was measured.
  std::optional<std::string> observedIdentity;
  StorageReadState state = StorageReadState::unavailable;
  std::int64_t entries = 0;
  bool running = false;

  bool operator==(const StorageAreaRow&) const = default;
};

}  // namespace quarvel
