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

// A system folder below the system root ("" or "/" for the real one).
std::string inSystem(std::string_view systemRoot, std::string_view absolute) {
  std::string root = withoutTrailingSlashes(std::string(systemRoot));
  if (root == "/") root.clear();
  return root + std::string(absolute);
}

}  // namespace

std::vector<PythonLocation> PythonInventory::locations(std::string_view home,
                                                       std::string_view systemRoot) {
#ifdef __APPLE__
  (void)systemRoot;
  return macOSLocations(home);
#else
  return linuxLocations(home, systemRoot);
#endif
}

std::vector<PythonLocation> PythonInventory::linuxLocations(std::string_view home,
                                                            std::string_view systemRoot) {
  // The system's Pythons stand for the framework installs; Homebrew on
  // Linux's single Cellar for both macOS ones.
  std::vector<PythonLocation> locations{
      {inSystem(systemRoot, "/usr/lib"), Kind::system},
      {inSystem(systemRoot, "/usr/local/lib"), Kind::system},
      {inSystem(systemRoot, "/home/linuxbrew/.linuxbrew/Cellar"), Kind::brew}};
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

std::vector<PythonLocation> PythonInventory::jdkLocations(std::string_view home,
                                                          std::string_view systemRoot) {
#ifdef __APPLE__
  (void)systemRoot;
  return macOSJdkLocations(home);
#else
  return linuxJdkLocations(home, systemRoot);
#endif
}

std::vector<PythonLocation> PythonInventory::linuxJdkLocations(std::string_view home,
                                                               std::string_view systemRoot) {
  // Debian's alternatives keep alias links beside the JDK folders.
  return {{inSystem(systemRoot, "/usr/lib/jvm"), Kind::aliased},
          {inHome(home, ".sdkman/candidates/java"), Kind::installation}};
}

std::vector<PythonLocation> PythonInventory::macOSJdkLocations(std::string_view home) {
  return {{"/Library/Java/JavaVirtualMachines", Kind::installation},
          {inHome(home, "Library/Java/JavaVirtualMachines"), Kind::installation},
          {inHome(home, ".sdkman/candidates/java"), Kind::installation}};
}

}  // namespace quarvel
