/*
 * Turns a category into a folder path in two stages: first a candidate is worked out from the
 * user-dirs file, the home folder or the platform's locations, then it is opened and checked for
 * links, owner and, for the temporary folder, write permissions. The candidate helpers do no
 * checking themselves, so a path taken straight from them has not passed the second stage. No
 * state is kept: the file is read again on each lookup.
 */
#include "QuarvelEngine/LocationDiscovery.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/PathText.h"

namespace quarvel {
namespace {

// The value of one key (XDG_DOWNLOAD_DIR, ...) in a user-dirs file:
// "$HOME/<path>" or an absolute path, in double quotes with backslash
// escapes. Other forms, and "$HOME" itself (the way to switch the folder
// off), give no value.
std::optional<std::string> userDirsEntry(std::istream& file, std::string_view name,
                                         const std::string& home) {
  // The equals sign and quote are part of the key, so a longer name with the same beginning does
  // not match, nor does an unquoted value.
  const std::string key = std::string(name) + "=\"";
  std::optional<std::string> found;
  std::string line;
  // Reads to the end of the file, so the last usable line for the key wins; an unusable one leaves
  // an earlier value standing.
  while (std::getline(file, line)) {
    const auto start = line.find_first_not_of(" \t");
    if (start == std::string::npos) continue;
    std::string_view rest = std::string_view(line).substr(start);
    if (!rest.starts_with(key)) continue;
    rest.remove_prefix(key.size());
    std::string value;
    bool closed = false;
    for (std::size_t i = 0; i < rest.size(); ++i) {
      if (rest[i] == '"') {
        closed = true;
        break;
      }
      // The escaped character is taken literally, so an escaped quote does not close the value.
      if (rest[i] == '\\' && i + 1 < rest.size()) ++i;
      value.push_back(rest[i]);
    }
    if (!closed) continue;
    if (value.starts_with("$HOME/")) {
      // Drops the six characters of "$HOME/". With home /home/u, "$HOME/Files" gives
      // /home/u/Files, while "$HOME//" has only slashes left and is skipped because it names the
      // home itself.
      const std::string below = value.substr(6);
      if (below.find_first_not_of('/') == std::string::npos) continue;
      found = home + "/" + below;
    } else if (value.starts_with('/')) {
      found = value;
    }
  }
  return found;
}

}  // namespace

std::optional<std::string> LocationDiscovery::userDirectory(std::string_view key,
                                                            const LocationContext& context) {
  const std::string home = withoutTrailingSlashes(context.home);
  std::string config = home + "/.config";
  // A relative or empty value is ignored and ~/.config stays in use.
  if (auto it = context.environment.find("XDG_CONFIG_HOME");
      it != context.environment.end() && it->second.starts_with('/')) {
    config = it->second;
  }
  std::ifstream file(withoutTrailingSlashes(config) + "/user-dirs.dirs");
  if (!file) return std::nullopt;
  auto entry = userDirsEntry(file, key, home);
  if (!entry) return std::nullopt;
  return withoutTrailingSlashes(*entry);
}

std::string LocationDiscovery::downloadsCandidate(const LocationContext& context) {
  if (auto entry = userDirectory("XDG_DOWNLOAD_DIR", context)) return *entry;
  return withoutTrailingSlashes(context.home) + "/Downloads";
}

std::optional<std::string> LocationDiscovery::resolve(DiscoveryCategory category,
                                                      const LocationContext& context) {
  std::optional<std::string> candidate;
  switch (category) {
    case DiscoveryCategory::downloads: candidate = downloadsCandidate(context); break;
    case DiscoveryCategory::temporary:
      candidate =
          PlatformLocations::current(context.home, context.environment, context.user).temporary;
      break;
    case DiscoveryCategory::home: candidate = withoutTrailingSlashes(context.home); break;
  }
  if (!candidate || candidate->empty()) return std::nullopt;

  auto folder = openNoLinks(*candidate, O_RDONLY | O_DIRECTORY);
  if (!folder) return std::nullopt;
  // Owner and mode come from the opened descriptor, so they describe the very folder that passed
  // the link check.
  auto status = statOf(folder->get());
  if (!status || status->st_uid != context.user) return std::nullopt;
  // The mask covers the write bits of group (020) and others (002): mode 0700 passes, 0775 and
  // 1777 are refused.
  if (category == DiscoveryCategory::temporary && (status->st_mode & 022) != 0) return std::nullopt;
  return candidate;
}

DiscoveryReport LocationDiscovery::report(const LocationContext& context) {
  DiscoveryReport report;
  for (DiscoveryCategory category : allDiscoveryCategories) {
    DiscoveryLocation location;
    location.category = category;
    location.path = resolve(category, context);
    location.available = location.path.has_value();
    report.locations.push_back(std::move(location));
  }
  return report;
}

}  // namespace quarvel
