#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quarvel {

// Environment variables by name, as the app read them at start. Libraries
// take this as a parameter and never read the process environment themselves.
using Environment = std::map<std::string, std::string>;

// For the app: the process's environment and the user's home folder ($HOME
// when absolute, else the password database), read once and passed down.
Environment processEnvironment();
std::optional<std::string> processHomeFolder(const Environment& environment);
// The effective user's home as the password database gives it, whatever
// $HOME says.
std::optional<std::string> passwordHomeFolder();

// Where the folders the app knows by their macOS names live on each platform.
// One table per platform; both are built everywhere so either can be read,
// and current() picks this platform's. A location the platform lacks is empty
// (or absent), and callers read it as missing.
struct PlatformLocations {
  std::string home;
  std::string applicationSupport;  // the app's own folders go below it
  std::string caches;
  std::string trash;  // the folder that holds the user's trashed items

  // The Trash folder itself, which holds `trash` (files/) and info/.
  std::string trashFolder() const { return trash.substr(0, trash.rfind('/')); }
  // The journal of careful moves, below the app's own data folder.
  std::string moveJournal() const { return applicationSupport + "/Quarvel/Moves"; }
  // Each browser's cache folder, then its profile folder; on Linux then the
  // same pair of its Flatpak and the cache folder of its Snap.
  std::vector<std::string> chrome;
  std::vector<std::string> brave;
  std::vector<std::string> safari;
  std::string pipCache;
  std::string homebrewCache;
  std::string gradle;
  std::string maven;
  std::string codex;
  std::string docker;
  std::optional<std::string> applications;      // the folder of app bundles
  std::optional<std::string> userApplications;  // the user's own folder of app bundles
  std::optional<std::string> xcodeDerivedData;
  // The user's own temporary folder, never a shared one; absent when there is
  // none that passes the checks.
  std::optional<std::string> temporary;

  bool operator==(const PlatformLocations&) const = default;

  static PlatformLocations forLinux(const std::string& home, const Environment& environment,
                                    uid_t user);
  static PlatformLocations forMacOS(const std::string& home, const Environment& environment,
                                    uid_t user);
  static PlatformLocations current(const std::string& home, const Environment& environment,
                                   uid_t user);
  // The same split in two: every location but the temporary folder, mapped
  // from the home and the environment without reading anything (its
  // `temporary` stays empty), and the temporary folder, which reads the file
  // system and may wait on it.
  static PlatformLocations mapped(const std::string& home, const Environment& environment);
  static std::optional<std::string> temporaryFolder(const std::string& home,
                                                    const Environment& environment, uid_t user);

  // realpath($TMPDIR) when that folder belongs to the user, neither group nor
  // others may write to it, and it lies below `home`, /tmp or /var/tmp, or is
  // or lies below /run/user/<user>; never the shared /tmp itself. The real
  // path is judged, so a link in $TMPDIR leads nowhere else.
  static std::optional<std::string> linuxTemporaryFolder(const Environment& environment, uid_t user,
                                                         const std::string& home = {});
  // realpath($TMPDIR, else /tmp) when it has the per-user shape
  // /private/var/folders/<a>/<b>/T.
  static std::optional<std::string> macOSTemporaryFolder(const Environment& environment);
};

}  // namespace quarvel
