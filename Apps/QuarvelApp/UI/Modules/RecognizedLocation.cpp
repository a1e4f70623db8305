/*
 * Turns the platform's folders into rows for the metadata pages: fixed lists of cache and
 * application folders, and the applications found by listing folders. Listings share one helper
 * that returns sorted names with the folder still open, so each entry is checked relative to that
 * same folder and not through a fresh path lookup. A folder that cannot be listed adds no rows and
 * does not stop the others. Both application searches stop at a common maximum, counted over all
 * their folders together.
 */
#include "UI/Modules/RecognizedLocation.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <utility>

#include "QuarvelApplications/ApplicationPaths.h"
#include "QuarvelCore/CanonicalTextOrder.h"
#include "QuarvelSystem/DirectoryStream.h"
#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/PathText.h"

namespace quarvel {
namespace {

// Ignores case, so "Foo.APP" passes too. The casts matter because tolower is undefined for
// negative char values.
bool isAppExtension(std::string_view name) {
  const std::string_view extension = pathExtension(name);
  return extension.size() == 3 && std::tolower(static_cast<unsigned char>(extension[0])) == 'a' &&
         std::tolower(static_cast<unsigned char>(extension[1])) == 'p' &&
         std::tolower(static_cast<unsigned char>(extension[2])) == 'p';
}

// The visible entry names of a folder in name order, with the open folder to
// look at them from, or nothing when the folder cannot be listed.
std::optional<std::pair<DirectoryStream, std::vector<std::string>>> visibleNames(
    const std::string& folder) {
  if (folder.empty()) return std::nullopt;
  auto descriptor = openNoLinks(folder, O_RDONLY | O_DIRECTORY);
  if (!descriptor) return std::nullopt;
  auto stream = DirectoryStream::open(std::move(*descriptor));
  if (!stream) return std::nullopt;
  // Sorted by precomputed keys: byte order of the composed form is the
  // order of its scalar values.
  std::vector<std::pair<std::string, std::string>> keyed;
  while (true) {
    auto entry = stream->next();
    // An error partway discards the whole listing instead of returning part of it. An entry
    // without a value marks the end.
    if (!entry) return std::nullopt;
    if (!entry->has_value()) break;
    const std::string_view name = (*entry)->name;
    if (!name.starts_with('.')) keyed.emplace_back(CanonicalTextOrder::key(name), name);
  }
  // Stable, so names with equal keys stay in the order they were read.
  std::ranges::stable_sort(keyed, {}, &std::pair<std::string, std::string>::first);
  std::vector<std::string> names;
  names.reserve(keyed.size());
  for (auto& [key, name] : keyed) names.push_back(std::move(name));
  // The stream moves out with the names to keep its descriptor open for the callers' status
  // checks.
  return std::pair{std::move(*stream), std::move(names)};
}

}  // namespace

// A location the platform does not have stays in the list with an empty path. Of the Chrome
// folders, only the first is used.
std::vector<RecognizedLocation> RecognizedLocation::caches(const PlatformLocations& locations) {
  return {
      {"homebrew", "Homebrew", locations.homebrewCache},
      {"chrome", "Google Chrome", locations.chrome.empty() ? std::string() : locations.chrome[0]},
      {"xcode", "Xcode · DerivedData", locations.xcodeDerivedData.value_or("")},
  };
}

std::vector<RecognizedLocation> RecognizedLocation::applications(
    const PlatformLocations& locations) {
  return {
      {"system-apps", "Applications", locations.applications.value_or("")},
      {"user-apps", "User Applications", locations.userApplications.value_or("")},
  };
}

std::vector<RecognizedLocation> RecognizedLocation::installedApplications(
    const std::vector<RecognizedLocation>& folders) {
  std::vector<RecognizedLocation> bundles;
  for (const RecognizedLocation& folder : folders) {
    auto listing = visibleNames(folder.path);
    if (!listing) continue;
    const auto& [stream, names] = *listing;
    for (const std::string& name : names) {
      if (!isAppExtension(name)) continue;
      // The entry itself, never what a link named like a bundle points to.
      const auto status = statAt(stream.descriptor(), name);
      if (!status || !S_ISDIR(status->st_mode)) continue;
      const std::string path = folder.path + "/" + name;
      // Cuts the extension and its dot from the title: "Foo.app" has 7 characters, less 3 and 1,
      // which leaves "Foo". The full path serves as both id and location.
      bundles.push_back({path, name.substr(0, name.size() - pathExtension(name).size() - 1), path});
      if (bundles.size() == mostApplications) return bundles;
    }
  }
  return bundles;
}

// Reads AppImage files, then Flatpak folders, then Homebrew versions. The order matters at the
// limit, where earlier sources take the places first.
std::vector<RecognizedLocation> RecognizedLocation::linuxApplications(
    const PlatformLocations& locations, const std::string& systemRoot) {
  std::vector<RecognizedLocation> rows;
  const auto full = [&] { return rows.size() >= mostApplications; };
  // The entries of one folder that pass `keep` (their own status, links not
  // followed), with their titles.
  const auto read = [&](const std::string& folder, auto&& keep) {
    auto listing = visibleNames(folder);
    if (!listing) return;
    const auto& [stream, names] = *listing;
    for (const std::string& name : names) {
      if (full()) return;
      const auto status = statAt(stream.descriptor(), name);
      if (!status) continue;
      // An empty result means the entry is skipped. The last field of the row is true for a
      // regular file and false for a folder.
      if (auto title = keep(name, *status)) {
        const std::string path = folder + "/" + name;
        rows.push_back({path, std::move(*title), path, S_ISREG(status->st_mode)});
      }
    }
  };
  const auto appImage = [](std::string_view name, const struct stat& status) {
    return S_ISREG(status.st_mode) && hasExtension(name, ".AppImage")
               ? std::optional<std::string>(withoutExtension(name, ".AppImage"))
               : std::nullopt;
  };
  const auto folderNamed = [](std::string_view name, const struct stat& status) {
    return S_ISDIR(status.st_mode) ? std::optional<std::string>(name) : std::nullopt;
  };
  // Without this check, an empty home would lead to "/Applications" at the root of the disk.
  if (!locations.home.empty()) read(locations.home + "/Applications", appImage);
  if (!locations.applicationSupport.empty()) {
    read(locations.applicationSupport + "/flatpak/app", folderNamed);
  }
  const std::string root = withoutTrailingSlashes(systemRoot.empty() ? "/" : systemRoot);
  // The root slash is dropped to avoid a double one: "/" gives "/home/linuxbrew/...", while
  // "/tmp/r" gives "/tmp/r/home/linuxbrew/...".
  const std::string cellar =
      (root == "/" ? std::string() : root) + "/home/linuxbrew/.linuxbrew/Cellar";
  std::vector<std::string> formulae;
  // This pass only collects formula names; returning no title keeps the formula folders themselves
  // from becoming rows. Once the limit is reached, it collects nothing.
  read(cellar, [&](std::string_view name, const struct stat& status) {
    if (S_ISDIR(status.st_mode)) formulae.emplace_back(name);
    return std::optional<std::string>();
  });
  // Each version folder is a row of its own: "1.2" and "1.3" under "wget" give "wget 1.2" and
  // "wget 1.3".
  for (const std::string& formula : formulae) {
    read(cellar + "/" + formula, [&](std::string_view version, const struct stat& status) {
      return S_ISDIR(status.st_mode)
                 ? std::optional<std::string>(formula + " " + std::string(version))
                 : std::nullopt;
    });
  }
  return rows;
}

}  // namespace quarvel
