#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "QuarvelSystem/SystemResult.h"

namespace quarvel {

// The staging folders that interrupted careful moves left directly in one
// folder a review acts in. A recovery folder may hold the user's item: the
// review names it and acts on nothing beside it until it is dealt with. A
// leftover holds nothing of the user's and blocks nothing. Every folder
// found is noted for the recovery list (RecoverySightings). Finding them
// changes nothing on disk: only MoveRecovery, on the user's request,
// removes anything.
struct StrandedMoves {
  std::vector<std::string> recoveryFolders;  // absolute paths
  std::vector<std::string> leftovers;        // absolute paths

  bool blocks() const { return !recoveryFolders.empty(); }
  // Whether the staging folder at `path` is one of these, blocking or left over.
  bool names(std::string_view path) const;
  void add(const StrandedMoves& other);
  bool operator==(const StrandedMoves&) const = default;

  // Takes note of the entry `name` of the open folder `folder` at
  // `folderPath` when it is a staging folder, as `find` does for each.
  void consider(int folder, const std::string& folderPath, std::string_view name);

  // The staging folders in the folder at the absolute `folderPath`, opened
  // without following a link; none when the folder does not exist; the
  // errno of a listing that could not be read to its end (a review that
  // gets one must not act: it cannot know what it missed).
  static SystemResult<StrandedMoves> find(const std::string& folderPath);

  // The same for a folder the caller holds open at `folderPath`.
  static SystemResult<StrandedMoves> find(int folder, const std::string& folderPath);
};

}  // namespace quarvel
