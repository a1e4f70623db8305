#pragma once

#include <string>
#include <vector>

#include "QuarvelCacheCleanup/MavenCacheMarker.h"
#include "QuarvelEngine/FileIdentity.h"
#include "QuarvelSystem/ProcessHolder.h"
#include "QuarvelTrash/TrashReviewItem.h"

namespace quarvel {

// A marker verified for a move: the folders it was found in, as they were
// then, and a snapshot of the file itself. The move proves all of it again.
struct MavenMarkerPlan {
  MavenCacheMarker marker;
  std::string parent;  // the folder that holds the marker
  FileIdentity identity;
  FileIdentity repositoryIdentity;
  TrashReviewItem item;

  bool operator==(const MavenMarkerPlan&) const = default;
};

// The plans of a preparation, and what it could not verify.
struct MavenMarkerPreparation {
  std::vector<MavenMarkerPlan> plans;
  int unverified = 0;
  // Processes whose open files the default in-use check could not read.
  int protectedForeignReferences = 0;
  // When that check found the markers in use: the processes it names.
  std::vector<ProcessHolder> holders;
};

}  // namespace quarvel
