#pragma once

#include <string>

#include "QuarvelApplications/ApplicationRemovalPolicy.h"
#include "QuarvelApplications/InstalledApplication.h"
#include "QuarvelCore/Uuid.h"
#include "QuarvelEngine/FileIdentity.h"
#include "QuarvelTrash/TrashReviewItem.h"

namespace quarvel {

// The reviewed move of one installation: what the inventory read, the folder
// that holds it with that folder's identity, and the snapshot the move is
// checked against. Never updated; a new review makes a new plan.
struct ApplicationRemovalPlan {
  Uuid id;
  InstalledApplication application;
  std::string root;  // the folder that directly holds the installation
  FileIdentity rootIdentity;
  TrashReviewItem snapshot;
  ApplicationRemovalPolicy policy;

  bool operator==(const ApplicationRemovalPlan&) const = default;
};

}  // namespace quarvel
