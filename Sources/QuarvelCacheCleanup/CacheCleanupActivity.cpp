/*
 * Decides whether a cache is in use by judging the processes an open-file reader reports, one at a
 * time. The owner's programs are recognised by executable path or short name, and other processes
 * by the open files they hold under the targets. `inspect` normalizes the targets once, then feeds
 * each process through the helpers and keeps the first verdict. Checks of one process run in turn
 * behind a shared mutex.
 */
#include "QuarvelCacheCleanup/CacheCleanupActivity.h"

#include <algorithm>
#include <array>

#include "QuarvelStorageAreas/RunningApplications.h"

namespace quarvel {
namespace {

constexpr std::array<std::string_view, 8> javaNames{"java", "javac", "gradle", "gradlew",
                                                    "mvn",  "mvnw",  "kotlin", "kotlinc"};
constexpr std::array<std::string_view, 3> pipPrefixes{"python", "pip", "pypy"};
constexpr std::array<std::string_view, 4> pipNames{"uv", "uvx", "conda", "mamba"};

// Folds ASCII letters only, so the result does not depend on the locale and other bytes, such as
// those of UTF-8 names, stay as they are.
std::string lowered(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

}  // namespace

std::mutex& CacheCleanupActivity::inspectionLock() {
  // A function-local static is created once, on first use and thread-safely, so every caller gets
  // the same mutex.
  static std::mutex lock;
  return lock;
}

bool CacheCleanupActivity::providerMatches(std::string_view executable, CacheProvider provider) {
  const std::string path = lowered(executable);
  const auto slash = path.rfind('/');
  // A view into `path`, because `std::string::substr` would return a temporary and leave `name`
  // dangling. "/usr/bin/Python3" gives "python3", and a bare short name is taken whole.
  const std::string_view name = slash == std::string::npos
                                    ? std::string_view(path)
                                    : std::string_view(path).substr(slash + 1);
  switch (provider) {
    case CacheProvider::chrome:
      // Linux installs have no bundle: the install folder stands for it.
      return path.contains("/google chrome") || path.contains("/chromium") ||
             bundleIDForExecutable(executable) == chromeBundleID;
    case CacheProvider::brave:
      return path.contains("/brave browser") || bundleIDForExecutable(executable) == braveBundleID;
    case CacheProvider::java: return std::ranges::find(javaNames, name) != javaNames.end();
    case CacheProvider::pip:
      // Prefixes catch versioned names such as "python3.12", while the short names in `pipNames`
      // must match whole, so "uvicorn" does not count as "uv".
      return std::ranges::any_of(
                 pipPrefixes, [&](std::string_view prefix) { return name.starts_with(prefix); }) ||
             std::ranges::find(pipNames, name) != pipNames.end();
  }
  return false;
}

std::optional<CacheCleanupError> CacheCleanupActivity::validateProviderPaths(
    const std::vector<std::optional<std::string>>& executables, CacheProvider provider) {
  for (const auto& executable : executables) {
    // Tested before the match, which needs a path to read. For java, a missing path followed by
    // "/usr/bin/java" gives `activityUnknown`, not `inUse`.
    if (!executable || executable->empty()) return CacheCleanupError::activityUnknown;
    if (providerMatches(*executable, provider)) return CacheCleanupError::inUse;
  }
  return std::nullopt;
}

bool CacheCleanupActivity::matches(std::string_view path, const std::vector<std::string>& targets,
                                   const std::set<std::string>& targetSet) {
  // A few targets are compared one by one; more are looked up in the set, so `targets` and
  // `targetSet` must hold the same paths.
  if (targets.size() <= 8) {
    return std::ranges::any_of(targets, [&](const std::string& target) {
      // The "/" after the prefix keeps siblings apart: target "/a/pip" covers "/a/pip/f" but not
      // "/a/pipx/f", whose next character is "x".
      return path == target || (path.starts_with(target) && path.size() > target.size() &&
                                path[target.size()] == '/');
    });
  }
  if (path.empty()) return false;
  std::string current(path);
  while (true) {
    // Climbs from the path to its parents with one lookup each: "/a/b/c", "/a/b", "/a", "/". The
    // cost follows the path's depth, not the number of targets.
    if (targetSet.contains(current)) return true;
    if (current == "/") return false;
    const auto slash = current.rfind('/');
    std::string parent = slash == std::string::npos ? std::string()
                         : slash == 0               ? std::string("/")
                                                    : current.substr(0, slash);
    if (parent.empty() || parent == current) return false;
    current = std::move(parent);
  }
}

std::vector<std::string> CacheCleanupActivity::normalizedTargets(
    const std::vector<std::string>& targets) {
  std::vector<std::string> result;
  result.reserve(targets.size());
  for (std::string target : targets) {
    while (target.size() > 1 && target.ends_with('/')) target.pop_back();
    result.push_back(std::move(target));
  }
  return result;
}

CacheActivityResult CacheCleanupActivity::inspect(CacheProvider provider,
                                                  const std::vector<std::string>& targets,
                                                  const OpenFileReader& reader) {
  // Held until the function returns, so it covers the whole read.
  const std::lock_guard held(inspectionLock());
  const auto normalized = normalizedTargets(targets);
  const std::set<std::string> targetSet(normalized.begin(), normalized.end());
  std::optional<CacheCleanupError> found;
  ProcessHolders holders;
  int unreadable = 0;
  // Whether one process uses the caches: `inUse`, `activityUnknown` or not.
  const auto judge = [&](const ProcessFileReferences& process) -> std::optional<CacheCleanupError> {
    if (process.executable) {
      if (auto verdict = validateProviderPaths({process.executable}, provider)) return verdict;
    } else if (process.hidden && providerMatches(process.name, provider)) {
      // The kernel hides the executable but not the short name.
      return CacheCleanupError::inUse;
    }
    // Reached by processes that are not the owner's too: a file held open under a target is enough
    // to refuse.
    for (const auto& reference : process.references) {
      if (matches(reference.path, normalized, targetSet)) return CacheCleanupError::inUse;
    }
    return std::nullopt;
  };
  const auto summary = reader.read([&](const ProcessFileReferences& process) {
    const auto verdict = judge(process);
    // The first verdict is never replaced; a later `activityUnknown` adds nothing here.
    if (found) {
      // Decided already: only more holders are looked for.
      if (verdict == CacheCleanupError::inUse) holders.add(ProcessHolder::of(process));
      return !holders.full();
    }
    if (verdict) {
      found = verdict;
      // An unknown verdict returns false to end the read at once, and the refusal then names no
      // process.
      if (*found != CacheCleanupError::inUse) return false;
      holders.add(ProcessHolder::of(process));
      return !holders.full();
    }
    // Counted only for hidden processes that gave no verdict; the count becomes the coverage of a
    // passed check.
    if (process.hidden) ++unreadable;
    return true;
  });
  // Comes before the test of `summary.stop`, so a finding is reported with its holders even if the
  // read was cut short afterwards. A cut-short read without a finding proves nothing and is
  // refused as unknown.
  if (found) return std::unexpected(CacheActivityRefusal(*found, holders.list()));
  if (summary.stop)
    return std::unexpected(CacheActivityRefusal(CacheCleanupError::activityUnknown));
  return CacheActivityCoverage{unreadable};
}

}  // namespace quarvel
