#include <string>

#include "QuarvelCacheCleanup/PythonInventory.h"
#include "QuarvelSystem/PathText.h"

// The fixed roots of the Python and JDK inventories on each platform.

namespace quarvel {
namespace {

using Kind = PythonLocation::Kind;

std::string inHome(std::string_view home, std::string_view relative) {
  std::string path = withoutTrailingSlashes(std::string(home));
  if (!path.ends_with('/')) path += '/';
  return path + std::string(relative);
}

// The roots below the home folder, the same on both platforms.
void appendHomeRoots(std::vector<PythonLocation>& locations, std::string_view home) {
  locations.push_back({inHome(home, ".pyenv/versions"), Kind::installation});
  locations.push_back({inHome(home, ".virtualenvs"), Kind::environment});
  locations.push_back({inHome(home, ".conda/envs"), Kind::environment});
  locations.push_back({inHome(home, "miniconda3/envs"), Kind::environment});
  locations.push_back({inHome(home, "anaconda3/envs"), Kind::environment});
  locations.push_back({inHome(home, "Projects"), Kind::projects});
  locations.push_back({inHome(home, "Developer"), Kind::projects});
  locations.push_back({inHome(home, "Code"), Kind::projects});
  locations.push_back({inHome(home, "Documents"), Kind::projects});
}

}  // namespace

std::vector<PythonLocation> PythonInventory::locations(std::string_view home) {
#ifdef __APPLE__
  return macOSLocations(home);
#else
  return linuxLocations(home);
#endif
}

std::vector<PythonLocation> PythonInventory::linuxLocations(std::string_view home) {
  // Both macOS Cellars stand for Homebrew on Linux's single one.
  std::vector<PythonLocation> locations{{"/home/linuxbrew/.linuxbrew/Cellar", Kind::brew}};
  appendHomeRoots(locations, home);
  return locations;
}

std::vector<PythonLocation> PythonInventory::macOSLocations(std::string_view home) {
  std::vector<PythonLocation> locations{
      {"/Library/Frameworks/Python.framework/Versions", Kind::installation},
      {"/opt/homebrew/Cellar", Kind::brew},
      {"/usr/local/Cellar", Kind::brew},
  };
  appendHomeRoots(locations, home);
  return locations;
}

std::vector<PythonLocation> PythonInventory::jdkLocations(std::string_view home) {
#ifdef __APPLE__
  return macOSJdkLocations(home);
#else
  return linuxJdkLocations(home);
#endif
}

std::vector<PythonLocation> PythonInventory::linuxJdkLocations(std::string_view home) {
  return {{"/usr/lib/jvm", Kind::installation},
          {inHome(home, ".sdkman/candidates/java"), Kind::installation}};
}

std::vector<PythonLocation> PythonInventory::macOSJdkLocations(std::string_view home) {
  return {{"/Library/Java/JavaVirtualMachines", Kind::installation},
          {inHome(home, "Library/Java/JavaVirtualMachines"), Kind::installation},
          {inHome(home, ".sdkman/candidates/java"), Kind::installation}};
}

}  // namespace quarvel
