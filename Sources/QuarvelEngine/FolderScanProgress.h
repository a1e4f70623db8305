#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "QuarvelEngine/FileIdentity.h"

namespace quarvel {

// One measured folder directly inside the explored root.
struct FolderSize {
  std::string path;               // its name in the root
  std::int64_t logicalBytes = 0;  // regular files anywhere below it, saturating
  std::optional<FileIdentity> identity;
  bool operator==(const FolderSize&) const = default;
};

// One regular file directly inside the explored root.
struct ImmediateFile {
  std::string path;  // its name
  std::int64_t logicalBytes = 0;
  FileIdentity identity;
  bool operator==(const ImmediateFile&) const = default;
};

// The live progress an exploration publishes and the final state it returns.
// A published value is a snapshot: later changes of the exploration never
// reach it.
struct FolderScanProgress {
  FolderScanProgress() = default;
  FolderScanProgress(std::int64_t visited, std::int64_t matches, double elapsed)
      : visited(visited), matches(matches), elapsed(elapsed) {}

  std::vector<FolderSize> largestFolders;  // the 20 largest, in list order
  std::vector<ImmediateFile> directFiles;  // at most 200, in list order
  std::int64_t directFileCount = 0;
  std::int64_t filesObserved = 0;
  std::int64_t logicalBytesObserved = 0;
  bool logicalBytesOverflow = false;
  std::optional<FileIdentity> rootIdentity;
  std::vector<std::string> recoveryDirectories;  // staging folders found in the root
  // The name of the user's item each of them holds, in the same order;
  // empty where it could not be read.
  std::vector<std::string> recoveryItems;
  // Staging folders in the root that hold only their receipt: the move
  // reached the Trash, nothing of the user's is left in them.
  std::vector<std::string> recoveryLeftovers;
  std::int64_t visited = 0;
  std::int64_t matches = 0;
  std::int64_t excluded = 0;
  std::int64_t safetySkipped = 0;
  std::int64_t errors = 0;
  std::int64_t depthSkipped = 0;
  double elapsed = 0;  // seconds on the monotonic clock
  bool paused = false;
  bool budgetPause = false;
  bool candidateLimit = false;
  bool directoryLimit = false;
  bool traversalFinished = false;
  std::int64_t retained = 0;

  bool operator==(const FolderScanProgress&) const = default;
};

}  // namespace quarvel
