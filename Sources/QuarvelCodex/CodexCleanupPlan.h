#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "QuarvelCodex/CodexCleanupFailure.h"
#include "QuarvelEngine/FileIdentity.h"
#include "QuarvelTrash/StrandedMoves.h"
#include "QuarvelTrash/TrashReviewItem.h"

namespace quarvel {

// What a review of one project found: the folders that may move, each with
// the fingerprint every later move compares against, the folders that may
// not, and the project evidence that must still hold when a folder moves.
struct CodexCleanupPlan {
  std::string root;       // the reviewed project folder, as given
  FileIdentity identity;  // of the project folder when it was checked
  // SHA-256 of each evidence file present, by path relative to the root.
  std::map<std::string, std::string> evidence;
  std::vector<TrashReviewItem> items;  // ".build" before "node_modules"
  std::vector<std::pair<std::string, CodexCleanupFailure>> blocked;  // same order
  // What interrupted moves left in the project folder; a recovery folder
  // blocks every generated folder.
  StrandedMoves stranded;

  bool operator==(const CodexCleanupPlan&) const = default;
};

}  // namespace quarvel
