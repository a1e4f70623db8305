/*
 * Runs tables of accepted and refused text through the Gradle cache path rules, first for version
 * folder names and then for whole paths, where a folder such as 8 that fails as a version also
 * makes the path below it fail.
 */
#include <gtest/gtest.h>

#include "QuarvelStorageAreas/GradleCachePaths.h"

namespace quarvel {
namespace {

TEST(GradleCachePaths, VersionFolderNames) {
  for (const char* text : {"8.5", "7.6.4", "999.999.999", "08.01", "0.0"}) {
    EXPECT_TRUE(GradleCachePaths::version(text)) << text;
  }
  // Two or three dot-separated groups pass above; here one group, four groups, a four-digit group
  // and an empty group are refused, as are digits outside ASCII.
  for (const char* text : {"8", "8.5.1.2", "1234.5", "8.x", "8.", ".5", "8..1", "8.5-rc-1", "", ".",
                           "8.5.", "\xd9\xa8.5" /* Arabic-Indic eight */, "8.5 ", "jdks"}) {
    EXPECT_FALSE(GradleCachePaths::version(text)) << text;
  }
}

TEST(GradleCachePaths, AdmitsOnlyBuildCacheAndGeneratedJarsOfTheHome) {
  const std::filesystem::path home = "/Users/a";
  for (const char* path : {"/Users/a/.gradle/caches/build-cache-1",
                           "/Users/a/.gradle/caches/8.5/generated-gradle-jars",
                           "/Users/a/.gradle/caches/7.6.4/generated-gradle-jars"}) {
    EXPECT_TRUE(GradleCachePaths::allows(path, home)) << path;
    // A trailing slash on the home changes nothing, whereas one on the candidate path is refused
    // below.
    EXPECT_TRUE(GradleCachePaths::allows(path, "/Users/a/")) << path;
  }
  // /Users/ab begins with the text of the home /Users/a, so a plain prefix comparison would
  // wrongly admit it.
  for (const char* path : {
           "/Users/a/.gradle/caches",
           "/Users/a/.gradle/caches/",
           "/Users/a/.gradle/caches/build-cache-1/",
           "/Users/a/.gradle/caches/build-cache-1/x",
           "/Users/a/.gradle/caches/8.5/generated-gradle-jars/",
           "/Users/a/.gradle/caches/8.5/generated-gradle-jars/a.jar",
           "/Users/a/.gradle/caches/modules-2",
           "/Users/a/.gradle/caches/8.5",
           "/Users/a/.gradle/caches/8/generated-gradle-jars",
           "/Users/a/.Gradle/caches/build-cache-1",
           "/Users/b/.gradle/caches/build-cache-1",
           "/Users/ab/.gradle/caches/build-cache-1",
           "/Users/a/.gradle/caches//build-cache-1",
           "/Users/a/.gradle/caches/8.5//generated-gradle-jars",
           "",
       }) {
    EXPECT_FALSE(GradleCachePaths::allows(path, home)) << path;
  }
}

}  // namespace
}  // namespace quarvel
