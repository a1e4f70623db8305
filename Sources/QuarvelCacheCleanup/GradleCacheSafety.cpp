/*
 * Decides from a snapshot's tree whether a Gradle cache folder holds nothing but expected files.
 * The cache path selects the set of names, and the first entry outside it refuses the whole item;
 * the disk is not read.
 */
#include "QuarvelCacheCleanup/GradleCacheSafety.h"

#include <sys/stat.h>

#include <algorithm>
#include <string>

namespace quarvel {
namespace {

std::string_view lastComponent(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view parentOf(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash);
}

bool isContentHash(std::string_view name) {
  return (name.size() == 32 || name.size() == 64) && std::ranges::all_of(name, [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

}  // namespace

std::expected<void, CacheCleanupError> GradleCacheSafety::validate(const TrashReviewItem& item,
                                                                   std::string_view cachePath) {
  const bool buildCache = lastComponent(cachePath) == "build-cache-1";
  // For ".../8.5/generated-gradle-jars" this is "8.5", so "gradle-api-8.5.jar" is admitted and
  // "gradle-api-8.4.jar" is not.
  const std::string version(lastComponent(parentOf(cachePath)));
  const auto admitted = [&](std::string_view name) {
    if (buildCache)
      return isContentHash(name) || name == "gc.properties" || name == "build-cache-1.lock";
    return name == "gradle-api-" + version + ".jar" ||
           name == "gradle-kotlin-dsl-extensions-" + version + ".jar" ||
           name == "generated-gradle-jars.lock" || name == "gc.properties";
  };
  for (const auto& [path, stamp] : item.tree) {
    // The empty key stands for the item itself, which is a folder and would fail the regular-file
    // test below.
    if (path.empty()) continue;
    // A "/" means the entry lies deeper than the folder itself; a subfolder already fails for not
    // being a regular file.
    if (path.find('/') != std::string::npos || !S_ISREG(stamp.mode) || !admitted(path)) {
      return std::unexpected(CacheCleanupError::protected_);
    }
  }
  return {};
}

}  // namespace quarvel
