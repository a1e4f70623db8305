#pragma once

#include <optional>
#include <string>

#include "QuarvelEngine/LocationContext.h"

namespace quarvel {

// This user's private temporary folder: the platform table's, resolved afresh
// at every call. Never a shared folder such as /tmp.
struct UserTemporaryFolder {
  static std::optional<std::string> current(const LocationContext& context);
};

}  // namespace quarvel
