#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuarvelSystem/SystemResult.h"

namespace quarvel {

// A private staging folder that an interrupted careful move to the Trash
// left beside the user's item: ".Quarvel-Trash-" and a UUID, a folder of the
// effective user that gives group and others nothing, never followed through
// a link. One that holds more than its receipt may hold the user's item and
// blocks acting beside it; one that holds its receipt alone is a leftover of
// a move that reached the Trash.
struct RecoveryFolder {
  static constexpr std::string_view prefix = ".Quarvel-Trash-";
  static constexpr std::string_view receiptName = "RECUPERACION.json";

  enum class Kind { recovery, leftover };

  // Whether the name alone is one of a staging folder.
  static bool hasName(std::string_view name);

  // What the entry `name` of the open folder `folder` is, when it is such a
  // staging folder; `status` is its status read without following a link.
  // A folder that cannot be opened as that very entry, or read to its end,
  // counts as holding the item: a leftover is only ever one proved empty of
  // everything but a regular receipt file.
  static std::optional<Kind> classify(int folder, std::string_view name,
                                      const struct statx& status);

  // The same, reading the entry's status itself.
  static std::optional<Kind> classify(int folder, std::string_view name);

  struct Found {
    std::vector<std::string> recovery;   // names, in the order listed
    std::vector<std::string> leftovers;  // names, in the order listed
  };

  // Every staging folder directly in the open folder `folder`; the errno of
  // a listing that could not be read to its end.
  static SystemResult<Found> find(int folder);
};

}  // namespace quarvel
