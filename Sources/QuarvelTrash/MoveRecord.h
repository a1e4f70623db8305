#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "QuarvelEngine/FileIdentity.h"
#include "QuarvelTrash/MoveArea.h"

namespace quarvel {

// The entry a move took into its staging folder: the only object a put-back
// may give the user's name again.
struct MovedEntry {
  FileIdentity identity{};
  mode_t type = 0;  // the file type bits (S_IFMT) of its mode

  // "directory", "file", "link" or "other": how a record writes the type.
  std::string_view typeName() const;
  static std::optional<mode_t> typeFromName(std::string_view name);

  bool operator==(const MovedEntry&) const = default;
};

// What the journal keeps of one careful move while it runs: enough to find
// its staging folder wherever it went, and to put back its item and nothing
// else, if the move is cut short.
struct MoveRecord {
  std::string id{};  // the move's UUID, upper case; its staging folder ends with it
  MoveArea area = MoveArea::trashReview;
  std::string originalPath{};             // the item's path before the move
  FileIdentity originalParent{};          // the folder that held it, read when the move started
  std::string stagingPath{};              // <original parent>/.Quarvel-Trash-<id>
  std::optional<FileIdentity> staging{};  // the staging folder, once it exists
  std::optional<MovedEntry> item{};       // the entry it takes in, written with `staging`
  std::string backupPath{};               // a deletion's verified backup; empty for a move
  bool isDirectory = false;
  std::int64_t startedAt = 0;  // seconds since the Unix epoch

  // One compact JSON object, version 1; none for text that is not UTF-8.
  std::optional<std::string> json() const;
  // A record read back; none for text that is not one, or whose staging
  // path does not end with the staging folder's name for its id.
  static std::optional<MoveRecord> fromJson(std::string_view text);

  // The item's name: the last piece of its original path.
  std::string itemName() const;

  bool operator==(const MoveRecord&) const = default;
};

}  // namespace quarvel
