#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuarvelEngine/FileIdentity.h"

namespace quarvel {

// Finds a folder that moved, by the device and inode it had, in a bounded
// walk below one folder: breadth first, so the places nearest the old one
// are looked at first. Entries are read as a walk reads them (WalkMount), so
// no request reaches a file system mounted inside; a mount root is never
// entered, and neither is a link. Blocking: run it off the window's thread.
struct FolderByIdentity {
  static constexpr std::size_t standardEntries = 4'096;
  static constexpr std::size_t standardLevels = 4;

  struct Limits {
    std::size_t entries = standardEntries;  // entries stated in all
    std::size_t levels = standardLevels;    // folders below the start looked into
  };

  // A whole home, for a folder the user moved far from its old place: every
  // level, and enough entries for a real home while a list that finds
  // nothing still answers within a second or so (one statx an entry from
  // what the kernel holds, no content read).
  static constexpr Limits homeLimits{200'000, std::numeric_limits<std::size_t>::max()};

  // The path of the folder of `identity` below the folder at the absolute
  // `start` (opened without a link), or of a folder there named `name`
  // when `identity` is none; none when neither is met within the limits.
  static std::optional<std::string> find(const std::string& start,
                                         const std::optional<FileIdentity>& identity,
                                         std::string_view name, Limits limits);
  static std::optional<std::string> find(const std::string& start,
                                         const std::optional<FileIdentity>& identity,
                                         std::string_view name) {
    return find(start, identity, name, Limits{});
  }

  // The path of the folder of each of `identities` below `start` (in their
  // order), in one walk that ends once all are met; none for one not met
  // within the limits.
  static std::vector<std::optional<std::string>> findEach(
      const std::string& start, const std::vector<FileIdentity>& identities, Limits limits);

  // The nearest folder on `path` that still exists and can be opened
  // without a link, `path` itself included; "/" at worst.
  static std::string nearestExisting(const std::string& path);
};

}  // namespace quarvel
