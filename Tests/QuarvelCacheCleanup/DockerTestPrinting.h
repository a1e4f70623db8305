#pragma once

#include <ostream>

#include "QuarvelBackup/TestPrinting.h"
#include "QuarvelCacheCleanup/DockerInventoryError.h"
#include "QuarvelCacheCleanup/DockerProbeError.h"

namespace quarvel {

// Shows failures by case name in test output.
inline void PrintTo(DockerProbeError error, std::ostream* out) {
  *out << toString(error);
}
inline void PrintTo(DockerInventoryError error, std::ostream* out) {
  *out << toString(error);
}

}  // namespace quarvel
