/*
 * Turns a home folder and an environment map into the table of paths the app uses, one mapping per
 * platform. The process-level functions gather those two inputs, and the mappings then only join
 * strings, so a path in the table need not exist. The temporary folder is worked out separately
 * because it has to ask the file system, and it stays absent unless its checks pass. Both
 * platforms' functions are compiled everywhere; only mapped() and temporaryFolder() choose by
 * platform, and current() joins their results.
 */
#include "QuarvelSystem/PlatformLocations.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "QuarvelSystem/PathText.h"

// POSIX leaves the declaration of environ to the program, so it is made here, outside the
// namespace, to name the C library's variable.
extern char** environ;

namespace quarvel {
namespace {

// An unset variable and one set to the empty string both give nullopt, so callers have a single
// "not configured" case to handle.
std::optional<std::string> variable(const Environment& environment, const std::string& name) {
  auto found = environment.find(name);
  if (found == environment.end() || found->second.empty()) return std::nullopt;
  return found->second;
}

// An XDG base folder: the variable when it holds an absolute path (a relative
// one is ignored, as the XDG base-directory rules say), else the default below
// home.
std::string xdgFolder(const Environment& environment, const std::string& name,
                      const std::string& home, const std::string& fallback) {
  auto value = variable(environment, name);
  if (value && value->starts_with('/')) return withoutTrailingSlashes(*value);
  return home + "/" + fallback;
}

// Resolves links and dot segments through the file system. It fails when a component is missing or
// can't be searched, so a result names something that existed at the time of the call.
std::optional<std::string> realPath(const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return std::nullopt;
  return std::string(resolved);
}

// The tools' own folders directly in home are the same on both platforms.
PlatformLocations withToolFolders(const std::string& home) {
  PlatformLocations locations;
  locations.home = home;
  locations.gradle = home + "/.gradle";
  locations.maven = home + "/.m2";
  locations.codex = home + "/.codex";
  locations.docker = home + "/.docker";
  return locations;
}

}  // namespace

Environment processEnvironment() {
  Environment environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    // The entry is split at its first equals sign, so "A=b=c" gives the name "A" and the value
    // "b=c". An entry without one is skipped, and since emplace never overwrites, the first of two
    // entries with the same name wins.
    const std::string text(*entry);
    const auto equals = text.find('=');
    if (equals != std::string::npos)
      environment.emplace(text.substr(0, equals), text.substr(equals + 1));
  }
  return environment;
}

std::optional<std::string> processHomeFolder(const Environment& environment) {
  if (auto home = variable(environment, "HOME"); home && home->starts_with('/')) {
    return withoutTrailingSlashes(*home);
  }
  return passwordHomeFolder();
}

std::optional<std::string> passwordHomeFolder() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r returns 0 even when the user has no entry and reports that through a null result,
  // so both are tested. An entry too large for the buffer is an error and also ends in nullopt.
  // The strings of the entry point into the buffer, so the home must be copied out before this
  // function returns.
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/') {
    return std::nullopt;
  }
  return withoutTrailingSlashes(found->pw_dir);
}

namespace {

// The XDG variables move the data, cache and config bases independently. With home /home/u and
// only XDG_CACHE_HOME=/data/c set, Chrome's cache is /data/c/google-chrome while its profile stays
// at /home/u/.config/google-chrome. The Flatpak and Snap paths hang off home and don't follow
// those variables. Safari, the application folders and Xcode's data are left unset here.
PlatformLocations linuxMapping(const std::string& homeFolder, const Environment& environment) {
  const std::string home = withoutTrailingSlashes(homeFolder);
  const std::string data = xdgFolder(environment, "XDG_DATA_HOME", home, ".local/share");
  const std::string cache = xdgFolder(environment, "XDG_CACHE_HOME", home, ".cache");
  const std::string config = xdgFolder(environment, "XDG_CONFIG_HOME", home, ".config");
  PlatformLocations locations = withToolFolders(home);
  locations.applicationSupport = data;
  locations.caches = cache;
  locations.trash = data + "/Trash/files";
  // The same browsers as a Flatpak keep their folders below the app's own
  // ~/.var/app/<id>; a Snap its cache below ~/snap/<name>/common/.cache.
  const std::string chromeFlatpak = home + "/.var/app/com.google.Chrome";
  const std::string braveFlatpak = home + "/.var/app/com.brave.Browser";
  // The order carries meaning, cache before profile in each pair, so a new path has to keep to it.
  locations.chrome = {cache + "/google-chrome", config + "/google-chrome",
                      chromeFlatpak + "/cache/google-chrome",
                      chromeFlatpak + "/config/google-chrome"};
  locations.brave = {cache + "/BraveSoftware/Brave-Browser",
                     config + "/BraveSoftware/Brave-Browser",
                     braveFlatpak + "/cache/BraveSoftware/Brave-Browser",
                     braveFlatpak + "/config/BraveSoftware/Brave-Browser",
                     home + "/snap/brave/common/.cache/BraveSoftware/Brave-Browser"};
  locations.pipCache = cache + "/pip";
  locations.homebrewCache = cache + "/Homebrew";
  return locations;
}

// Takes no environment, since the paths here depend on home alone.
PlatformLocations macOSMapping(const std::string& homeFolder) {
  const std::string home = withoutTrailingSlashes(homeFolder);
  const std::string support = home + "/Library/Application Support";
  const std::string caches = home + "/Library/Caches";
  PlatformLocations locations = withToolFolders(home);
  locations.applicationSupport = support;
  locations.caches = caches;
  locations.trash = home + "/.Trash";
  locations.chrome = {caches + "/Google/Chrome", support + "/Google/Chrome"};
  locations.brave = {caches + "/BraveSoftware/Brave-Browser",
                     support + "/BraveSoftware/Brave-Browser"};
  locations.safari = {
      caches + "/com.apple.Safari",
      home + "/Library/Containers/com.apple.Safari/Data/Library/Caches/com.apple.Safari"};
  locations.pipCache = caches + "/pip";
  locations.homebrewCache = caches + "/Homebrew";
  locations.applications = "/Applications";
  locations.userApplications = home + "/Applications";
  locations.xcodeDerivedData = home + "/Library/Developer/Xcode/DerivedData";
  return locations;
}

}  // namespace

