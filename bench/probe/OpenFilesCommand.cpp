/*
 * Answers who holds files in a folder, in one of two ways. The folder is first resolved to its
 * real path; without a provider, listHolders walks the process table and reports each process with
 * a matching reference, and with one, check asks CacheCleanupActivity for its verdict. Both print
 * one JSON document and exit 0 whatever the answer, so a script has to read the document rather
 * than the status.
 */
#include <limits.h>
#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ProbeCommand.h"
#include "ProbeOutput.h"
#include "QuarvelCacheCleanup/CacheCleanupActivity.h"
#include "QuarvelSystem/OpenFileReader.h"

// quarvel-probe open-files <folder> [--provider pip|chrome|brave|java]: which
// processes of the user hold files in a folder, from the process table; with
// a provider, the clean-up's own in-use verdict for it.

namespace quarvel::probe::open_files {

using nlohmann::ordered_json;

constexpr const char* usageText = "<folder> [--provider pip|chrome|brave|java]";

using quarvel::probe::printLine;

int usage() {
  return printLine(
      {{"error", "usage"}, {"message", std::string("quarvel-probe open-files ") + usageText}}, 2);
}

// Every holder of a file in the folder, without stopping at the first.
int listHolders(const std::string& folder) {
  const std::vector<std::string> targets{folder};
  const std::set<std::string> targetSet{folder};
  ordered_json holders = ordered_json::array();
  const auto summary = quarvel::OpenFileReader().read([&](const quarvel::ProcessFileReferences& p) {
    // Sets, so a process that holds one file several times lists its path once, in sorted order.
    std::set<std::string> via;
    std::set<std::string> paths;
    for (const auto& reference : p.references) {
      if (!quarvel::CacheCleanupActivity::matches(reference.path, targets, targetSet)) continue;
      via.emplace(quarvel::toString(reference.via));
      paths.insert(reference.path);
    }
    if (!paths.empty()) {
      holders.push_back({{"pid", p.pid},
                         {"executable", p.executable ? ordered_json(*p.executable) : nullptr},
                         {"via", via},
                         {"paths", paths}});
    }
    // Returning true keeps the reading going, so later processes are listed too.
    return true;
  });
  // A holder that was found settles the answer even if the reading stopped early. With no holder,
  // an early stop gives "unknown", because the part not read could still hold one; only a reading
  // without a stop gives "idle". The count of unreadable processes is printed but does not change
  // the answer.
  const char* answer = !holders.empty() ? "inUse" : summary.stop ? "unknown" : "idle";
  return printLine(
      {{"folder", folder},
       {"holders", holders},
       {"processes", summary.processes},
       {"unreadable", summary.hidden},
       {"answer", answer},
       {"reason", summary.stop ? ordered_json(quarvel::toString(*summary.stop)) : nullptr}},
      0);
}

int check(const std::string& folder, quarvel::CacheProvider provider) {
  const auto result = quarvel::CacheCleanupActivity::inspect(provider, {folder});
  // Every error other than inUse is reported as "activityUnknown", so a check that could not
  // decide is not mistaken for "clear".
  const char* verdict = result                                                ? "clear"
                        : result.error() == quarvel::CacheCleanupError::inUse ? "inUse"
                                                                              : "activityUnknown";
  ordered_json named = ordered_json::array();
  // Holders travel in the error, so a clear result leaves the list empty and prints [].
  if (!result) {
    for (const auto& holder : result.error().holders) {
      named.push_back({{"program", holder.program}, {"pid", holder.pid}});
    }
  }
  return printLine({{"provider", quarvel::toString(provider)},
                    {"folder", folder},
                    {"result", verdict},
                    {"protectedForeignReferences", result ? result->protectedForeignReferences : 0},
                    {"namedHolders", std::move(named)}},
                   0);
}

int run(const std::vector<std::string>& arguments) {
  std::string folder;
  std::optional<quarvel::CacheProvider> provider;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    // A second --provider, or one with no value after it, fails this test and ends in the usage
    // answer below, as does a second folder.
    if (arguments[i] == "--provider" && i + 1 < arguments.size() && !provider) {
      provider = quarvel::cacheProviderFromString(arguments[++i]);
      if (!provider) return usage();
    } else if (arguments[i].starts_with("--") || !folder.empty()) {
      return usage();
    } else {
      folder = arguments[i];
    }
  }
  if (folder.empty()) return usage();
  // The process table names files by their real paths.
  char resolved[PATH_MAX];
  if (::realpath(folder.c_str(), resolved) == nullptr) {
    // Copied at once, because building the JSON document may make calls that change errno.
    const int error = errno;
    return printLine({{"error", "folder"}, {"message", std::strerror(error)}}, 1);
  }
  return provider ? check(resolved, *provider) : listHolders(resolved);
}

const bool registered = registerCommand("open-files", {usageText, run});

}  // namespace quarvel::probe::open_files
