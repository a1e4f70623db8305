/*
 * Supplies the default folders of a reading for each platform and bounds its limits. The
 * constructor taking a home folder chooses forMacOS() or forLinux() at compile time, and both
 * start from the constructor with three lists. The fields keep what the caller sets; clamping
 * happens each time a limit is asked for.
 */
#include "QuarvelApplications/ApplicationInventoryOptions.h"

#include <algorithm>
#include <cmath>

#include "QuarvelApplications/ApplicationPaths.h"

namespace quarvel {

ApplicationInventoryOptions::ApplicationInventoryOptions(const std::string& home)
#ifdef __APPLE__
    : ApplicationInventoryOptions(forMacOS(home)){}
#else
    : ApplicationInventoryOptions(forLinux(home)) {
}
#endif

      ApplicationInventoryOptions::ApplicationInventoryOptions(std::vector<std::string> appRoots,
                                                               std::vector<std::string> cellarRoots,
                                                               std::vector<std::string> caskRoots)
    : appRoots(std::move(appRoots)),
      cellarRoots(std::move(cellarRoots)),
      caskRoots(std::move(caskRoots)) {
}

// The desktop entry, Flatpak and package database roots stay empty, so the scan has no such
// folders to read.
ApplicationInventoryOptions ApplicationInventoryOptions::forMacOS(const std::string& home) {
  return ApplicationInventoryOptions(
      {"/Applications", "/System/Applications", appendingPathComponent(home, "Applications")},
      {"/usr/local/Cellar", "/opt/homebrew/Cellar"},
      {"/usr/local/Caskroom", "/opt/homebrew/Caskroom"});
}

ApplicationInventoryOptions ApplicationInventoryOptions::forLinux(const std::string& home,
                                                                  const std::string& dataHome,
                                                                  const std::string& systemRoot) {
  // With an empty systemRoot "var/lib/dpkg" lies below "/"; with /tmp/box it becomes
  // /tmp/box/var/lib/dpkg. The home and data folders are not moved by systemRoot.
  const auto system = [&](std::string_view path) {
    return appendingPathComponent(systemRoot.empty() ? "/" : systemRoot, path);
  };
  ApplicationInventoryOptions options({appendingPathComponent(home, "Applications")},
                                      {system("home/linuxbrew/.linuxbrew/Cellar")}, {});
  options.desktopEntryRoots = {appendingPathComponent(dataHome, "applications"),
                               system("usr/share/applications")};
  options.flatpakRoots = {system("var/lib/flatpak"), appendingPathComponent(dataHome, "flatpak")};
  options.dpkgRoot = system("var/lib/dpkg");
  options.systemRoot = systemRoot;
  return options;
}

ApplicationInventoryOptions ApplicationInventoryOptions::forLinux(const std::string& home) {
  return forLinux(home, appendingPathComponent(home, ".local/share"));
}

std::int64_t ApplicationInventoryOptions::itemLimit() const {
  // Zero and negative limits become 1, not "unlimited": 0 gives 1 and 5000 gives 2000.
  return std::clamp<std::int64_t>(maxItems, 1, 2000);
}

std::int64_t ApplicationInventoryOptions::entryLimit() const {
  return std::clamp<std::int64_t>(maxEntries, 1, 250'000);
}

double ApplicationInventoryOptions::secondsBudget() const {
  // Comparisons with not-a-number are false, so std::clamp would not bring it into range and the
  // scan's deadline would be computed from it.
  if (std::isnan(seconds)) return 0.01;
  return std::clamp(seconds, 0.01, 30.0);
}

}  // namespace quarvel