PlatformLocations PlatformLocations::forLinux(const std::string& home,
                                              const Environment& environment, uid_t user) {
  PlatformLocations locations = linuxMapping(home, environment);
  locations.temporary = linuxTemporaryFolder(environment, user, withoutTrailingSlashes(home));
  return locations;
}

PlatformLocations PlatformLocations::forMacOS(const std::string& home,
                                              const Environment& environment, uid_t) {
  PlatformLocations locations = macOSMapping(home);
  locations.temporary = macOSTemporaryFolder(environment);
  return locations;
}

PlatformLocations PlatformLocations::current(const std::string& home,
                                             const Environment& environment, uid_t user) {
  // The two halves are independent: mapped() leaves the temporary folder absent, and it is filled
  // in afterwards. A failed check there therefore costs only that one field.
  PlatformLocations locations = mapped(home, environment);
  locations.temporary = temporaryFolder(home, environment, user);
  return locations;
}

PlatformLocations PlatformLocations::mapped(const std::string& home,
                                            const Environment& environment) {
#ifdef __APPLE__
  (void)environment;
  return macOSMapping(home);
#else
  return linuxMapping(home, environment);
#endif
}

std::optional<std::string> PlatformLocations::temporaryFolder(const std::string& home,
                                                              const Environment& environment,
                                                              uid_t user) {
#ifdef __APPLE__
  (void)home;
  (void)user;
  return macOSTemporaryFolder(environment);
#else
  // Home is trimmed first because the callee appends a slash to it when it compares paths.
  return linuxTemporaryFolder(environment, user, withoutTrailingSlashes(home));
#endif
}

std::optional<std::string> PlatformLocations::linuxTemporaryFolder(const Environment& environment,
                                                                   uid_t user,
                                                                   const std::string& home) {
  // There is no fallback to /tmp here: an unset, empty or relative TMPDIR means no temporary
  // folder.
  auto configured = variable(environment, "TMPDIR");
  if (!configured || !configured->starts_with('/')) return std::nullopt;
  auto resolved = realPath(*configured);
  if (!resolved) return std::nullopt;
  // A folder the user owns is not enough (for root that is most of the
  // system): the real path must lie where a user's own temporary folders
  // live. The shared /tmp and /var/tmp themselves never count.
  const auto below = [&](const std::string& base) { return resolved->starts_with(base + "/"); };
  const std::string runtime = "/run/user/" + std::to_string(user);
  // Home is resolved too, because it is compared with a resolved path; a home reached through a
  // link would otherwise never match. A home that is empty, relative or can't be resolved just
  // drops out as a permitted place, and so does one that resolves to the root.
  const auto realHome = home.starts_with('/') ? realPath(home) : std::nullopt;
  const bool inPlace = below("/tmp") || below("/var/tmp") || *resolved == runtime ||
                       below(runtime) || (realHome && *realHome != "/" && below(*realHome));
  if (!inPlace) return std::nullopt;
  struct stat status {};
  // lstat doesn't follow a link in the last component, so a link put there after the path was
  // resolved fails the directory test. The mask 022 picks the group and other write bits: mode
  // 0755 leaves 0 and passes, 0775 leaves 020 and is refused.
  if (::lstat(resolved->c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
      status.st_uid != user || (status.st_mode & 022) != 0) {
    return std::nullopt;
  }
  return resolved;
}

std::optional<std::string> PlatformLocations::macOSTemporaryFolder(const Environment& environment) {
  // The /tmp default still has to pass the shape test below. It resolves to /private/tmp on macOS,
  // which has two pieces instead of six, so it ends as absent.
  auto resolved = realPath(variable(environment, "TMPDIR").value_or("/tmp"));
  if (!resolved) return std::nullopt;
  const auto pieces = pathPieces(*resolved);
  // Pieces 3 and 4 are the per-user part and may hold anything: /private/var/folders/ab/cd/T
  // passes, while /private/var/folders/ab/cd/C fails on its last piece. The size is compared
  // first, which keeps the indexing within range.
  if (pieces.size() != 6 || pieces[0] != "private" || pieces[1] != "var" ||
      pieces[2] != "folders" || pieces[5] != "T") {
    return std::nullopt;
  }
  return resolved;
}

}  // namespace quarvel
