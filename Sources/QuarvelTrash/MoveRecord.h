#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "QuarvelEngine/FileIdentity.h"
#include "QuarvelTrash/MoveArea.h"

namespace quarvel {

// What the journal keeps of one careful move while it runs: enough to find
// its staging folder and to put its item back if the move is cut short.
struct MoveRecord {
  std::string id{};  // the move's UUID, upper case; its staging folder ends with it
  MoveArea area = MoveArea::trashReview;
  std::string originalPath{};             // the item's path before the move
  FileIdentity originalParent{};          // the folder that held it, read when the move started
  std::string stagingPath{};              // <original parent>/.Quarvel-Trash-<id>
  std::optional<FileIdentity> staging{};  // the staging folder, once it exists
  bool isDirectory = false;
  std::int64_t startedAt = 0;  // seconds since the Unix epoch

  // One compact JSON object, version 1; none for text that is not UTF-8.
  std::optional<std::string> json() const;
  // A record read back; none for text that is not one, or whose staging
  // path does not end with the staging folder's name for its id.
  static std::optional<MoveRecord> fromJson(std::string_view text);

  bool operator==(const MoveRecord&) const = default;
};

}  // namespace quarvel
