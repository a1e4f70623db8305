#pragma once

#include <string>
#include <vector>

#include "QuarvelApplications/InstalledApplication.h"

namespace quarvel {

// A family of installations that share a normalised name, a bundle
// identifier or a Homebrew token.
struct ApplicationGroup {
  std::string id;    // the smallest installation id, by Unicode scalar values
  std::string name;  // of its first mac installation, else of its first one
  std::vector<InstalledApplication> installations;  // in the order given

  bool operator==(const ApplicationGroup&) const = default;
};

}  // namespace quarvel
