#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "QuarvelEngine/AnalysisPathPolicy.h"
#include "QuarvelEngine/LocationContext.h"

namespace quarvel {

// The path gate as one exploration asks it: the root through the gate itself,
// every entry with the user's temporary folder resolved once when the
// exploration starts instead of on every call, since the walk asks for every
// entry it meets.
class ExplorationPathGate {
 public:
  // `root` is the explored folder, already let through by allowsRoot.
  ExplorationPathGate(const LocationContext& context, std::string_view root);

  static bool allowsRoot(std::string_view path, const LocationContext& context);

  // Whether an entry may be read: `path` is its full path, `folderDepth` the
  // depth below the root of the folder that holds it (0 for the root's own
  // entries), a folder the walk entered because the gate let it through.
  // Asked for every entry of a walk: the depth is looked at here, the path
  // only where it can still decide.
  bool allowsEntry(std::string_view path, int folderDepth) const {
    return !readsPath(folderDepth) || allowsPath(path);
  }
  // Whether allowsEntry reads the path at this depth at all: below an
  // allowed folder deep enough the rules have nothing left to read.
  bool readsPath(int folderDepth) const {
    return rootPieces_ + static_cast<std::size_t>(folderDepth) < AnalysisPathPolicy::decisivePieces;
  }

 private:
  bool allowsPath(std::string_view path) const;

  std::string home_;
  std::optional<std::string> temporaryFolder_;
  std::size_t rootPieces_;
};

}  // namespace quarvel
