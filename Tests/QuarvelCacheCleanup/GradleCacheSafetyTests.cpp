/*
 * Checks which cache contents GradleCacheSafety::validate admits, using trees built in memory, so
 * no real cache is needed. itemWith fills in only file modes under relative paths, which leaves
 * the cache path, the names and the file kinds to decide the verdict. A table covers the build
 * cache and the generated jars, and a symbolic link is tried last.
 */
#include "QuarvelCacheCleanup/GradleCacheSafety.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

namespace quarvel {
namespace {

TrashReviewItem itemWith(const std::vector<std::string>& files,
                         const std::vector<std::string>& folders = {}) {
  TrashReviewItem item;
  // The empty key stands for the cache folder itself; the other keys are paths relative to it.
  item.tree[""].mode = S_IFDIR | 0700;
  for (const auto& file : files) item.tree[file].mode = S_IFREG | 0600;
  for (const auto& folder : folders) item.tree[folder].mode = S_IFDIR | 0700;
  return item;
}

TEST(GradleCacheSafety, AdmitsOnlyWhatGradlePutsThere) {
  const std::string caches = "/home/ana/.gradle/caches";
  const std::string buildCache = caches + "/build-cache-1";
  const std::string jars = caches + "/8.5/generated-gradle-jars";
  // The build cache admits names of 64 or 32 lower-case hex digits; the table refuses 40 digits,
  // and 63 digits followed by a "g".
  const std::string hash64(64, 'a');
  const std::string hash32 = "0123456789abcdef0123456789abcdef";
  struct Case {
    const char* name;
    std::string cachePath;
    TrashReviewItem item;
    bool admitted;
  };
  // In the jars folder the version in a jar's name has to match the one in the path: under
  // caches/8.5, gradle-api-8.5.jar passes and gradle-api-8.4.jar does not.
  const std::initializer_list<Case> cases = {
      {"empty build cache", buildCache, itemWith({}), true},
      {"hashes and the cache's files", buildCache,
       itemWith({hash64, hash32, "gc.properties", "build-cache-1.lock"}), true},
      {"40 hex digits", buildCache, itemWith({std::string(40, 'a')}), false},
      {"upper-case hex", buildCache, itemWith({"A" + std::string(63, 'a')}), false},
      {"not hex", buildCache, itemWith({std::string(63, 'a') + "g"}), false},
      {"a subfolder", buildCache, itemWith({}, {"sub"}), false},
      {"a file in a subfolder", buildCache, itemWith({"sub/" + hash64}, {"sub"}), false},
      {"a jar in the build cache", buildCache, itemWith({"gradle-api-8.5.jar"}), false},
      {"the version's jars", jars,
       itemWith({"gradle-api-8.5.jar", "gradle-kotlin-dsl-extensions-8.5.jar",
                 "generated-gradle-jars.lock", "gc.properties"}),
       true},
      {"another version's jar", jars, itemWith({"gradle-api-8.4.jar"}), false},
      {"a hash in the jars", jars, itemWith({hash64}), false},
      {"an unexpected name", jars, itemWith({"notes.txt"}), false},
  };
  for (const auto& item : cases) {
    const auto result = GradleCacheSafety::validate(item.item, item.cachePath);
    EXPECT_EQ(result.has_value(), item.admitted) << item.name;
    if (!result) {
      EXPECT_EQ(result.error(), CacheCleanupError::protected_) << item.name;
    }
  }
  // A file that is not regular fails even with an admitted name.
  auto withLink = itemWith({});
  // The table admits gc.properties as a regular file, so only the link mode can cause this
  // refusal.
  withLink.tree["gc.properties"].mode = S_IFLNK | 0777;
  EXPECT_FALSE(GradleCacheSafety::validate(withLink, buildCache).has_value());
}

}  // namespace
}  // namespace quarvel
