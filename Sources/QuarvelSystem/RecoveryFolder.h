#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuarvelSystem/SystemResult.h"

namespace quarvel {

// A private staging folder that an interrupted careful move to the Trash
// left beside the user's item: ".Quarvel-Trash-" and a UUID, a folder of the
// effective user that gives group and others nothing, never followed through
// a link. One that holds anything but the app's own files may hold the
// user's item and blocks acting beside it. A leftover holds nothing of the
// user's: only its receipt, only hidden receipt writes cut short
// (".Quarvel-Writing-*" regular files of at most 64 KiB), or nothing.
struct RecoveryFolder {
  static constexpr std::string_view prefix = ".Quarvel-Trash-";
  static constexpr std::string_view receiptName = "RECUPERACION.json";
  // The hidden file a receipt is written through (DurableFile's prefix).
  static constexpr std::string_view writingPrefix = ".Quarvel-Writing-";
  // The largest receipt or cut-short receipt write a leftover may hold.
  static constexpr std::uint64_t leftoverFileLimit = 65'536;

  enum class Kind { recovery, leftover };

  // Whether the name alone is one of a staging folder.
  static bool hasName(std::string_view name);

  // The move's UUID in a staging folder's name; empty for any other name.
  static std::string_view idOf(std::string_view name);

  // Whether a folder of `mode` owned by `owner` can be a staging folder: a
  // folder of the effective user that gives group and others nothing. The
  // set-group-ID bit a folder takes from a shared parent, like the other
  // special bits, opens it to no one and does not count. The one rule for
  // the movers that make such a folder and for everything that trusts one.
  static bool isPrivateFolder(mode_t mode, uid_t owner);

  // Whether the folder `opened` is still the one whose status was read as
  // `classified`: same device and inode, and both private folders of the
  // effective user.
  static bool sameFolder(const struct statx& classified, const struct statx& opened);

  // Whether the entry `name` (of `status`, read without following a link)
  // is one of the app's own files a leftover may hold.
  static bool isOwnFile(std::string_view name, const struct statx& status);

  // The names in the open folder, read through a fresh open of it; the
  // errno of a listing that could not be read to its end.
  static SystemResult<std::vector<std::string>> listing(int folder);

  // What the entry `name` of the open folder `folder` is, when it is such a
  // staging folder; `status` is its status read without following a link.
  // A folder that cannot be opened as that very entry (compared by
  // identity, owner and mode), or read to its end, counts as holding the
  // item: a leftover is only ever one proved to hold nothing but the app's
  // own files.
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
