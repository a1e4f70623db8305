#include "QuarvelCacheCleanup/PythonLocation.h"

namespace quarvel {

std::string_view toString(PythonLocation::Kind kind) {
  switch (kind) {
    case PythonLocation::Kind::installation: return "installation";
    case PythonLocation::Kind::environment: return "environment";
    case PythonLocation::Kind::projects: return "projects";
    case PythonLocation::Kind::brew: return "brew";
    case PythonLocation::Kind::system: return "system";
    case PythonLocation::Kind::aliased: return "aliased";
  }
  return "installation";
}

}  // namespace quarvel
