#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace quarvel {

// The roots and limits of one inventory reading. Every field may be changed;
// the reading clamps the limits (itemLimit() and the like).
struct ApplicationInventoryOptions {
  // Folders searched for app bundles (".app" folders) and AppImages, in order.
  std::vector<std::string> appRoots;
  std::vector<std::string> cellarRoots;  // Homebrew Cellar folders
  std::vector<std::string> caskRoots;    // Homebrew Caskroom folders
  // Folders of desktop entries ("*.desktop").
  std::vector<std::string> desktopEntryRoots;
  // Flatpak installations, whose exports/share/applications holds links to
  // the desktop entries of the installed apps.
  std::vector<std::string> flatpakRoots;
  // Debian's package database (var/lib/dpkg), which gives a system entry the
  // installed size of the package owning it; empty reads none. The paths it
  // lists lie below systemRoot ("" for "/").
  std::string dpkgRoot;
  std::string systemRoot;
  std::int64_t maxItems = 800;
  std::int64_t maxEntries = 100'000;
  double seconds = 12.0;
  // Executables (and bundle folders) of the running applications.
  std::set<std::string> runningPaths;
  bool spotlight = true;
  // "es" reads Spanish names where an entry has them; anything else English.
  std::string language = "en";

  // This platform's roots for a home folder.
  explicit ApplicationInventoryOptions(const std::string& home);
  ApplicationInventoryOptions(std::vector<std::string> appRoots,
                              std::vector<std::string> cellarRoots,
                              std::vector<std::string> caskRoots);

  // /Applications, /System/Applications, home/Applications; the Homebrew
  // folders of Intel and Apple silicon Macs.
  static ApplicationInventoryOptions forMacOS(const std::string& home);
  // AppImages in home/Applications; desktop entries of the user (below
  // dataHome, the XDG data folder) and of the system; the system's and the
  // user's Flatpak installations; Homebrew on Linux, which has no casks;
  // Debian's package database. The system folders lie below systemRoot ("" for
  // the real ones).
  static ApplicationInventoryOptions forLinux(const std::string& home, const std::string& dataHome,
                                              const std::string& systemRoot = "");
  static ApplicationInventoryOptions forLinux(const std::string& home);

  bool spanish() const { return language == "es"; }
  // The limits as the reading applies them: 1...2000 records, 1...250,000
  // listed entries, 0.01...30 seconds (not a number counts as 0.01).
  std::int64_t itemLimit() const;
  std::int64_t entryLimit() const;
  double secondsBudget() const;

  bool operator==(const ApplicationInventoryOptions&) const = default;
};

}  // namespace quarvel
