#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "QuarvelSystem/SystemResult.h"

namespace quarvel {

// The staging folders that interrupted careful moves left directly in one
// folder a review acts in. A recovery folder may hold the user's item: the
// review names it and acts on nothing beside it until it is dealt with. A
// leftover holds only its receipt and blocks nothing.
struct StrandedMoves {
  std::vector<std::string> recoveryFolders;  // absolute paths
  std::vector<std::string> leftovers;        // absolute paths

  bool blocks() const { return !recoveryFolders.empty(); }
  void add(const StrandedMoves& other);
  bool operator==(const StrandedMoves&) const = default;

  // Takes note of the entry `name` of the open folder `folder` at
  // `folderPath` when it is a staging folder, as `find` does for each.
  void consider(int folder, const std::string& folderPath, std::string_view name,
                const std::string& homeTrash);

  // The staging folders in the folder at the absolute `folderPath`, opened
  // without following a link; none when the folder does not exist. For each
  // recovery folder, an info file of the Trash on its mount that describes
  // its item's original path but whose entry never reached files/ (a move
  // killed before its rename) is removed: the Trash must list nothing it
  // cannot restore. `homeTrash` is the home Trash ($XDG_DATA_HOME/Trash),
  // empty when the caller has none.
  static SystemResult<StrandedMoves> find(const std::string& folderPath,
                                          const std::string& homeTrash);

  // The same for a folder the caller holds open at `folderPath`.
  static SystemResult<StrandedMoves> find(int folder, const std::string& folderPath,
                                          const std::string& homeTrash);

 private:
  void recovered(int folder, const std::string& folderPath, std::string_view name,
                 const std::string& homeTrash);
};

}  // namespace quarvel
